// Writing an Ezycom message: the header is composed in memory, the text in
// the text buffer, and SaveMessage appends both to the area's files and
// brings the base directory's name index, export map and count table up to
// date.
#include <algorithm>
#include <array>
#include <limits>

#include "msgbase/dos_date_stamp.h"
#include "msgbase/ezycom/ezycom_msg_base.h"
#include "msgbase/header_helpers.h"
#include "platform/dos_error.h"

namespace tv::msgbase {

using namespace ezycom;
using platform::kReadWriteDenyNone;
using platform::kReadWriteDenyWrite;

namespace {

constexpr std::uint8_t kExportMark = 1;

void SetBit(std::uint8_t& bits, std::uint8_t mask, bool on) {
  bits = on ? static_cast<std::uint8_t>(bits | mask) : static_cast<std::uint8_t>(bits & ~mask);
}

// Whether the open table file holds record `record`: a short table is
// damaged and is not lengthened by a write.
bool HoldsRecord(const RecordFile& file, std::uint32_t record) {
  const platform::IoResultScope checked;
  std::int64_t size = 0;
  if (file.handle.Size(size) != 0) return false;
  return (std::int64_t{record} + 1) * file.recordSize <= size;
}

}  // namespace

// ---- Composing -------------------------------------------------------------

// The date, the time and the end-of-line state of the last text stay.
void EzycomMsgBase::BeginNewMessage() {
  EzycomWork& w = *work_;
  w.textBuf.fill(0);
  w.header = EzycomMsgHeader{};
  w.headerReadError = 0;
  w.recordError = 0;
  w.textReadError = 0;
  w.loadedNumber = 0;
  w.textPos = 0;
}

// Ezycom keeps whole addresses in the header: no control lines.
void EzycomMsgBase::PutDestAddress(NetAddress address) { work_->header.destAddr = address; }
void EzycomMsgBase::PutOrigAddress(NetAddress address) { work_->header.origAddr = address; }
void EzycomMsgBase::PutSenderName(std::string_view name) { work_->header.whoFrom = name.substr(0, kMaxName); }
void EzycomMsgBase::PutRecipientName(std::string_view name) { work_->header.whoTo = name.substr(0, kMaxName); }
void EzycomMsgBase::PutSubject(std::string_view subject) { work_->header.subject = subject.substr(0, kMaxSubject); }
void EzycomMsgBase::PutCost(std::uint16_t cost) { work_->header.cost = cost; }
void EzycomMsgBase::PutReplyTo(std::int32_t number) {
  work_->header.replyTo = static_cast<std::uint16_t>(number & 0xFFFF);
}
void EzycomMsgBase::PutNextReply(std::int32_t number) {
  work_->header.seeAlso = static_cast<std::uint16_t>(number & 0xFFFF);
}
void EzycomMsgBase::PutDateText(std::string_view date) { work_->dateText = date.substr(0, kDateChars); }
void EzycomMsgBase::PutTimeText(std::string_view time) { work_->timeText = time.substr(0, kTimeChars); }

void EzycomMsgBase::FlagLocal(bool on) { SetBit(work_->header.msgAttr, kMsgLocal, on); }
void EzycomMsgBase::FlagReceived(bool on) { SetBit(work_->header.msgAttr, kMsgReceived, on); }
void EzycomMsgBase::FlagPrivate(bool on) { SetBit(work_->header.msgAttr, kMsgPrivate, on); }
void EzycomMsgBase::FlagKillSent(bool on) { SetBit(work_->header.netAttr, kNetKillSent, on); }
void EzycomMsgBase::FlagSent(bool on) { SetBit(work_->header.netAttr, kNetSent, on); }
void EzycomMsgBase::FlagFileAttach(bool on) { SetBit(work_->header.netAttr, kNetFileAttach, on); }
void EzycomMsgBase::FlagCrash(bool on) { SetBit(work_->header.netAttr, kNetCrash, on); }
void EzycomMsgBase::FlagFileRequest(bool on) { SetBit(work_->header.netAttr, kNetFileRequest, on); }
void EzycomMsgBase::FlagReceiptRequest(bool on) { SetBit(work_->header.netAttr, kNetReceiptRequest, on); }
void EzycomMsgBase::FlagIsReceipt(bool on) { SetBit(work_->header.netAttr, kNetIsReceipt, on); }
void EzycomMsgBase::FlagAuditRequest(bool) {}  // the format has no such bit

// The export bit of the mail kind set with PutMailKind; local mail has none.
void EzycomMsgBase::FlagExportPending(bool on) {
  switch (work_->mailKind) {
    case MailKind::Echo:
      SetBit(work_->header.msgAttr, kMsgEchoExport, on);
      break;
    case MailKind::Net:
      SetBit(work_->header.msgAttr, kMsgNetExport, on);
      break;
    case MailKind::Local:
      break;
  }
}

// Bytes beyond the 16001 of the buffer are dropped.
void EzycomMsgBase::AddChar(char c) {
  EzycomWork& w = *work_;
  if (w.textPos < 0 || w.textPos >= static_cast<std::int32_t>(kTextBufferSize)) return;
  const auto byte = static_cast<std::uint8_t>(c);
  if (c == kCr)
    w.endsWithCR = true;
  else if (c != kLf)
    w.endsWithCR = false;
  w.textBuf[static_cast<std::size_t>(w.textPos++)] = byte;
}

// ---- Saving ----------------------------------------------------------------

bool EzycomMsgBase::HasAreaTableEntry() const {
  return work_->areaNumber >= 1 && work_->areaNumber <= kTableAreas;
}

// The text at the end of the text file, the export mark, then the header as
// the next record: a run stopped at any point leaves either no new record or
// a record whose text is there and whose export is flagged in the map (a map
// byte without a waiting message only makes the exporter look in vain). A
// header file that ends in a part record (a write torn by a crash) gets the
// new record in its place. A failure takes both files back to their old
// length.
ErrorCode EzycomMsgBase::AppendTextAndHeader() {
  const platform::IoResultScope checked;
  EzycomWork& w = *work_;
  std::int64_t size = 0;
  if (const DosError sized = w.txtAppend.handle.Size(size); sized != 0) return sized;
  if (size > std::numeric_limits<std::int32_t>::max() - static_cast<std::int64_t>(kTextBufferSize))
    return platform::kDiskWrite;  // textOffset is a signed 32-bit number
  w.header.textOffset = static_cast<std::int32_t>(size);
  w.header.textLength = w.textPos;
  const std::uint32_t records = HeaderRecords();
  ErrorCode result = 0;
  if (!SeekRecord(w.txtAppend, static_cast<std::uint32_t>(size)) ||
      !WriteRecords(w.txtAppend, w.textBuf.data(), static_cast<std::uint32_t>(w.textPos)))
    result = LastIoError();
  if (result == 0 && HasExportPending() && HasAreaTableEntry()) result = MarkExportMap();
  const HeaderImage image = EncodeHeader(w.header);
  if (result == 0 && (!SeekRecord(w.hdrFile, records) || !WriteRecords(w.hdrFile, image.data(), 1)))
    result = LastIoError();
  if (result != 0) {
    const std::int64_t headerBytes = std::int64_t{records} * static_cast<std::int64_t>(kHeaderSize);
    std::int64_t headerSize = 0;
    w.txtAppend.handle.Truncate(size);
    if (w.hdrFile.handle.Size(headerSize) == 0 && headerSize > headerBytes) w.hdrFile.handle.Truncate(headerBytes);
    return result;
  }
  w.msgNumber = static_cast<std::int32_t>(records + 1);
  w.loadedNumber = w.msgNumber;
  return 0;
}

// One MsgFast.Bbs entry at the end of the file. Failures of the shared
// files only skip their update.
void EzycomMsgBase::AppendFastIndexEntry() {
  const platform::IoResultScope checked;
  EzycomWork& w = *work_;
  RecordFile file;
  BindFileName(file, BasePath(kFastIndexName));
  if (!OpenExisting(file, kFastIndexEntrySize, kReadWriteDenyNone)) return;
  const FastIndexImage entry = EncodeFastIndexEntry(NameCrc(w.header.whoTo), w.areaNumber,
                                                    static_cast<std::uint16_t>(w.msgNumber & 0xFFFF));
  std::int64_t size = 0;
  if (file.handle.Size(size) == 0) {
    const auto records = static_cast<std::uint32_t>(size / static_cast<std::int64_t>(kFastIndexEntrySize));
    if (SeekRecord(file, records)) WriteRecords(file, entry.data(), 1);
  }
  CloseFile(file);
}

// The area's byte of MsgExprt.Bbs becomes 1.
// A map that is missing or too short is passed over, as the other shared
// files are; a mark that cannot be written stops the save, since the
// exporter would never look for the message.
ErrorCode EzycomMsgBase::MarkExportMap() {
  const platform::IoResultScope checked;
  RecordFile file;
  BindFileName(file, BasePath(kExportMapName));
  if (!OpenExisting(file, 1, kReadWriteDenyNone)) return 0;
  const std::uint8_t mark = kExportMark;
  const std::uint32_t record = work_->areaNumber - 1u;
  ErrorCode result = 0;
  if (HoldsRecord(file, record) && (!SeekRecord(file, record) || !WriteRecords(file, &mark, 1))) result = LastIoError();
  CloseFile(file);
  return result;
}

// The area's word of MsgCount.Bbs goes up by one (from 0 when it cannot be
// read). The file is opened deny-none: the area's text file, held deny-write,
// already keeps other savers of this area out, and a deny-write open would
// lose the count whenever another program had the table open.
void EzycomMsgBase::CountSavedMessage() {
  RecordFile file;
  BindFileName(file, BasePath(kCountTableName));
  if (!OpenExisting(file, kCountEntrySize, kReadWriteDenyNone)) return;
  const std::uint32_t record = work_->areaNumber - 1u;
  std::array<std::uint8_t, kCountEntrySize> word{};
  std::uint32_t got = 0;
  if (HoldsRecord(file, record)) {
    if (!SeekRecord(file, record) || !ReadRecords(file, word.data(), 1, got) || got != 1) word.fill(0);
    PutWord(word, 0, static_cast<std::uint16_t>(GetWord(word, 0) + 1));
    if (SeekRecord(file, record)) WriteRecords(file, word.data(), 1);
  }
  CloseFile(file);
}

// The text file is held deny-write from taking the text's offset until the
// count table is written: another saver of the area waits (or gives up with
// 5) instead of putting its text at the same offset. The text file is closed
// again after a failure too, so it never stays locked against the board.
//
// A save that fails leaves the composed message as it was before the call,
// so that saving it again stores the same text (not a second terminator).
// A text cursor that SetTextPosition moved outside the buffer is taken back
// to its nearer end: nothing beyond the buffer is ever written.
ErrorCode EzycomMsgBase::SaveMessage() {
  EzycomWork& w = *work_;
  w.textPos = std::clamp(w.textPos, 0, static_cast<std::int32_t>(kTextBufferSize));
  const std::int32_t composed = w.textPos;
  const bool composedEndsWithCR = w.endsWithCR;
  if (!w.endsWithCR) AddChar(kCr);
  AddChar('\0');
  w.header.postDate = DosStampOfText(w.dateText, w.timeText);
  w.header.recvDate = w.header.postDate;

  bool stored = false;
  if (!w.isOpen || !OpenExisting(w.txtAppend, 1, kReadWriteDenyWrite)) {
    w.ioStatus = kEzycomSaveOpenFailed;
  } else {
    w.ioStatus = AppendTextAndHeader();
    stored = w.ioStatus == 0;
    if (stored) {
      if (!HasReceived()) AppendFastIndexEntry();
      if (HasAreaTableEntry()) CountSavedMessage();
    }
    const DosError closed = CloseFile(w.txtAppend);
    if (w.ioStatus == 0) w.ioStatus = closed;
  }
  if (!stored) {
    std::fill(w.textBuf.begin() + composed, w.textBuf.begin() + w.textPos, std::uint8_t{0});
    w.textPos = composed;
    w.endsWithCR = composedEndsWithCR;
  }
  return w.ioStatus;
}

}  // namespace tv::msgbase
