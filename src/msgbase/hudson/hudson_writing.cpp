// Writing a Hudson message: composing it in memory, saving it under the
// area lock (header, addressee and index entries, text blocks, export list,
// counters), and writing a loaded header back in place.
#include <algorithm>
#include <vector>

#include "msgbase/header_helpers.h"
#include "msgbase/hudson/hudson_msg_base.h"

namespace tv::msgbase {

using namespace hudson;
using platform::kReadWriteDenyNone;

namespace {

// The last number a save may give: 65535 marks a deleted index entry.
constexpr std::uint16_t kLastMessageNumber = kDeletedNumber - 1;

}  // namespace

// ---- Composing -----------------------------------------------------------

void HudsonMsgBase::BeginNewMessage() {
  textBuffer.assign(1, HudsonTextBlock{});
  textBlock = 1;
  textOffset = 0;
  header = HudsonHeader{};
  headerUnreadable = false;
  header.writeTime = "00:00";
  header.writeDate = "00-00-00";
  header.toName = kBlankMark;
  header.fromName = kBlankMark;
  header.subject = kBlankMark;
  origPoint = 0;
  destPoint = 0;
  exportPending = false;
  endsWithCr = true;
}

// Points have no place in the header: they travel as control lines.
void HudsonMsgBase::PutDestAddress(NetAddress address) {
  header.destZone = static_cast<std::uint8_t>(address.zone & 0xFF);
  header.destNet = address.net;
  header.destNode = address.node;
  destPoint = address.point;
  if (address.point != 0) AddLine(std::string(1, kCtrlA) + "TOPT " + NumberText(address.point));
}

void HudsonMsgBase::PutOrigAddress(NetAddress address) {
  header.origZone = static_cast<std::uint8_t>(address.zone & 0xFF);
  header.origNet = address.net;
  header.origNode = address.node;
  origPoint = address.point;
  if (address.point != 0) AddLine(std::string(1, kCtrlA) + "FMPT " + NumberText(address.point));
}

void HudsonMsgBase::PutSenderName(std::string_view name) { header.fromName = name.substr(0, kMaxName); }
void HudsonMsgBase::PutRecipientName(std::string_view name) { header.toName = name.substr(0, kMaxName); }
void HudsonMsgBase::PutSubject(std::string_view subject) { header.subject = subject.substr(0, kMaxSubject); }
void HudsonMsgBase::PutCost(std::uint16_t cost) { header.cost = cost; }
void HudsonMsgBase::PutReplyTo(std::int32_t number) { header.repliesTo = static_cast<std::uint16_t>(number & 0xFFFF); }
void HudsonMsgBase::PutNextReply(std::int32_t number) {
  header.nextReply = static_cast<std::uint16_t>(number & 0xFFFF);
}

// "MM-DD-YY" whatever separators the text used.
void HudsonMsgBase::PutDateText(std::string_view date) {
  std::string text = PadLeft(date, '0', 8);
  text[2] = '-';
  text[5] = '-';
  header.writeDate = text;
}

void HudsonMsgBase::PutTimeText(std::string_view time) {
  std::string text = PadLeft(time, '0', 5);
  text[2] = ':';
  header.writeTime = text;
}

void HudsonMsgBase::SetBit(std::uint8_t& bits, std::uint8_t mask, bool on) {
  bits = on ? static_cast<std::uint8_t>(bits | mask) : static_cast<std::uint8_t>(bits & ~mask);
}

void HudsonMsgBase::FlagLocal(bool on) { SetBit(header.msgFlags, kMsgLocal, on); }
void HudsonMsgBase::FlagReceived(bool on) { SetBit(header.msgFlags, kMsgReceived, on); }
void HudsonMsgBase::FlagPrivate(bool on) { SetBit(header.msgFlags, kMsgPrivate, on); }
void HudsonMsgBase::FlagKillSent(bool on) { SetBit(header.netFlags, kNetKillSent, on); }
void HudsonMsgBase::FlagSent(bool on) { SetBit(header.netFlags, kNetSent, on); }
void HudsonMsgBase::FlagFileAttach(bool on) { SetBit(header.netFlags, kNetFileAttach, on); }
void HudsonMsgBase::FlagCrash(bool on) { SetBit(header.netFlags, kNetCrash, on); }
void HudsonMsgBase::FlagReceiptRequest(bool on) { SetBit(header.netFlags, kNetReceiptRequest, on); }
void HudsonMsgBase::FlagAuditRequest(bool on) { SetBit(header.netFlags, kNetAuditRequest, on); }
void HudsonMsgBase::FlagIsReceipt(bool on) { SetBit(header.netFlags, kNetIsReceipt, on); }
void HudsonMsgBase::FlagFileRequest(bool on) { SetBit(header.netFlags, kNetFileRequest, on); }
void HudsonMsgBase::FlagExportPending(bool on) { exportPending = on; }
void HudsonMsgBase::PutMailKind(MailKind kind) { mailKind = kind; }

// Blocks of 255 characters, at most 64 of them. A full buffer refuses
// further characters; its very last place is kept for the carriage return
// that closes the text.
void HudsonMsgBase::AddChar(char c) {
  if (textBlock < 1 || textBlock > kMaxWriteBlocks) return;
  if (textBuffer.size() < textBlock) textBuffer.resize(textBlock);
  if (textOffset >= kBlockChars) {
    if (textBlock == kMaxWriteBlocks) return;
    textBuffer[textBlock - 1].used = static_cast<std::uint8_t>(kBlockChars);
    ++textBlock;
    textBuffer.resize(textBlock);
    textOffset = 0;
  }
  const bool lastPlace = textBlock == kMaxWriteBlocks && textOffset == kBlockChars - 1;
  if (lastPlace && c != kCr) return;
  if (c == kCr)
    endsWithCr = true;
  else if (c != kLf && c != kSoftCr)
    endsWithCr = false;
  ++textOffset;
  textBuffer[textBlock - 1].chars[textOffset - 1] = c;
}

// ---- Saving --------------------------------------------------------------

// The text's blockCount and last used count; the mail-kind bits; the board.
void HudsonMsgBase::FinishComposition() {
  if (!endsWithCr) AddChar(kCr);
  if (textBlock < 1 || textBlock > kMaxWriteBlocks) textBlock = 1;
  if (textBuffer.size() < textBlock) textBuffer.resize(textBlock);
  header.blockCount = static_cast<std::uint16_t>(textBlock);
  textBuffer[textBlock - 1].used = static_cast<std::uint8_t>(std::min<std::uint32_t>(textOffset, kBlockChars));
  switch (mailKind) {
    case MailKind::Local:
      SetBit(header.msgFlags, kMsgNetExport | kMsgNetMail | kMsgEchoExport, false);
      break;
    case MailKind::Echo:
      SetBit(header.msgFlags, kMsgNetExport | kMsgNetMail, false);
      if (exportPending) SetBit(header.msgFlags, kMsgEchoExport, true);
      break;
    case MailKind::Net:
      SetBit(header.msgFlags, kMsgEchoExport, false);
      SetBit(header.msgFlags, kMsgNetMail, true);
      if (exportPending) SetBit(header.msgFlags, kMsgNetExport, true);
      break;
  }
  header.board = static_cast<std::uint8_t>(boardNumber & 0xFF);
}

// Block numbers are 16-bit: no save into a text file beyond 65 280 blocks.
ErrorCode HudsonMsgBase::CheckRoomForSave() {
  std::int64_t size = 0;
  if (!ByteSize(textFile, size)) return platform::kFileNotOpen;
  return RecordsIn(textFile, size) > kMaxTextBlocks ? kHudsonTextFileFull : 0;
}

ErrorCode HudsonMsgBase::WriteText() {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(header.blockCount) * kTextBlockSize);
  for (std::size_t i = 0; i < header.blockCount; ++i) {
    const TextBlockImage image = EncodeTextBlock(textBuffer[i]);
    bytes.insert(bytes.end(), image.begin(), image.end());
  }
  return WriteRecords(textFile, bytes.data(), header.blockCount) ? 0 : LastIoError();
}

