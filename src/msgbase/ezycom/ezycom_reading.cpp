// Reading an Ezycom message: its header, its text, its deletion (a mark in
// the header), the header rewrite and the combined last-read pointers.
#include <algorithm>
#include <array>
#include <limits>

#include "msgbase/ezycom/ezycom_msg_base.h"
#include "msgbase/header_helpers.h"
#include "platform/dos_error.h"

namespace tv::msgbase {

using namespace ezycom;
using platform::kReadOnlyDenyNone;
using platform::kReadWriteDenyNone;

namespace {

constexpr std::size_t kTimeChars = 5;  // "HH:MM" of StampTimeText

}  // namespace

// ---- Header ----------------------------------------------------------------

ErrorCode EzycomMsgBase::ReadHeaderRecord(HeaderImage& image) {
  RecordFile& file = work_->hdrFile;
  std::uint32_t got = 0;
  if (!SeekRecord(file, static_cast<std::uint32_t>(work_->msgNumber - 1)) ||
      !ReadRecords(file, image.data(), 1, got))
    return LastIoError();
  return got == 1 ? 0 : kEzycomNoMessage;
}

ErrorCode EzycomMsgBase::WriteHeaderRecord(const HeaderImage& image) {
  RecordFile& file = work_->hdrFile;
  if (!SeekRecord(file, static_cast<std::uint32_t>(work_->msgNumber - 1)) || !WriteRecords(file, image.data(), 1))
    return LastIoError();
  return 0;
}

// Off a message nothing changes: the previous header stays loaded. A failed
// read leaves an empty header (no names, no text) with the failure in
// ioStatus: keeping the previous message's header would have its text read
// and exported a second time. That empty header is neither written back nor
// its message deleted until a header is read again.
void EzycomMsgBase::LoadHeader() {
  EzycomWork& w = *work_;
  if (!OnMessage()) return;
  wrappedLine = false;
  w.textEnded = false;
  HeaderImage image{};
  w.ioStatus = ReadHeaderRecord(image);
  w.header = w.ioStatus == 0 ? DecodeHeader(image) : EzycomMsgHeader{};
  w.headerReadError = w.ioStatus;
}

std::string EzycomMsgBase::SenderName() { return work_->header.whoFrom; }
std::string EzycomMsgBase::RecipientName() { return work_->header.whoTo; }
std::string EzycomMsgBase::SubjectText() { return work_->header.subject; }
std::uint16_t EzycomMsgBase::CostValue() { return work_->header.cost; }
std::string EzycomMsgBase::DateText() { return StampDateText(work_->header.postDate); }
std::string EzycomMsgBase::TimeText() { return StampTimeText(work_->header.postDate).substr(0, kTimeChars); }
std::int32_t EzycomMsgBase::ReplyToNumber() { return work_->header.replyTo; }
std::int32_t EzycomMsgBase::NextReplyNumber() { return work_->header.seeAlso; }
void EzycomMsgBase::GetOrigAddress(NetAddress& address) { address = work_->header.origAddr; }
void EzycomMsgBase::GetDestAddress(NetAddress& address) { address = work_->header.destAddr; }

bool EzycomMsgBase::HasDeleted() { return (work_->header.msgAttr & kMsgDeleted) != 0; }
bool EzycomMsgBase::HasPrivate() { return (work_->header.msgAttr & kMsgPrivate) != 0; }
bool EzycomMsgBase::HasReceived() { return (work_->header.msgAttr & kMsgReceived) != 0; }
bool EzycomMsgBase::HasLocal() { return (work_->header.msgAttr & kMsgLocal) != 0; }
bool EzycomMsgBase::HasKillSent() { return (work_->header.netAttr & kNetKillSent) != 0; }
bool EzycomMsgBase::HasSent() { return (work_->header.netAttr & kNetSent) != 0; }
bool EzycomMsgBase::HasFileAttach() { return (work_->header.netAttr & kNetFileAttach) != 0; }
bool EzycomMsgBase::HasCrash() { return (work_->header.netAttr & kNetCrash) != 0; }
bool EzycomMsgBase::HasFileRequest() { return (work_->header.netAttr & kNetFileRequest) != 0; }
bool EzycomMsgBase::HasReceiptRequest() { return (work_->header.netAttr & kNetReceiptRequest) != 0; }
bool EzycomMsgBase::HasIsReceipt() { return (work_->header.netAttr & kNetIsReceipt) != 0; }
bool EzycomMsgBase::HasAuditRequest() { return false; }  // the format has no such bit

// The export bit that belongs to the mail kind set with PutMailKind.
bool EzycomMsgBase::HasExportPending() {
  switch (work_->mailKind) {
    case MailKind::Echo:
      return (work_->header.msgAttr & kMsgEchoExport) != 0;
    case MailKind::Net:
      return (work_->header.msgAttr & kMsgNetExport) != 0;
    case MailKind::Local:
      break;
  }
  return false;
}

void EzycomMsgBase::PutMailKind(MailKind kind) { work_->mailKind = kind; }

// ---- Text --------------------------------------------------------------------

void EzycomMsgBase::ClearText() {
  EzycomWork& w = *work_;
  w.textPos = 0;
  w.textEnded = false;
  w.textBuf.fill(0);
}

// Reads at most 16000 bytes of the text the header names; a text that runs
// past the end of the file gives what the file holds. A text offset outside
// the text file is ioStatus 400 and an empty text, never the text of the
// message read before.
void EzycomMsgBase::BeginTextRead() {
  EzycomWork& w = *work_;
  wrappedLine = false;
  ClearText();
  RecordFile& file = w.txtFile;
  std::int64_t size = 0;
  if (const DosError sized = file.handle.Size(size); sized != 0) {
    platform::TakeIoResult();
    w.ioStatus = sized;
    return;
  }
  if (w.header.textOffset < 0 || w.header.textOffset > size) {
    w.ioStatus = kEzycomTextOutside;
    return;
  }
  w.ioStatus = 0;
  const auto length = static_cast<std::uint32_t>(std::clamp<std::int64_t>(w.header.textLength, 0, kMaxReadText));
  std::uint32_t got = 0;
  if (!SeekRecord(file, static_cast<std::uint32_t>(w.header.textOffset)) ||
      (length > 0 && !ReadRecords(file, w.textBuf.data(), length, got)))
    w.ioStatus = LastIoError();
}

// The text ends at its length, at 16000 bytes or at a NUL.
char EzycomMsgBase::NextTextChar() {
  EzycomWork& w = *work_;
  const std::int32_t limit = std::min<std::int32_t>(w.header.textLength, static_cast<std::int32_t>(kMaxReadText));
  if (w.textPos >= 0 && w.textPos < limit && w.textBuf[static_cast<std::size_t>(w.textPos)] != 0) {
    return static_cast<char>(w.textBuf[static_cast<std::size_t>(w.textPos++)]);
  }
  w.textEnded = true;
  return 0;
}

bool EzycomMsgBase::AtTextEnd() { return work_->textEnded; }
std::int32_t EzycomMsgBase::TextPosition() { return work_->textPos; }
void EzycomMsgBase::SetTextPosition(std::int32_t position) { work_->textPos = position; }

// ---- Deletion and rewriting ----------------------------------------------------

// Marks the current message's record deleted. The record is read afresh and
// only the deleted bit changes, so a header loaded for another message (or
// changed meanwhile by another program) is never written over this one. The
// message stays in both files and the scans still visit it; the shared
// files are not changed. After a header that could not be loaded nothing is
// marked: that message was not read.
ErrorCode EzycomMsgBase::DeleteMessage() {
  EzycomWork& w = *work_;
  if (w.headerReadError != 0) return w.ioStatus = w.headerReadError;
  if (!OnMessage()) return w.ioStatus = kEzycomNoMessage;
  HeaderImage image{};
  w.ioStatus = ReadHeaderRecord(image);
  if (w.ioStatus != 0) return w.ioStatus;
  image[header_offset::kMsgAttr] |= kMsgDeleted;
  w.ioStatus = WriteHeaderRecord(image);
  if (w.ioStatus == 0) w.header = DecodeHeader(image);
  return w.ioStatus;
}

void EzycomMsgBase::RewriteHeader() {
  EzycomWork& w = *work_;
  if (w.headerReadError != 0) {
    w.ioStatus = w.headerReadError;
    return;
  }
  if (!OnMessage()) {
    w.ioStatus = kEzycomNoMessage;
    return;
  }
  w.ioStatus = WriteHeaderRecord(EncodeHeader(w.header));
}

// ---- Last-read pointers ----------------------------------------------------------

namespace {

std::string LastCombPath() {
  std::string dir = EzycomMsgBase::Settings().lastCombDir;
  AddBackslash(dir);
  return dir + std::string(kLastCombName);
}

// Byte offset of the area's word in user u's record, or false when there is
// none (no area, a negative user, or an offset beyond 32 bits).
bool LastCombOffset(std::uint16_t area, std::int32_t userRecord, std::uint32_t& offset) {
  if (area == 0 || userRecord < 0) return false;
  const std::int64_t at = LastCombWordOffset(area) +
                          static_cast<std::int64_t>(EzycomMsgBase::Settings().lastCombUserSize) * userRecord;
  if (at > std::numeric_limits<std::int32_t>::max()) return false;
  offset = static_cast<std::uint32_t>(at);
  return true;
}

}  // namespace

// The stored word is the message number + 1; no entry (0) and a word that
// cannot be read give 0.
std::int32_t EzycomMsgBase::ReadLastRead(std::int32_t userRecord) {
  std::uint32_t offset = 0;
  if (!LastCombOffset(work_->areaNumber, userRecord, offset)) return 0;
  RecordFile file;
  BindFileName(file, LastCombPath());
  if (!OpenExisting(file, 1, kReadOnlyDenyNone)) return 0;
  std::array<std::uint8_t, 2> word{};
  std::uint32_t got = 0;
  const bool read = SeekRecord(file, offset) && ReadRecords(file, word.data(), 2, got) && got == 2;
  CloseFile(file);
  const std::uint16_t stored = read ? GetWord(word, 0) : 0;
  return stored == 0 ? 0 : stored - 1;
}

// Only an existing file is written; errors are ignored.
void EzycomMsgBase::WriteLastRead(std::int32_t userRecord, std::int32_t value) {
  std::uint32_t offset = 0;
  if (!LastCombOffset(work_->areaNumber, userRecord, offset)) return;
  RecordFile file;
  BindFileName(file, LastCombPath());
  if (!OpenExisting(file, 1, kReadWriteDenyNone)) return;
  std::array<std::uint8_t, 2> word{};
  PutWord(word, 0, static_cast<std::uint16_t>((static_cast<std::uint32_t>(value) + 1) & 0xFFFF));
  if (SeekRecord(file, offset)) WriteRecords(file, word.data(), 2);
  CloseFile(file);
}

}  // namespace tv::msgbase
