// Writing a Squish area: creating it, composing a message, saving it into a
// reused free frame or a new one at the end of the data, purging the area to
// its maximum size, and writing an edited header back.
#include <algorithm>
#include <limits>

#include "msgbase/dos_date_stamp.h"
#include "msgbase/header_helpers.h"
#include "msgbase/squish/squish_msg_base.h"

namespace tv::msgbase {

using namespace squish;
using platform::kDiskWrite;

namespace {

constexpr std::string_view kTextDateMask = "DD NNN YY  ";
constexpr std::string_view kTextDateSeconds = ":00";
constexpr std::size_t kPendingChars = 8;

// Characters `from` to `from + count - 1` (1-based) of the text, as far as
// it has them.
std::string_view Chars(std::string_view text, std::size_t from, std::size_t count) {
  if (from > text.size()) return {};
  return text.substr(from - 1, count);
}

}  // namespace

// ---- Creating an area ------------------------------------------------------

// Writes an empty base header over the head of the data file (creating it
// when missing, never shortening it) and makes sure that the index and
// last-read files exist.
ErrorCode SquishMsgBase::CreateArea(std::uint16_t maxMessages, std::uint16_t daysToKeep) {
  SquishWork& w = *work_;
  if (w.dataFileOpen) return kSquishAreaOpen;
  SquishBaseHeader header;
  header.SetHeaderLength(kCreatedHeaderLength);
  header.SetFrameHeaderSize(Settings().frameHeaderSize);
  header.SetNextUniqueId(1);
  header.SetBasePath(w.basePath);
  header.SetMaxMessages(maxMessages);
  header.SetDaysToKeep(daysToKeep);
  header.SetEndOfData(kCreatedHeaderLength);
  w.baseHeader = header;
  const ErrorCode result = WriteFileHead(FileName(kDataExtension), header.image.data(), kCreatedHeaderLength);
  WriteFileHead(FileName(kIndexExtension), nullptr, 0);
  WriteFileHead(FileName(kLastReadExtension), nullptr, 0);
  if (result != 0) w.lastError = result;
  return result;
}

// ---- Composing -------------------------------------------------------------

void SquishMsgBase::BeginNewMessage() {
  SquishWork& w = *work_;
  w.messageHeader = SquishMessageHeader{};
  w.frameHeader = SquishFrameHeader{};
  w.textBuffer.clear();
  w.textLength = 0;
  w.pendingDate.clear();
  w.pendingTime.clear();
  w.headerLoaded = false;
}

void SquishMsgBase::PutSenderName(std::string_view name) {
  TextToField(name, kNameWriteSize, work_->messageHeader.sender.data());
}
void SquishMsgBase::PutRecipientName(std::string_view name) {
  TextToField(name, kNameWriteSize, work_->messageHeader.recipient.data());
}
void SquishMsgBase::PutSubject(std::string_view subject) {
  TextToField(subject, kSubjectWriteSize, work_->messageHeader.subject.data());
}
void SquishMsgBase::PutDestAddress(NetAddress address) { work_->messageHeader.destination = address; }
void SquishMsgBase::PutOrigAddress(NetAddress address) { work_->messageHeader.origin = address; }
void SquishMsgBase::PutReplyTo(std::int32_t number) {
  work_->messageHeader.replyTo = static_cast<std::uint32_t>(number);
}
void SquishMsgBase::PutNextReply(std::int32_t number) {
  work_->messageHeader.replies[0] = static_cast<std::uint32_t>(number);
}
void SquishMsgBase::PutDateText(std::string_view date) { work_->pendingDate = date.substr(0, kPendingChars); }
void SquishMsgBase::PutTimeText(std::string_view time) { work_->pendingTime = time.substr(0, kPendingChars); }

void SquishMsgBase::ChangeAttributes(bool set, std::uint32_t mask) {
  std::uint32_t& attributes = work_->messageHeader.attributes;
  attributes = set ? attributes | mask : attributes & ~mask;
}

void SquishMsgBase::FlagLocal(bool on) { ChangeAttributes(on, kAttrLocal); }
void SquishMsgBase::FlagReceived(bool on) { ChangeAttributes(on, kAttrReceived); }
void SquishMsgBase::FlagPrivate(bool on) { ChangeAttributes(on, kAttrPrivate); }
void SquishMsgBase::FlagCrash(bool on) { ChangeAttributes(on, kAttrCrash); }
void SquishMsgBase::FlagKillSent(bool on) { ChangeAttributes(on, kAttrKillSent); }
void SquishMsgBase::FlagSent(bool on) { ChangeAttributes(on, kAttrSent); }
void SquishMsgBase::FlagFileAttach(bool on) { ChangeAttributes(on, kAttrFileAttach); }
void SquishMsgBase::FlagReceiptRequest(bool on) { ChangeAttributes(on, kAttrReceiptRequest); }
void SquishMsgBase::FlagAuditRequest(bool on) { ChangeAttributes(on, kAttrAuditRequest); }
void SquishMsgBase::FlagIsReceipt(bool on) { ChangeAttributes(on, kAttrIsReceipt); }
void SquishMsgBase::FlagFileRequest(bool on) { ChangeAttributes(on, kAttrFileRequest); }
// The stored bit says "already exported": pending is its absence.
void SquishMsgBase::FlagExportPending(bool on) { ChangeAttributes(!on, kAttrExported); }

// Characters beyond the limit are dropped.
void SquishMsgBase::AddChar(char c) {
  SquishWork& w = *work_;
  if (w.textLength >= SquishWork::kComposeLimit) return;
  w.textBuffer.resize(w.textLength);
  w.textBuffer.push_back(static_cast<std::uint8_t>(c));
  ++w.textLength;
}

// ---- Saving ----------------------------------------------------------------

// The written date from the pending "MM-DD-YY" and "HH:MM" (what is not a
// number counts as 0), the arrival date from the clock, and the text date
// "DD Mon YY  HH:MM:00".
void SquishMsgBase::StampWrittenDate() {
  SquishWork& w = *work_;
  SquishMessageHeader& h = w.messageHeader;
  const DateTimeParts parts = PartsOfDateText(w.pendingDate, w.pendingTime);
  const std::uint32_t written = PackDosStamp(parts);
  h.writtenDate = static_cast<std::uint16_t>(written >> 16);
  h.writtenTime = static_cast<std::uint16_t>(written & 0xFFFF);
  const std::uint32_t arrived = CurrentStamp();
  h.arrivedDate = static_cast<std::uint16_t>(arrived >> 16);
  h.arrivedTime = static_cast<std::uint16_t>(arrived & 0xFFFF);
  h.textDate.fill(0);
  const std::string textDate =
      DateByMask(parts, kTextDateMask) + std::string(Chars(w.pendingTime, 1, 5)) + std::string(kTextDateSeconds);
  TextToField(textDate, kTextDateField, h.textDate.data());
}

// The text ends with a NUL (when there is room). The change is made under
// the area lock, taken here unless the caller holds it.
ErrorCode SquishMsgBase::SaveMessage() {
  SquishWork& w = *work_;
  AddChar(0);
  StampWrittenDate();
  bool taken = false;
  if (!w.locked) taken = LockForChange(PositionsInUse());
  if (!w.locked) return kSquishLockFailed;

  ErrorCode result = IndexUsable();
  if (result == 0 && index_.size() >= kMaxIndexRecords) result = kSquishIndexFull;
  if (result == 0) result = StoreMessage();
  if (result == 0) {
    PurgeExcess();
    w.currentPosition = PositionsInUse();
    StandHere();
  } else {
    w.lastError = result;
  }
  if (taken) UnlockArea();
  return result;
}

// The writes come in this order, so that a run stopped after any of them
// leaves an area that the next reader takes soundly:
//   1. the new index record after the last one in use: the index file now
//      holds one record more than the count says, which readers ignore and
//      which tells the next run under the lock to undo the rest
//      (squish_repair.cpp);
//   2. a reused free frame's neighbours in the free list, around it;
//   3. the frame header, the message header and the text;
//   4. the next link of the last message frame;
//   5. the base header: from here on the message is saved.
// The last message frame, and a free frame before it is reused, are read
// and checked first; nothing is written when they are not sound.
ErrorCode SquishMsgBase::StoreMessage() {
  SquishWork& w = *work_;
  SquishBaseHeader base = w.baseHeader;
  const std::uint32_t frameHeaderSize = w.frameHeaderSize;
  const auto needed = static_cast<std::uint32_t>(w.textLength + kMessageHeaderSize);

  SquishFrameHeader last;
  if (const ErrorCode error = CheckLastFrame(last); error != 0) return error;
  std::uint32_t offset = 0;
  SquishFrameHeader reused;
  const bool reuse = FindFreeFrame(needed, offset, reused);
  const FrameBounds bounds = Bounds();
  if (!reuse) {
    offset = base.EndOfData();
    if (offset < w.headerLength || offset > bounds.dataSize) return w.lastError = kSquishBadHeader;
    if (std::uint64_t{offset} + frameHeaderSize + needed > std::numeric_limits<std::uint32_t>::max())
      return w.lastError = kDiskWrite;
  }
  std::int32_t id = base.NextUniqueId();
  if (!index_.empty() && id <= index_.Back().uniqueId) id = StepDword(index_.Back().uniqueId, 1);

  // 1. The index record.
  const std::string recipient = FieldToText(w.messageHeader.recipient.data(), kNameField);
  const SquishIndexRecord record{offset, id, SquishNameHash(recipient)};
  const auto count = static_cast<std::uint32_t>(index_.size());
  ErrorCode error = WriteIndexAt(count + 1, std::span<const SquishIndexRecord>(&record, 1));
  // 2. The free list.
  if (error == 0 && reuse) error = TakeOutOfFreeList(reused, base);
  // 3. The frame.
  const std::uint32_t previousLast = base.LastFrame();
  SquishFrameHeader frame;
  frame.signature = kFrameSignature;
  frame.previousFrame = previousLast;
  frame.frameLength = reuse ? reused.frameLength : needed;
  frame.messageLength = needed;
  frame.frameType = kMessageFrame;
  if (error == 0) error = WriteFrameHeaderAt(frame, offset);
  if (error == 0) error = WriteMessageHeaderAt(offset);
  if (error == 0) error = WriteMessageTextAt(offset);
  // 4. The message list.
  if (error == 0 && previousLast != 0) {
    last.nextFrame = offset;
    error = WriteFrameHeaderAt(last, previousLast);
  }
  // 5. The base header.
  if (previousLast == 0) base.SetFirstFrame(offset);
  base.SetLastFrame(offset);
  if (!reuse) base.SetEndOfData(offset + frameHeaderSize + needed);
  base.SetMessageCount(base.MessageCount() + 1);
  base.SetNextUniqueId(StepDword(id, 1));
  base.SetHighestPosition(base.MessageCount());
  if (error == 0) error = WriteBaseHeader(base);
  if (error != 0) {
    ResyncAfterFailure();
    return error;
  }
  index_.PushBack(record);
  indexFileRecords_ = std::max(indexFileRecords_, count + 1);
  w.frameHeader = frame;
  return 0;
}

// The last message frame, which the new one follows: a sound message frame
// at the end of the list that the last index record names; with no messages
// the list must be empty.
ErrorCode SquishMsgBase::CheckLastFrame(SquishFrameHeader& last) {
  SquishWork& w = *work_;
  const SquishBaseHeader& base = w.baseHeader;
  if (base.LastFrame() == 0) return index_.empty() && base.FirstFrame() == 0 ? 0 : w.lastError = kSquishBadFrame;
  if (const ErrorCode error = ReadSoundFrame(last, base.LastFrame(), kMessageFrame); error != 0) return error;
  if (last.nextFrame != 0 || index_.empty() || index_.Back().frameOffset != base.LastFrame())
    return w.lastError = kSquishBadFrame;
  return 0;
}

ErrorCode SquishMsgBase::WriteMessageHeaderAt(std::uint32_t frameOffset) {
  SquishWork& w = *work_;
  const MessageHeaderImage image = EncodeMessageHeader(w.messageHeader);
  const std::uint64_t position = std::uint64_t{frameOffset} + work_->frameHeaderSize;
  ErrorCode error = 0;
  if (position > std::numeric_limits<std::uint32_t>::max() ||
      frameOffset < work_->headerLength) {
    error = kDiskWrite;
  } else if (!SeekRecord(w.dataFile, static_cast<std::uint32_t>(position)) ||
             !WriteRecords(w.dataFile, image.data(), kMessageHeaderSize)) {
    error = LastIoError();
  }
  if (error != 0) w.lastError = error;
  return error;
}

ErrorCode SquishMsgBase::WriteMessageTextAt(std::uint32_t frameOffset) {
  SquishWork& w = *work_;
  const std::uint64_t position = std::uint64_t{frameOffset} + work_->frameHeaderSize + kMessageHeaderSize;
  ErrorCode error = 0;
  if (position > std::numeric_limits<std::uint32_t>::max()) {
    error = kDiskWrite;
  } else if (!SeekRecord(w.dataFile, static_cast<std::uint32_t>(position)) ||
             (w.textLength > 0 && !WriteRecords(w.dataFile, w.textBuffer.data(), w.textLength))) {
    error = LastIoError();
  }
  if (error != 0) w.lastError = error;
  return error;
}

// ---- Free frames -----------------------------------------------------------

// The first 500 frames of the free list, as the list stands under the lock.
void SquishMsgBase::LoadFreeFrameCache() {
  SquishWork& w = *work_;
  FreeFrameCache& cache = *freeCache_;
  cache.fill(FreeFrameEntry{});
  w.freeCacheLoaded = true;
  w.freeCacheCount = 0;
  std::uint32_t offset = w.baseHeader.FirstFreeFrame();
  while (offset != 0 && w.freeCacheCount < cache.size()) {
    SquishFrameHeader frame;
    if (ReadFrameHeaderAt(frame, offset) != 0) break;
    cache[w.freeCacheCount++] = FreeFrameEntry{offset, frame.frameLength};
    offset = frame.nextFrame;
  }
}

// The smallest free frame strictly longer than `size`, the first of equal
// ones. The frame on disk has the last word: a frame that is no longer
// free, no longer long enough, or whose neighbours in the free list do not
// point back at it (a damaged or looping free list) is never reused, so a
// message frame cannot be overwritten.
bool SquishMsgBase::FindFreeFrame(std::uint32_t size, std::uint32_t& offset, SquishFrameHeader& frame) {
  SquishWork& w = *work_;
  if (!w.freeCacheLoaded) LoadFreeFrameCache();
  FreeFrameCache& cache = *freeCache_;
  const FrameBounds bounds = Bounds();
  for (;;) {
    std::size_t best = cache.size();
    for (std::size_t i = 0; i < w.freeCacheCount; ++i) {
      const FreeFrameEntry& entry = cache[i];
      if (entry.frameOffset == 0 || entry.frameLength <= size) continue;
      if (best == cache.size() || entry.frameLength < cache[best].frameLength) best = i;
    }
    if (best == cache.size()) return false;
    const std::uint32_t chosen = cache[best].frameOffset;
    cache[best] = FreeFrameEntry{};
    const SquishBaseHeader& base = w.baseHeader;
    SquishFrameHeader previous, next;
    if (ReadSoundFrame(frame, chosen, kFreeFrame, bounds) == 0 && frame.frameLength > size &&
        NeighboursPointBack(chosen, frame, kFreeFrame, {base.FirstFreeFrame(), base.LastFreeFrame()}, bounds, previous,
                            next)) {
      offset = chosen;
      return true;
    }
  }
}

ErrorCode SquishMsgBase::TakeOutOfFreeList(const SquishFrameHeader& frame, SquishBaseHeader& base) {
  SquishFrameHeader neighbour;
  ErrorCode error = 0;
  if (frame.previousFrame != 0) {
    error = ReadSoundFrame(neighbour, frame.previousFrame, kFreeFrame);
    neighbour.nextFrame = frame.nextFrame;
    if (error == 0) error = WriteFrameHeaderAt(neighbour, frame.previousFrame);
  } else {
    base.SetFirstFreeFrame(frame.nextFrame);
  }
  if (error == 0 && frame.nextFrame != 0) {
    error = ReadSoundFrame(neighbour, frame.nextFrame, kFreeFrame);
    neighbour.previousFrame = frame.previousFrame;
    if (error == 0) error = WriteFrameHeaderAt(neighbour, frame.nextFrame);
  } else if (frame.nextFrame == 0) {
    base.SetLastFreeFrame(frame.previousFrame);
  }
  return error;
}

// ---- Purging ---------------------------------------------------------------

// Deletes the first unprotected message while the area holds more than its
// maximum. A deletion that fails ends the purge instead of repeating it.
void SquishMsgBase::PurgeExcess() {
  SquishWork& w = *work_;
  if (!indexHeld_) {
    w.lastError = kSquishNoIndex;
    return;
  }
  bool taken = false;
  if (!w.locked) {
    if (!LockArea()) return;
    taken = true;
  }
  const std::int32_t maximum = w.baseHeader.MaxMessages();
  const std::int32_t kept = std::max(w.baseHeader.ProtectedCount(), 0);
  if (maximum > 0 && kept < maximum && IndexUsable() == 0) {
    while (PositionsInUse() > maximum && IndexUsable() == 0) {
      if (const ErrorCode error = DeleteAtPosition(kept + 1); error != 0) {
        w.lastError = error;
        break;
      }
    }
  }
  if (taken) UnlockArea();
}

// ---- Rewriting a header ----------------------------------------------------

// Writes the loaded message header back in place, under the area lock, and
// refreshes the message's recipient hash (0 once received, so that the
// addressed scan passes it by). Only a frame that the reread index still
// names for this message, and that is still a sound message frame, is
// written: a message deleted meanwhile by another program may have given its
// frame to a new one. The frame header is not written: its links may have
// changed on disk since it was loaded, and nothing in it is edited.
void SquishMsgBase::RewriteHeader() {
  SquishWork& w = *work_;
  if (!w.headerLoaded) return;
  const bool onMessage = ScanFound();
  const std::int32_t currentId = MessageNumber();
  bool taken = false;
  if (!w.locked) {
    taken = LockArea();  // the reread index may place the scan elsewhere
    if (onMessage) FollowCurrentMessage(currentId, currentId, 0);
    if (!taken) return;
  }
  const std::int32_t position = PositionOfMessage(w.currentUniqueId, w.currentFrameOffset);
  SquishFrameHeader frame;
  if (IndexUsable() == 0 && position != 0 && ReadSoundFrame(frame, w.currentFrameOffset, kMessageFrame) == 0 &&
      WriteMessageHeaderAt(w.currentFrameOffset) == 0) {
    SquishIndexRecord record = RecordAt(position);
    const std::string recipient = FieldToText(w.messageHeader.recipient.data(), kNameField);
    record.recipientHash = HasReceived() ? 0 : SquishNameHash(recipient);
    index_.Set(static_cast<std::size_t>(position - 1), record);
    WriteIndexAt(static_cast<std::uint32_t>(position), std::span<const SquishIndexRecord>(&record, 1));
  }
  if (taken) UnlockArea();
}

}  // namespace tv::msgbase