ErrorCode HudsonMsgBase::AppendToExportList(std::string_view fileName, std::uint32_t headerRecord) {
  RecordFile list;
  const std::string path = FilePath(fileName);
  if (!BindFileName(list, path)) return LastIoError();
  const bool opened = FileExists(path) ? OpenExisting(list, kExportEntrySize, kReadWriteDenyNone)
                                       : CreateNew(list, kExportEntrySize, kReadWriteDenyNone);
  if (!opened) return LastIoError();
  std::array<std::uint8_t, kExportEntrySize> entry{};
  PutWord(entry, 0, static_cast<std::uint16_t>(headerRecord & 0xFFFF));
  std::int64_t size = 0;
  ErrorCode result = 0;
  if (!ByteSize(list, size))
    result = platform::kDiskRead;
  else if (!SeekRecord(list, RecordsIn(list, size)) || !WriteRecords(list, entry.data(), 1))
    result = LastIoError();
  const DosError closed = CloseFile(list);
  return result != 0 ? result : closed;
}

// Takes the files back to their lengths before a failed save, so the base
// stays consistent.
void HudsonMsgBase::RollBack(const std::array<std::int64_t, 4>& sizes) {
  const std::array<RecordFile*, 4> files = {&textFile, &headerFile, &toIndexFile, &indexFile};
  for (std::size_t i = 0; i < files.size(); ++i) files[i]->handle.Truncate(sizes[i]);
}

