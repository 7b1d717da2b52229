// Reading a Squish area: scans over the index, frames and message headers,
// the header questions, the text (control information skipped) and the
// deletion of a message, which frees its frame.
#include <algorithm>
#include <limits>

#include "msgbase/header_helpers.h"
#include "msgbase/squish/squish_msg_base.h"

namespace tv::msgbase {

using namespace squish;
using platform::kDiskRead;
using platform::kDiskWrite;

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

// ---- Frames ----------------------------------------------------------------

// A frame never starts inside the base header; an offset that does, or that
// lies past the end of the file, comes from a damaged file or index.
ErrorCode SquishMsgBase::ReadFrameHeaderAt(SquishFrameHeader& frame, std::uint32_t offset) {
  SquishWork& w = *work_;
  ErrorCode error = 0;
  FrameHeaderImage image{};
  std::uint32_t got = 0;
  if (offset < work_->headerLength) {
    error = kDiskRead;
  } else if (SeekData(w.dataFile, offset, error, kDiskRead)) {
    if (!ReadRecords(w.dataFile, image.data(), kFrameHeaderSize, got)) error = LastIoError();
    else if (got < kFrameHeaderSize) error = kDiskRead;
  }
  if (error != 0) {
    w.lastError = error;
    return error;
  }
  frame = DecodeFrameHeader(image);
  return 0;
}

ErrorCode SquishMsgBase::WriteFrameHeaderAt(const SquishFrameHeader& frame, std::uint32_t offset) {
  SquishWork& w = *work_;
  ErrorCode error = 0;
  const FrameHeaderImage image = EncodeFrameHeader(frame);
  if (offset < work_->headerLength) {
    error = kDiskWrite;
  } else if (SeekData(w.dataFile, offset, error, kDiskWrite) &&
             !WriteRecords(w.dataFile, image.data(), kFrameHeaderSize)) {
    error = LastIoError();
  }
  if (error != 0) w.lastError = error;
  return error;
}

ErrorCode SquishMsgBase::ReadMessageHeaderAt(std::uint32_t frameOffset) {
  SquishWork& w = *work_;
  ErrorCode error = 0;
  MessageHeaderImage image{};
  std::uint32_t got = 0;
  if (SeekData(w.dataFile, std::uint64_t{frameOffset} + work_->frameHeaderSize, error, kDiskRead)) {
    if (!ReadRecords(w.dataFile, image.data(), kMessageHeaderSize, got)) error = LastIoError();
    else if (got < kMessageHeaderSize) error = kDiskRead;
  }
  if (error != 0) {
    w.lastError = error;
    return error;
  }
  w.messageHeader = DecodeMessageHeader(image);
  return 0;
}

void SquishMsgBase::UnlinkFrame(const SquishFrameHeader& frame) {
  SquishFrameHeader neighbour;
  if (frame.previousFrame != 0 && ReadFrameHeaderAt(neighbour, frame.previousFrame) == 0) {
    neighbour.nextFrame = frame.nextFrame;
    WriteFrameHeaderAt(neighbour, frame.previousFrame);
  }
  if (frame.nextFrame != 0 && ReadFrameHeaderAt(neighbour, frame.nextFrame) == 0) {
    neighbour.previousFrame = frame.previousFrame;
    WriteFrameHeaderAt(neighbour, frame.nextFrame);
  }
}

// ---- Header ----------------------------------------------------------------

// A header that cannot be read leaves an empty header, never the previous
// message's: its sender and subject must not be reported for this one.
// Outside 1..message count nothing is loaded.
void SquishMsgBase::LoadHeader() {
  SquishWork& w = *work_;
  const std::int64_t offset = CurrentFrameOffset();
  if (offset < 0) {
    w.headerLoaded = false;
    w.lastError = kDiskRead;
    return;
  }
  w.currentFrameOffset = static_cast<std::uint32_t>(offset);
  w.currentUniqueId = index_[static_cast<std::size_t>(w.currentPosition - 1)].uniqueId;
  ErrorCode error = ReadFrameHeaderAt(w.frameHeader, w.currentFrameOffset);
  if (error == 0) error = ReadMessageHeaderAt(w.currentFrameOffset);
  // An empty header is never written back, nor its message deleted.
  w.headerLoaded = error == 0;
  if (error != 0) {
    w.frameHeader = SquishFrameHeader{};
    w.messageHeader = SquishMessageHeader{};
  }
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
  return index_[static_cast<std::size_t>(position - 1)].uniqueId;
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
  while (w.currentPosition <= PositionsInUse() &&
         index_[static_cast<std::size_t>(w.currentPosition - 1)].uniqueId < number)
    ++w.currentPosition;
}

void SquishMsgBase::ScanNext() {
  if (work_->currentPosition <= PositionsInUse()) ++work_->currentPosition;
}

void SquishMsgBase::ScanPrevious() {
  SquishWork& w = *work_;
  w.currentPosition = w.currentPosition < 2 ? 0 : w.currentPosition - 1;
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

// Loads control information and text in one read (at most the buffer); the
// cursor starts after the control information, which is never returned.
void SquishMsgBase::ReadMessageTextAt(std::uint32_t frameOffset) {
  SquishWork& w = *work_;
  w.textLength = 0;
  w.textCursor = 1;
  w.textEnded = false;
  wrappedLine = false;
  if (!w.headerLoaded) return;
  const std::uint32_t region =
      std::min<std::uint32_t>(w.frameHeader.messageLength >= kMessageHeaderSize
                                  ? w.frameHeader.messageLength - static_cast<std::uint32_t>(kMessageHeaderSize)
                                  : 0,
                              SquishWork::kTextBufferSize);
  ErrorCode error = 0;
  const std::uint64_t start = std::uint64_t{frameOffset} + work_->frameHeaderSize + kMessageHeaderSize;
  if (!SeekData(w.dataFile, start, error, kDiskRead)) {
    w.lastError = error;
    return;
  }
  std::uint32_t got = 0;
  if (region > 0) {
    if (!ReadRecords(w.dataFile, w.textBuffer.data(), region, got)) {
      w.lastError = LastIoError();
      got = 0;
    } else if (got < region) {
      w.lastError = kDiskRead;
    }
  }
  w.textLength = got;
  w.textCursor = std::min(w.frameHeader.controlLength, w.textLength) + 1;
}

char SquishMsgBase::NextTextChar() {
  SquishWork& w = *work_;
  if (w.textCursor >= 1 && w.textCursor <= w.textLength && w.textBuffer[w.textCursor - 1] != 0)
    return static_cast<char>(w.textBuffer[w.textCursor++ - 1]);
  w.textEnded = true;
  return 0;
}

bool SquishMsgBase::AtTextEnd() { return work_->textEnded; }

std::int32_t SquishMsgBase::TextPosition() { return static_cast<std::int32_t>(work_->textCursor); }

void SquishMsgBase::SetTextPosition(std::int32_t position) {
  work_->textCursor = position < 0 ? 0 : static_cast<std::uint32_t>(position);
}

// ---- Deletion --------------------------------------------------------------

ErrorCode SquishMsgBase::DeleteMessage() {
  if (!work_->headerLoaded) return work_->lastError = kDiskRead;
  return DeleteByUniqueId(work_->currentUniqueId);
}

// Deletes under the area lock, taking it when this object does not hold it.
// The scan keeps standing where ScanNext reaches the message that followed,
// also when another program changed the index before the lock was taken:
// positions are taken from the reread index, by unique id.
ErrorCode SquishMsgBase::DeleteByUniqueId(std::int32_t id) {
  SquishWork& w = *work_;
  const bool onMessage = ScanFound();
  const std::int32_t currentId = MessageNumber();
  bool taken = false;
  if (!w.locked) {
    const bool locked = LockArea();  // rereads the index even when refused
    if (!locked) {
      if (onMessage) FollowCurrentMessage(currentId, id, 0);
      return w.lastError = kSquishLockFailed;
    }
    taken = true;
  }
  ErrorCode result = IndexUsable();
  std::int32_t position = 0;
  if (result == 0) {
    position = PositionOfUniqueId(id);
    if (position != 0) result = DeleteAtPosition(position);
  }
  if (onMessage) FollowCurrentMessage(currentId, id, result == 0 ? position : 0);
  if (result != 0) w.lastError = result;
  if (taken) UnlockArea();
  return result;
}

// After a deletion at `deletedPosition` (0: the message was gone already):
// the scan stands just before the deleted message's place when that was the
// current one, on the current message again when it is still there, and
// otherwise just before the first message with a higher unique id.
void SquishMsgBase::FollowCurrentMessage(std::int32_t currentId, std::int32_t deletedId,
                                         std::int32_t deletedPosition) {
  std::int32_t& position = work_->currentPosition;
  if (deletedPosition != 0 && currentId == deletedId) {
    position = deletedPosition - 1;
  } else if (const std::int32_t again = PositionOfUniqueId(currentId); again != 0) {
    position = again;
  } else {
    position = 0;
    while (position < PositionsInUse() && index_[static_cast<std::size_t>(position)].uniqueId < currentId)
      ++position;
  }
}

// Takes the frame out of the message list, appends it to the free list and
// removes the index record. A frame header that cannot be read changes
// nothing: its links would be guesses.
ErrorCode SquishMsgBase::DeleteAtPosition(std::int32_t position) {
  SquishWork& w = *work_;
  SquishBaseHeader& base = w.baseHeader;
  const std::uint32_t offset = index_[static_cast<std::size_t>(position - 1)].frameOffset;
  SquishFrameHeader frame;
  if (const ErrorCode error = ReadFrameHeaderAt(frame, offset); error != 0) return error;

  if (frame.previousFrame == 0) base.SetFirstFrame(frame.nextFrame);
  if (frame.nextFrame == 0) base.SetLastFrame(frame.previousFrame);
  UnlinkFrame(frame);

  frame.frameType = kFreeFrame;
  if (base.FirstFreeFrame() != 0 && base.LastFreeFrame() != 0) {
    const std::uint32_t lastFree = base.LastFreeFrame();
    frame.previousFrame = lastFree;
    frame.nextFrame = 0;
    SquishFrameHeader last;
    if (ReadFrameHeaderAt(last, lastFree) == 0) {
      last.nextFrame = offset;
      WriteFrameHeaderAt(last, lastFree);
    }
    base.SetLastFreeFrame(offset);
  } else {
    base.SetFirstFreeFrame(offset);
    base.SetLastFreeFrame(offset);
    frame.previousFrame = 0;
    frame.nextFrame = 0;
  }
  WriteFrameHeaderAt(frame, offset);
  AddToFreeFrameCache(offset, frame.frameLength);

  base.SetMessageCount(base.MessageCount() - 1);
  base.SetHighestPosition(StepDword(base.HighestPosition(), -1));
  index_.erase(index_.begin() + (position - 1));
  if (position <= w.currentPosition) --w.currentPosition;
  return 0;
}

void SquishMsgBase::AddToFreeFrameCache(std::uint32_t frameOffset, std::uint32_t frameLength) {
  SquishWork& w = *work_;
  FreeFrameCache& cache = *freeCache_;
  for (std::size_t i = 0; i < cache.size(); ++i) {
    if (cache[i].frameOffset != 0) continue;
    cache[i] = FreeFrameEntry{frameOffset, frameLength};
    w.freeCacheCount = std::max(w.freeCacheCount, static_cast<std::uint16_t>(i + 1));
    return;
  }
  w.freeCacheCount = static_cast<std::uint16_t>(cache.size());
}

}  // namespace tv::msgbase
