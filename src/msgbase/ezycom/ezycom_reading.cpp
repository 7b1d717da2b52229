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


}  // namespace

// ---- Header ----------------------------------------------------------------

ErrorCode EzycomMsgBase::ReadHeldRecord(HeaderImage& image, bool& held) {
  RecordFile& file = work_->hdrFile;
  std::uint32_t got = 0;
  held = false;
  if (work_->msgNumber <= 0) return 0;
  if (!SeekRecord(file, static_cast<std::uint32_t>(work_->msgNumber - 1)) ||
      !ReadRecords(file, image.data(), 1, got))
    return LastIoError();
  held = got == 1;
  return 0;
}

ErrorCode EzycomMsgBase::ReadHeaderRecord(HeaderImage& image) {
  bool held = false;
  const ErrorCode read = ReadHeldRecord(image, held);
  return read != 0 || held ? read : kEzycomNoMessage;
}

ErrorCode EzycomMsgBase::WriteHeaderRecord(const HeaderImage& image) {
  RecordFile& file = work_->hdrFile;
  if (!SeekRecord(file, static_cast<std::uint32_t>(work_->msgNumber - 1)) || !WriteRecords(file, image.data(), 1))
    return LastIoError();
  return 0;
}

// Off a message nothing changes: the previous header stays loaded, and
// LastReadError says there was nothing to read. A failed read leaves an
// empty header (no names, no text) with the failure in ioStatus: keeping the
// previous message's header would have its text read and exported a second
// time. That empty header is neither written back nor its message deleted
// until a header is read again. A record whose text lies outside the text
// file is loaded as it stands and reported by LastReadError. The read
// itself finds a number beyond the header file.
void EzycomMsgBase::LoadHeader() {
  EzycomWork& w = *work_;
  w.textReadError = 0;
  HeaderImage image{};
  bool held = false;
  const ErrorCode read = ReadHeldRecord(image, held);
  if (read == 0 && !held) {
    w.recordError = kEzycomNoMessage;
    return;
  }
  wrappedLine = false;
  w.textEnded = false;
  w.ioStatus = read;
  w.headerReadError = w.ioStatus;
  w.header = w.ioStatus == 0 ? DecodeHeader(image) : EzycomMsgHeader{};
  w.loadedNumber = w.ioStatus == 0 ? w.msgNumber : 0;
  w.recordError = w.ioStatus == 0 ? SoundRecord(w.header) : 0;
}

// 0, or why the header's text range cannot be trusted: it lies outside the
// text file, or the text file's size is unknown.
ErrorCode EzycomMsgBase::SoundRecord(const EzycomMsgHeader& header) {
  std::int64_t size = 0;
  if (const ErrorCode sized = TextFileSize(size); sized != 0) return sized;
  return TextInside(header, size) ? 0 : kEzycomTextOutside;
}

ErrorCode EzycomMsgBase::TextFileSize(std::int64_t& size) {
  const platform::IoResultScope checked;
  return work_->txtFile.handle.Size(size);
}

ErrorCode EzycomMsgBase::LastReadError() {
  const EzycomWork& w = *work_;
  if (w.headerReadError != 0) return w.headerReadError;
  return w.recordError != 0 ? w.recordError : w.textReadError;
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
  w.readText.clear();
}

// Reads the whole text the header names, as far as the text file holds it:
// a text that runs past the end of the file gives what the file holds, with
// kEzycomTextOutside as the read error. A text offset outside the text file
// is ioStatus 400 and an empty text, never the text of the message read
// before.
void EzycomMsgBase::BeginTextRead() {
  EzycomWork& w = *work_;
  wrappedLine = false;
  ClearText();
  std::int64_t size = 0;
  w.ioStatus = ReadText(size);
  if (w.ioStatus == 0 && !TextInside(w.header, size)) w.textReadError = kEzycomTextOutside;
  else w.textReadError = w.ioStatus;
}

ErrorCode EzycomMsgBase::ReadText(std::int64_t& size) {
  EzycomWork& w = *work_;
  RecordFile& file = w.txtFile;
  if (const ErrorCode sized = TextFileSize(size); sized != 0) return sized;
  if (w.header.textOffset < 0 || w.header.textOffset > size) return kEzycomTextOutside;
  const std::int64_t inFile = size - w.header.textOffset;
  const auto length = static_cast<std::uint32_t>(std::clamp<std::int64_t>(w.header.textLength, 0, inFile));
  if (length == 0) return 0;
  w.readText.resize(length);
  std::uint32_t got = 0;
  const bool read = SeekRecord(file, static_cast<std::uint32_t>(w.header.textOffset)) &&
                    ReadRecords(file, w.readText.data(), length, got);
  w.readText.resize(read ? got : 0);
  if (!read) return LastIoError();
  return got == length ? 0 : kEzycomTextOutside;  // the file shrank meanwhile
}