// Under the lock: the new number is highNumber + 1 of the counters re-read
// at the lock, and the records are appended at the file ends found then,
// after a record that a save cut short left is taken away.
// The writes go text, header, addressee entry, index entry, counters: every
// prefix of them is a base the next open reads soundly (hudson_repair.cpp).
// With `writeCounters` the counters are written here, still under the lock,
// so that any failure (theirs or the export list's) puts back both the
// records and the counters.
ErrorCode HudsonMsgBase::AppendMessage(std::uint32_t& headerRecord, bool writeCounters) {
  const HudsonInfo before = info;
  if (!DropUnfinishedAppend()) return kHudsonInconsistent;
  const std::array<RecordFile*, 4> files = {&textFile, &headerFile, &toIndexFile, &indexFile};
  std::array<std::int64_t, 4> sizes{};
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!ByteSize(*files[i], sizes[i])) return platform::kDiskRead;
    if (!SeekRecord(*files[i], RecordsIn(*files[i], sizes[i]))) return LastIoError();
  }
  const std::uint32_t textRecords = RecordsIn(textFile, sizes[0]);
  if (textRecords > kMaxTextBlocks) return kHudsonTextFileFull;
  if (info.highNumber >= kLastMessageNumber) return kHudsonNumbersUsedUp;

  header.firstBlock = static_cast<std::uint16_t>(textRecords);
  headerRecord = RecordsIn(headerFile, sizes[1]);
  header.msgNumber = ++info.highNumber;
  ++info.messageTotal;
  if (header.board >= kFirstBoard && header.board <= kLastBoard) ++info.boardTotals[header.board - 1];

  const HeaderImage headerImage = EncodeHeader(header);
  const ToEntryImage toImage = EncodeToEntry(header.toName);
  const IndexImage indexImage = EncodeIndexEntry(HudsonIndexEntry{header.msgNumber, header.board});
  ErrorCode result = WriteText();
  if (result == 0 && (!WriteRecords(headerFile, headerImage.data(), 1) ||
                      !WriteRecords(toIndexFile, toImage.data(), 1) || !WriteRecords(indexFile, indexImage.data(), 1)))
    result = LastIoError();
  if (result == 0 && writeCounters) result = WriteInfo();
  if (result == 0 && exportPending && mailKind == MailKind::Echo)
    result = AppendToExportList(kEchoMailFileName, headerRecord);
  if (result == 0 && exportPending && mailKind == MailKind::Net)
    result = AppendToExportList(kNetMailFileName, headerRecord);
  if (result != 0) {
    RollBack(sizes);
    if (writeCounters) {
      info = before;
      WriteInfo();  // the old counters back over new or partly written ones
    }
  }
  return result;
}

// Reuses a lock taken with LockArea and leaves it held (the counters are
// then written by UnlockArea); otherwise locks and unlocks itself. A failure
// changes neither the files nor the counters.
ErrorCode HudsonMsgBase::SaveMessage() {
  if (const ErrorCode room = CheckRoomForSave(); room != 0) return room;
  FinishComposition();
  const bool wasLocked = isLocked;
  if (!wasLocked && !LockArea()) return kHudsonLockFailed;
  const HudsonInfo before = info;
  std::uint32_t headerRecord = 0;
  ErrorCode result = AppendMessage(headerRecord, !wasLocked);
  if (result != 0) {
    if (wasLocked)
      info = before;
    else
      AbandonLock(before);
    return result;
  }
  if (!wasLocked) {
    isLocked = false;
    if (UnlockRange(infoFile, kLockOffset, kLockLength) != 0) return kHudsonLockFailed;
  }
  for (RecordFile* file : {&infoFile, &textFile, &headerFile, &toIndexFile, &indexFile}) CommitFile(*file);
  currentRecord = headerRecord;
  return 0;
}

// ---- Rewriting -----------------------------------------------------------

// Writes the loaded header back with its addressee and index entries; no
// lock, the counters unchanged. A failure is kept in lastError. After a
// header that could not be read nothing is written: the empty header would
// replace the message's own.
void HudsonMsgBase::RewriteHeader() {
  if (headerUnreadable) return;
  std::string_view toEntry = header.toName;
  std::uint16_t number = header.msgNumber;
  if (HasReceived()) toEntry = kReceivedMark;
  if (HasDeleted()) {
    toEntry = kDeletedMark;
    number = kDeletedNumber;
  }
  if (const ErrorCode written = WriteRecordsAt(currentRecord, toEntry, number); written != 0) lastError = written;
}

}  // namespace tv::msgbase
