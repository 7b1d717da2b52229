// Reading a Squish area: scans over the index, message headers, the header
// questions and the text (control information skipped).
#include <algorithm>
#include <limits>
#include <new>

#include "msgbase/header_helpers.h"
#include "msgbase/squish/squish_msg_base.h"

namespace tv::msgbase {

using namespace squish;
using platform::kDiskRead;

namespace {

// A data-file position beyond what a 32-bit offset can name is unreadable.
bool SeekData(RecordFile& file, std::uint64_t position, ErrorCode& error, ErrorCode beyond) {
  if (position > std::numeric_limits<std::uint32_t>::max()) {
    error = beyond;
    return false;
  }
  if (!SeekRecord(file, static_cast<std::uint32_t>(position))) {
    error = LastIoError();
    return false;
  }
  return true;
}

}  // namespace

// ---- Header ----------------------------------------------------------------

// The frame header and the message header after it, in one read: the
// frame judged as ReadSoundFrame judges it, the message header whole.
ErrorCode SquishMsgBase::ReadMessageFrameAt(std::uint32_t frameOffset) {
  SquishWork& w = *work_;
  const FrameBounds bounds = Bounds();
  std::vector<std::uint8_t> bytes(std::size_t{w.frameHeaderSize} + kMessageHeaderSize);
  std::uint32_t got = 0;
  ErrorCode error = 0;
  if (!FrameHeaderInside(frameOffset, bounds)) {
    error = kDiskRead;
  } else if (!SeekRecord(w.dataFile, frameOffset) ||
             !ReadRecords(w.dataFile, bytes.data(), static_cast<std::uint32_t>(bytes.size()), got)) {
    error = LastIoError();
  } else if (got < kFrameHeaderSize) {
    error = kDiskRead;
  }
  SquishFrameHeader frame;
  if (error == 0) {
    frame = DecodeFrameHeader(std::span<const std::uint8_t, kFrameHeaderSize>(bytes.data(), kFrameHeaderSize));
    if (!FrameFault(frame, frameOffset, bounds, kMessageFrame).empty()) error = kSquishBadFrame;
    else if (got < bytes.size()) error = kDiskRead;
  }
  if (error != 0) return w.lastError = error;
  w.frameHeader = frame;
  w.messageHeader = DecodeMessageHeader(
      std::span<const std::uint8_t, kMessageHeaderSize>(bytes.data() + w.frameHeaderSize, kMessageHeaderSize));
  return 0;
}

// A header that cannot be read leaves an empty header, never the previous
// message's: its sender and subject must not be reported for this one. The
// index names a message only when a sound message frame lies there: a
// record pointing elsewhere is unsound, and its error is LastReadError.
// Outside 1..message count nothing is loaded.
void SquishMsgBase::LoadHeader() {
  SquishWork& w = *work_;
  w.headerLoaded = false;
  w.textReadError = 0;
  const std::int64_t offset = CurrentFrameOffset();
  ErrorCode error = kDiskRead;
  if (offset >= 0) {
    w.currentFrameOffset = static_cast<std::uint32_t>(offset);
    w.currentUniqueId = RecordAt(w.currentPosition).uniqueId;
    error = ReadMessageFrameAt(w.currentFrameOffset);
  }
  w.headerReadError = error;
  // An empty header is never written back, nor its message deleted.
  w.headerLoaded = error == 0;
  if (error != 0) {
    w.lastError = error;
    w.frameHeader = SquishFrameHeader{};
    w.messageHeader = SquishMessageHeader{};
  }
}

ErrorCode SquishMsgBase::LastReadError() {
  const SquishWork& w = *work_;
  return w.headerReadError != 0 ? w.headerReadError : w.textReadError;
}

std::string SquishMsgBase::SenderName() { return FieldToText(work_->messageHeader.sender.data(), kMaxNameRead); }
std::string SquishMsgBase::RecipientName() {
  return FieldToText(work_->messageHeader.recipient.data(), kMaxNameRead);
}
std::string SquishMsgBase::SubjectText() {
  return FieldToText(work_->messageHeader.subject.data(), kMaxSubjectRead);
}

// The written date and time words as one packed DOS stamp, date high.
std::string SquishMsgBase::DateText() {
  const SquishMessageHeader& h = work_->messageHeader;
  return StampDateText(std::uint32_t{h.writtenDate} << 16 | h.writtenTime);
}

std::string SquishMsgBase::TimeText() {
  const SquishMessageHeader& h = work_->messageHeader;
  return StampTimeText(std::uint32_t{h.writtenDate} << 16 | h.writtenTime);
}

std::int32_t SquishMsgBase::ReplyToNumber() { return static_cast<std::int32_t>(work_->messageHeader.replyTo); }
std::int32_t SquishMsgBase::NextReplyNumber() {
  return static_cast<std::int32_t>(work_->messageHeader.replies[0]);
}

void SquishMsgBase::GetOrigAddress(NetAddress& address) { address = work_->messageHeader.origin; }
void SquishMsgBase::GetDestAddress(NetAddress& address) { address = work_->messageHeader.destination; }

bool SquishMsgBase::HasAttribute(std::uint32_t mask) const { return (work_->messageHeader.attributes & mask) != 0; }
bool SquishMsgBase::HasLocal() { return HasAttribute(kAttrLocal); }
bool SquishMsgBase::HasCrash() { return HasAttribute(kAttrCrash); }
bool SquishMsgBase::HasKillSent() { return HasAttribute(kAttrKillSent); }
bool SquishMsgBase::HasSent() { return HasAttribute(kAttrSent); }
bool SquishMsgBase::HasFileAttach() { return HasAttribute(kAttrFileAttach); }
bool SquishMsgBase::HasReceiptRequest() { return HasAttribute(kAttrReceiptRequest); }
bool SquishMsgBase::HasAuditRequest() { return HasAttribute(kAttrAuditRequest); }
bool SquishMsgBase::HasIsReceipt() { return HasAttribute(kAttrIsReceipt); }
bool SquishMsgBase::HasFileRequest() { return HasAttribute(kAttrFileRequest); }
bool SquishMsgBase::HasReceived() { return HasAttribute(kAttrReceived); }
bool SquishMsgBase::HasPrivate() { return HasAttribute(kAttrPrivate); }
bool SquishMsgBase::HasExportPending() { return !HasAttribute(kAttrExported); }

// ---- Scans -----------------------------------------------------------------

std::int32_t SquishMsgBase::MessageNumber() {
  const std::int32_t position = work_->currentPosition;
  if (position < 1 || position > PositionsInUse()) return -1;
  return RecordAt(position).uniqueId;
}

std::int32_t SquishMsgBase::CurrentPosition() { return MessageNumber(); }
void SquishMsgBase::GoToPosition(std::int32_t position) { ScanFrom(position); }
std::int32_t SquishMsgBase::DisplayNumber() { return work_->currentPosition; }

// A scan starts from the area as it is on disk. Under the lock the copy in
// memory is the current state (changes made under it are not written yet)
// and is kept.
void SquishMsgBase::ReloadForReading() {
  if (work_->locked) return;
  ReadBaseHeader();
  ReadIndex();
}

// Stands on the first record whose unique id is at least `number`; the
// index is reloaded from disk first.
void SquishMsgBase::ScanFrom(std::int32_t number) {
  SquishWork& w = *work_;
  w.currentPosition = 1;
  ReloadForReading();
  scanBoundSet_ = false;
  while (w.currentPosition <= PositionsInUse() && RecordAt(w.currentPosition).uniqueId < number)
    ++w.currentPosition;
  StandHere();
}

void SquishMsgBase::ScanNext() {
  std::int32_t& position = work_->currentPosition;
  if (position <= PositionsInUse()) ++position;
  while (position <= PositionsInUse() && PassedBy(position, true)) ++position;
  StandHere();
}

// Between records after a deletion, the step back lands on the message
// before the deleted one; from past the end, on the last one.
void SquishMsgBase::ScanPrevious() {
  std::int32_t& position = work_->currentPosition;
  position = std::min(position, PositionsInUse() + 1);
  if (!betweenRecords_ && position > 0) --position;
  while (position >= 1 && PassedBy(position, false)) --position;
  StandHere();
}

bool SquishMsgBase::PassedBy(std::int32_t position, bool forward) const {
  if (!scanBoundSet_) return false;
  const std::int32_t id = RecordAt(position).uniqueId;
  return forward ? id <= scanBound_ : id >= scanBound_;
}

// Past either end the scan stands on nothing, and a step back from there
// finds the last message again.
void SquishMsgBase::StandHere() {
  const std::int32_t position = work_->currentPosition;
  betweenRecords_ = false;
  scanBoundSet_ = position >= 1 && position <= PositionsInUse();
  if (scanBoundSet_) scanBound_ = RecordAt(position).uniqueId;
}

bool SquishMsgBase::ScanFound() { return MessageNumber() >= 0; }

// Messages to either name: the index hashes pick the candidates, the header
// decides (not received, recipient equal without regard to case). A header
// that cannot be read is passed by: its empty recipient would otherwise
// match an empty alias.
void SquishMsgBase::ScanToNameFirst(std::string_view name, std::string_view alias) {
  SquishWork& w = *work_;
  w.currentPosition = 0;
  ReloadForReading();
  w.nameKey1 = UpperText(name.substr(0, kMaxNameRead));
  w.nameKey2 = UpperText(alias.substr(0, kMaxNameRead));
  w.key1Hash = SquishNameHash(w.nameKey1);
  w.key2Hash = SquishNameHash(w.nameKey2);
  ScanToNameNext();
}

void SquishMsgBase::ScanToNameNext() {
  SquishWork& w = *work_;
  for (++w.currentPosition; w.currentPosition <= PositionsInUse(); ++w.currentPosition) {
    const std::uint32_t hash = CurrentNameHash();
    if (hash != w.key1Hash && hash != w.key2Hash) continue;
    LoadHeader();
    if (!w.headerLoaded || HasReceived()) continue;
    const std::string recipient = UpperText(RecipientName());
    if (recipient == w.nameKey1 || recipient == w.nameKey2) return;
  }
}

bool SquishMsgBase::ScanToNameFound() {
  return work_->currentPosition >= 1 && work_->currentPosition <= PositionsInUse();
}

// ---- Text ------------------------------------------------------------------

void SquishMsgBase::BeginTextRead() { ReadMessageTextAt(work_->currentFrameOffset); }

// Loads control information and text in one read, as much as the message
// length says, and never more than its frame and the data file hold: a
// length that reaches beyond them is unsound (LastReadError), and only what
// lies inside is read. LoadHeader found the frame inside the file, so a
// read that ends early finds a file cut shorter since. The cursor starts
// after the control information, which is never returned.
void SquishMsgBase::ReadMessageTextAt(std::uint32_t frameOffset) {
  SquishWork& w = *work_;
  w.textBuffer.clear();
  w.textLength = 0;
  w.textCursor = 1;
  w.textEnded = false;
  w.textReadError = 0;
  wrappedLine = false;
  if (!w.headerLoaded) return;
  const SquishFrameHeader& frame = w.frameHeader;
  ErrorCode& error = w.textReadError;
  const std::uint64_t start = std::uint64_t{frameOffset} + w.frameHeaderSize + kMessageHeaderSize;
  const std::uint64_t inFrame = frame.frameLength >= kMessageHeaderSize ? frame.frameLength - kMessageHeaderSize : 0;
  std::uint64_t region = frame.messageLength >= kMessageHeaderSize ? frame.messageLength - kMessageHeaderSize : 0;
  if (frame.messageLength < kMessageHeaderSize || region > inFrame) {
    error = kSquishBadText;
    region = std::min(region, inFrame);
  }
  std::uint32_t got = 0;
  if (region > 0) {
    try {
      w.textBuffer.resize(static_cast<std::size_t>(region));
    } catch (const std::bad_alloc&) {
      error = platform::kNotEnoughMemory;
      return;
    }
    if (!SeekData(w.dataFile, start, error, kDiskRead)) return;
    if (!ReadRecords(w.dataFile, w.textBuffer.data(), static_cast<std::uint32_t>(region), got)) {
      error = LastIoError();
      got = 0;
    } else if (got < region) {
      error = kSquishBadText;
    }
  }
  if (frame.controlLength > got && error == 0) error = kSquishBadText;
  if (error != 0) w.lastError = error;
  w.textLength = got;
  w.textCursor = std::min(frame.controlLength, w.textLength) + 1;
}

char SquishMsgBase::NextTextChar() {
  SquishWork& w = *work_;
  if (w.textCursor >= 1 && w.textCursor <= w.textLength && w.textBuffer[w.textCursor - 1] != 0)
    return static_cast<char>(w.textBuffer[w.textCursor++ - 1]);
  w.textEnded = true;
  return 0;
}

bool SquishMsgBase::AtTextEnd() { return work_->textEnded; }

std::string_view SquishMsgBase::TextAtHand() {
  const SquishWork& w = *work_;
  if (w.textCursor < 1 || w.textCursor > w.textLength) return {};
  return TextBeforeNul(std::span(w.textBuffer).subspan(w.textCursor - 1, w.textLength - w.textCursor + 1));
}

void SquishMsgBase::SkipText(std::size_t count) { work_->textCursor += static_cast<std::uint32_t>(count); }

std::int32_t SquishMsgBase::TextPosition() { return static_cast<std::int32_t>(work_->textCursor); }

void SquishMsgBase::SetTextPosition(std::int32_t position) {
  work_->textCursor = position < 0 ? 0 : static_cast<std::uint32_t>(position);
}

}  // namespace tv::msgbase