// The text ends at its length or at a NUL.
char EzycomMsgBase::NextTextChar() {
  EzycomWork& w = *work_;
  if (w.textPos >= 0 && static_cast<std::size_t>(w.textPos) < w.readText.size() &&
      w.readText[static_cast<std::size_t>(w.textPos)] != 0) {
    return static_cast<char>(w.readText[static_cast<std::size_t>(w.textPos++)]);
  }
  w.textEnded = true;
  return 0;
}

bool EzycomMsgBase::AtTextEnd() { return work_->textEnded; }

std::string_view EzycomMsgBase::TextAtHand() {
  const EzycomWork& w = *work_;
  if (w.textPos < 0 || static_cast<std::size_t>(w.textPos) >= w.readText.size()) return {};
  return TextBeforeNul(std::span(w.readText).subspan(static_cast<std::size_t>(w.textPos)));
}

void EzycomMsgBase::SkipText(std::size_t count) { work_->textPos += static_cast<std::int32_t>(count); }

std::int32_t EzycomMsgBase::TextPosition() { return work_->textPos; }
void EzycomMsgBase::SetTextPosition(std::int32_t position) { work_->textPos = position; }

// ---- Deletion and rewriting ----------------------------------------------------

// Marks the current message's record deleted. The record is read afresh
// under its lock and only the deleted bit changes, so a header loaded for
// another message (or changed meanwhile by another program) is never written
// over this one. The message stays in both files and the scans still visit
// it; the shared files are not changed. After a header that could not be
// loaded nothing is marked: that message was not read.
//
// Only the call that sets the bit succeeds: a record already marked (another
// run took the message), no longer holding the message that was loaded, or
// unsound is left as it is, with a nonzero result.
ErrorCode EzycomMsgBase::DeleteMessage() {
  EzycomWork& w = *work_;
  if (w.headerReadError != 0) return w.ioStatus = w.headerReadError;
  return w.ioStatus = ChangeLockedRecord(&EzycomMsgBase::MarkDeleted);
}

// Writes the loaded header over the current record when both are sound.
void EzycomMsgBase::RewriteHeader() {
  EzycomWork& w = *work_;
  w.ioStatus = w.headerReadError != 0 ? w.headerReadError : ChangeLockedRecord(&EzycomMsgBase::WriteLoadedHeader);
}

// Runs `change` while the current message's header record is locked, so
// that two programs changing one record take turns. A number beyond the
// header file is found by the change's read of the record under the lock.
ErrorCode EzycomMsgBase::ChangeLockedRecord(ErrorCode (EzycomMsgBase::*change)()) {
  if (work_->msgNumber <= 0) return kEzycomNoMessage;
  const std::uint64_t at = static_cast<std::uint64_t>(work_->msgNumber - 1) * kHeaderSize;
  if (at > std::numeric_limits<std::uint32_t>::max() - kHeaderSize) return kEzycomNoMessage;
  const auto offset = static_cast<std::uint32_t>(at);
  if (const DosError locked = LockRange(work_->hdrFile, offset, kHeaderSize); locked != 0) return locked;
  const ErrorCode result = (this->*change)();
  UnlockRange(work_->hdrFile, offset, kHeaderSize);
  return result;
}

ErrorCode EzycomMsgBase::MarkDeleted() {
  EzycomWork& w = *work_;
  HeaderImage image{};
  if (const ErrorCode read = ReadHeaderRecord(image); read != 0) return read;
  const EzycomMsgHeader stored = DecodeHeader(image);
  if (const ErrorCode unsound = SoundRecord(stored); unsound != 0) return unsound;
  if (w.loadedNumber == w.msgNumber && !SameMessage(stored, w.header)) return kEzycomRecordChanged;
  if ((stored.msgAttr & kMsgDeleted) != 0) return kEzycomAlreadyDeleted;
  image[header_offset::kMsgAttr] |= kMsgDeleted;
  if (const ErrorCode written = WriteHeaderRecord(image); written != 0) return written;
  w.header = DecodeHeader(image);
  w.loadedNumber = w.msgNumber;
  return 0;
}

ErrorCode EzycomMsgBase::WriteLoadedHeader() {
  EzycomWork& w = *work_;
  HeaderImage image{};
  if (const ErrorCode read = ReadHeaderRecord(image); read != 0) return read;
  std::int64_t size = 0;
  if (const ErrorCode sized = TextFileSize(size); sized != 0) return sized;
  if (!TextInside(DecodeHeader(image), size) || !TextInside(w.header, size)) return kEzycomTextOutside;
  return WriteHeaderRecord(EncodeHeader(w.header));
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
