// Reading a Hudson message: its header, its text as characters or wrapped
// lines, its deletion, and the per-user last-read pointers.
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

#include "msgbase/hudson/hudson_msg_base.h"
#include "msgbase/line_wrap.h"

namespace tv::msgbase {

using namespace hudson;

namespace {


}  // namespace

// ---- Header --------------------------------------------------------------

ErrorCode HudsonMsgBase::ReadHeaderAt(std::uint32_t record, HudsonHeader& into) {
  HeaderImage image{};
  std::uint32_t got = 0;
  if (!SeekRecord(headerFile, record) || !ReadRecords(headerFile, image.data(), 1, got)) return LastIoError();
  if (got != 1) return platform::kDiskRead;  // no such header record
  into = DecodeHeader(image);
  return 0;
}

ErrorCode HudsonMsgBase::ReadIndexEntryAt(std::uint32_t record, HudsonIndexEntry& into) {
  IndexImage image{};
  std::uint32_t got = 0;
  if (!SeekRecord(indexFile, record) || !ReadRecords(indexFile, image.data(), 1, got)) return LastIoError();
  if (got != 1) return kHudsonUnsoundRecord;  // a header without its index entry
  into = DecodeIndexEntry(image);
  return 0;
}

ErrorCode HudsonMsgBase::ReadJudged(std::uint32_t record, HudsonHeader& into, RecordState& state) {
  HudsonIndexEntry entry;
  ErrorCode result = ReadHeaderAt(record, into);
  if (result == 0) result = ReadIndexEntryAt(record, entry);
  state = result == 0 ? ClassifyRecord(into, entry, TextBlocksNow()) : RecordState::Unsound;
  return result;
}

// The header, addressee entry and index entry of one header record.
ErrorCode HudsonMsgBase::WriteRecordsAt(std::uint32_t record, std::string_view toEntry, std::uint16_t indexNumber) {
  const HeaderImage headerImage = EncodeHeader(header);
  const ToEntryImage toImage = EncodeToEntry(toEntry);
  const IndexImage indexImage = EncodeIndexEntry(HudsonIndexEntry{indexNumber, header.board});
  if (!SeekRecord(indexFile, record) || !SeekRecord(toIndexFile, record) || !SeekRecord(headerFile, record))
    return LastIoError();
  if (!WriteRecords(headerFile, headerImage.data(), 1) || !WriteRecords(toIndexFile, toImage.data(), 1) ||
      !WriteRecords(indexFile, indexImage.data(), 1))
    return LastIoError();
  return 0;
}

ErrorCode HudsonMsgBase::WriteDeletionMarks(std::uint32_t record, std::uint8_t board) {
  const ToEntryImage toImage = EncodeToEntry(kDeletedMark);
  const IndexImage indexImage = EncodeIndexEntry(HudsonIndexEntry{kDeletedNumber, board});
  if (!SeekRecord(toIndexFile, record) || !WriteRecords(toIndexFile, toImage.data(), 1) ||
      !SeekRecord(indexFile, record) || !WriteRecords(indexFile, indexImage.data(), 1))
    return LastIoError();
  return 0;
}

// A failed read leaves an empty header (number 0, no text) and the failure
// in lastError: keeping the previous message's header would have its text
// read and exported a second time. A header read whole but unsound (see
// hudson_soundness.h) is kept for inspection, reported, and never written
// back. A header marked deleted that a live index entry still names (a
// deletion cut short) is reported as deleted.
void HudsonMsgBase::LoadHeader() {
  origPoint = 0;
  destPoint = 0;
  HudsonHeader loaded;
  RecordState state = RecordState::Unsound;
  readError = ReadJudged(currentRecord, loaded, state);
  headerUnreadable = readError != 0;
  header = headerUnreadable ? HudsonHeader{} : std::move(loaded);
  if (readError == 0 && state == RecordState::Unsound) {
    readError = kHudsonUnsoundRecord;
    headerUnreadable = true;
  }
  if (readError == 0 && state == RecordState::DeletionUnfinished) readError = kHudsonAlreadyDeleted;
  lastError = readError;
}

std::string HudsonMsgBase::SenderName() { return header.fromName; }
std::string HudsonMsgBase::RecipientName() { return header.toName; }
std::string HudsonMsgBase::SubjectText() { return header.subject; }
std::uint16_t HudsonMsgBase::CostValue() { return header.cost; }
std::string HudsonMsgBase::DateText() { return header.writeDate; }
std::string HudsonMsgBase::TimeText() { return header.writeTime; }
std::int32_t HudsonMsgBase::ReplyToNumber() { return header.repliesTo; }
std::int32_t HudsonMsgBase::NextReplyNumber() { return header.nextReply; }
std::int32_t HudsonMsgBase::MessageNumber() { return header.msgNumber; }
std::uint16_t HudsonMsgBase::SubAreaNumber() { return header.board; }

void HudsonMsgBase::GetOrigAddress(NetAddress& address) {
  address = NetAddress{header.origZone, header.origNet, header.origNode, origPoint};
}

void HudsonMsgBase::GetDestAddress(NetAddress& address) {
  address = NetAddress{header.destZone, header.destNet, header.destNode, destPoint};
}

bool HudsonMsgBase::HasDeleted() { return (header.msgFlags & kMsgDeleted) != 0; }
bool HudsonMsgBase::HasPrivate() { return (header.msgFlags & kMsgPrivate) != 0; }
bool HudsonMsgBase::HasReceived() { return (header.msgFlags & kMsgReceived) != 0; }
bool HudsonMsgBase::HasLocal() { return (header.msgFlags & kMsgLocal) != 0; }
bool HudsonMsgBase::HasKillSent() { return (header.netFlags & kNetKillSent) != 0; }
bool HudsonMsgBase::HasSent() { return (header.netFlags & kNetSent) != 0; }
bool HudsonMsgBase::HasFileAttach() { return (header.netFlags & kNetFileAttach) != 0; }
bool HudsonMsgBase::HasCrash() { return (header.netFlags & kNetCrash) != 0; }
bool HudsonMsgBase::HasReceiptRequest() { return (header.netFlags & kNetReceiptRequest) != 0; }
bool HudsonMsgBase::HasAuditRequest() { return (header.netFlags & kNetAuditRequest) != 0; }
bool HudsonMsgBase::HasIsReceipt() { return (header.netFlags & kNetIsReceipt) != 0; }
bool HudsonMsgBase::HasFileRequest() { return (header.netFlags & kNetFileRequest) != 0; }
// The mark of the message being written; loading a header leaves it alone.
bool HudsonMsgBase::HasExportPending() { return exportPending; }

// ---- Text ----------------------------------------------------------------

// Loads every block the header names, as far as MSGTXT.BBS holds them: a
// header naming blocks past the end of the file gets the blocks that exist
// (the read ends early) and the error 1111. Memory: the one message's text,
// twice while decoding.
void HudsonMsgBase::BeginTextRead() {
  wrappedLine = false;
  textBuffer.clear();
  textBlock = 1;
  textOffset = 1;
  textEnded = false;
  if (!SeekRecord(textFile, header.firstBlock)) {
    NoteTextError(kHudsonTextSeekFailed);
    return;
  }
  const std::uint32_t wanted = header.blockCount;
  std::vector<std::uint8_t> bytes;
  const std::uint32_t got = ReadTextBlocks(wanted, bytes);
  textBuffer.reserve(got);
  for (std::uint32_t i = 0; i < got; ++i)
    textBuffer.push_back(DecodeTextBlockAt(bytes, i));
  if (got < wanted) NoteTextError(kHudsonTextShort);
}

// Up to `wanted` blocks from the current position of MSGTXT.BBS, in steps,
// so that a damaged header naming more blocks than the file holds costs no
// more memory than the blocks there are; the number of blocks read.
std::uint32_t HudsonMsgBase::ReadTextBlocks(std::uint32_t wanted, std::vector<std::uint8_t>& bytes) {
  constexpr std::uint32_t kBlocksPerRead = 64;
  std::uint32_t got = 0;
  while (got < wanted) {
    const std::uint32_t step = std::min(kBlocksPerRead, wanted - got);
    bytes.resize(static_cast<std::size_t>(got + step) * kTextBlockSize);
    std::uint32_t read = 0;
    if (!ReadRecords(textFile, bytes.data() + static_cast<std::size_t>(got) * kTextBlockSize, step, read)) {
      NoteTextError(LastIoError());
      return got + std::min(read, step);
    }
    got += std::min(read, step);
    if (read < step) break;
  }
  return got;
}

// The first text error since the header was loaded is the one reported.
void HudsonMsgBase::NoteTextError(ErrorCode code) {
  lastError = code;
  if (readError == 0) readError = code;
}

std::uint32_t HudsonMsgBase::LoadedBlocks() const { return static_cast<std::uint32_t>(textBuffer.size()); }

// Moves a cursor past the end of its block (and past empty blocks) to the
// start of the next block.
void HudsonMsgBase::Normalise(TextCursor& cursor) const {
  if (cursor.offset < 1) cursor.offset = 1;
  while (cursor.block >= 1 && cursor.block <= LoadedBlocks() && textBuffer[cursor.block - 1].used < cursor.offset) {
    ++cursor.block;
    cursor.offset = 1;
  }
}

bool HudsonMsgBase::IsValid(const TextCursor& cursor) const {
  return cursor.block >= 1 && cursor.block <= LoadedBlocks() && cursor.offset >= 1 &&
         cursor.offset <= textBuffer[cursor.block - 1].used;
}

char HudsonMsgBase::CharAt(const TextCursor& cursor) const {
  return textBuffer[cursor.block - 1].chars[cursor.offset - 1];
}

char HudsonMsgBase::NextTextChar() {
  TextCursor at{textBlock, textOffset};
  Normalise(at);
  char c = 0;
  if (IsValid(at))
    c = CharAt(at);
  else
    textEnded = true;
  textBlock = at.block;
  textOffset = at.offset + 1;
  return c;
}

bool HudsonMsgBase::AtTextEnd() { return textEnded; }

std::int32_t HudsonMsgBase::TextPosition() {
  return static_cast<std::int32_t>((textBlock << 16) | (textOffset & 0xFFFF));
}

void HudsonMsgBase::SetTextPosition(std::int32_t position) {
  const auto p = static_cast<std::uint32_t>(position);
  textBlock = p >> 16;
  textOffset = p & 0xFFFF;
}

// The line reader: NUL is text like every byte but CR, LF and 141, a line
// is as long as maxLength allows, and the end is marked only by the call
// that finds no text left and returns the empty line.
std::string HudsonMsgBase::NextTextLine(std::uint16_t maxLength) {
  class Source {
   public:
    explicit Source(HudsonMsgBase& base) : base_(base), at_{base.textBlock, base.textOffset} { base.Normalise(at_); }
    bool Ended() const { return base_.textEnded; }
    std::optional<char> Fetch() {
      if (!base_.IsValid(at_)) return std::nullopt;
      const char c = base_.CharAt(at_);
      ++at_.offset;
      base_.Normalise(at_);
      return c;
    }
    TextCursor Mark() const { return at_; }
    void Seek(TextCursor at) { at_ = at; }

   private:
    HudsonMsgBase& base_;
    TextCursor at_;
  };
  Source source(*this);
  WrappedLine line =
      ReadWrappedLine(source, {.longest = maxLength, .skipsNul = false, .stopsAtEnd = false}, wrappedLine);
  wrappedLine = line.wrapped;
  if (line.textEnded && line.text.empty()) textEnded = true;
  const TextCursor at = source.Mark();
  textBlock = at.block;
  textOffset = at.offset;
  return std::move(line.text);
}

// ---- Deletion ------------------------------------------------------------

// Under the lock, the record is read afresh and judged before anything is
// written: an unsound record is left alone (5002), and one deleted before
// this call gives 5003, so of two runs deleting one message only one gets 0.
// A deletion cut short earlier (header marked, entries not) is finished here
// and also gives 5003.
// The header mark is written first and is the deletion: when a later write
// fails, the result is still 0 (the failure stays in lastError) and the
// next open finishes the entries and the counters (hudson_repair.cpp).
// The lock is always released at the end; after a failure the counters are
// left as they were (and written only when a lock taken earlier with
// LockArea still had changes to write).
ErrorCode HudsonMsgBase::DeleteMessage() {
  const bool wasLocked = isLocked;
  if (!LockArea()) return kHudsonLockFailed;
  const HudsonInfo before = info;
  HudsonHeader fresh;
  RecordState state = RecordState::Unsound;
  ErrorCode result = ReadJudged(currentRecord, fresh, state);
  if (result == 0 && state == RecordState::Unsound) result = kHudsonUnsoundRecord;
  if (result == 0 && state == RecordState::Deleted) result = kHudsonAlreadyDeleted;
  if (result != 0) {
    ReleaseAfterFailedChange(wasLocked, before);
    return result;
  }
  header = std::move(fresh);
  headerUnreadable = false;
  DecrementCounters(header.board);
  header.msgFlags |= kMsgDeleted;
  if (state == RecordState::Live) {
    const HeaderImage marked = EncodeHeader(header);
    if (!SeekRecord(headerFile, currentRecord) || !WriteRecords(headerFile, marked.data(), 1)) {
      result = LastIoError();
      ReleaseAfterFailedChange(wasLocked, before);
      return result;
    }
  }
  if (const ErrorCode marks = WriteDeletionMarks(currentRecord, header.board); marks != 0) lastError = marks;
  if (const ErrorCode unlocked = CommitAndUnlock(); unlocked != 0) lastError = unlocked;
  return state == RecordState::Live ? 0 : kHudsonAlreadyDeleted;
}

void HudsonMsgBase::ReleaseAfterFailedChange(bool wasLocked, const HudsonInfo& before) {
  if (wasLocked) {
    info = before;
    CommitAndUnlock();
  } else {
    AbandonLock(before);
  }
}

// ---- Last-read pointers --------------------------------------------------

namespace {

// Byte offset of user record u, or false when it cannot be addressed.
bool LastReadOffset(std::int32_t userRecord, std::uint32_t& offset) {
  constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
  if (userRecord < 0 || (static_cast<std::int64_t>(userRecord) + 1) * static_cast<std::int64_t>(kLastReadSize) > kLimit)
    return false;
  offset = static_cast<std::uint32_t>(userRecord) * static_cast<std::uint32_t>(kLastReadSize);
  return true;
}

}  // namespace

std::int32_t HudsonMsgBase::ReadLastRead(std::int32_t userRecord) {
  std::uint32_t offset = 0;
  if (!LastReadOffset(userRecord, offset) || boardNumber < kFirstBoard || boardNumber > kLastBoard) return 0;
  const std::string path = FilePath(kLastReadFileName);
  if (FileSizeOf(path) < static_cast<std::int32_t>(offset + kLastReadSize)) return 0;
  std::array<std::uint8_t, kLastReadSize> record{};
  if (ReadFileAt(path, record.data(), static_cast<std::uint32_t>(record.size()), offset) != 0) return 0;
  return GetWord(record, LastReadWordOffset(boardNumber));
}

// The file grows with zeros to hold the record; only the board's word of it
// changes.
void HudsonMsgBase::WriteLastRead(std::int32_t userRecord, std::int32_t value) {
  std::uint32_t offset = 0;
  if (!LastReadOffset(userRecord, offset) || boardNumber < kFirstBoard || boardNumber > kLastBoard) return;
  const std::string path = FilePath(kLastReadFileName);
  const std::uint32_t end = offset + static_cast<std::uint32_t>(kLastReadSize);
  if (FileSizeOf(path) < static_cast<std::int32_t>(end)) {
    if (const DosError grown = ExtendFile(path, end); grown != 0) {
      lastError = grown;
      return;
    }
  }
  std::array<std::uint8_t, kLastReadSize> record{};
  if (const DosError read = ReadFileAt(path, record.data(), static_cast<std::uint32_t>(record.size()), offset);
      read != 0) {
    lastError = read;
    return;
  }
  PutWord(record, LastReadWordOffset(boardNumber), static_cast<std::uint16_t>(value & 0xFFFF));
  if (const DosError written = WriteFileAt(path, record.data(), static_cast<std::uint32_t>(record.size()), offset);
      written != 0)
    lastError = written;
}

}  // namespace tv::msgbase
