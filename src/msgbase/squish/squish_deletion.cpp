// Deleting a Squish message: its index record goes, its frame leaves the
// message list and joins the end of the free list.
//
// The writes come in this order, so that a run stopped after any of them
// leaves an area that the next reader takes soundly:
//   1. the index: the records after the message move down one place, or,
//      for the last record, it is overwritten with one naming frame 0. The
//      file keeps its length, so its last record now repeats the one
//      before or names no frame, which readers drop (squish_area.cpp): from
//      here on the message is deleted;
//   2. the frame becomes free: type 1, linked after the last free frame;
//   3. the last free frame's next link, the neighbours in the message list;
//   4. the base header: message count, list ends;
//   5. the index file is cut to the count.
// Until step 5 the index file holds one record more than the count says,
// which tells the next run under the lock to finish the change
// (squish_repair.cpp). Every frame that is written is read and checked
// first: a record that is not sound is left alone and the deletion refused.
#include <algorithm>

#include "msgbase/squish/squish_msg_base.h"

namespace tv::msgbase {

using namespace squish;

ErrorCode SquishMsgBase::DeleteMessage() {
  SquishWork& w = *work_;
  if (!w.headerLoaded) return w.lastError = w.headerReadError != 0 ? w.headerReadError : platform::kDiskRead;
  return DeleteLoadedMessage();
}

// Deletes under the area lock, taking it when this object does not hold it.
// The message is the one whose header was loaded: the reread index must
// still name it with its frame, otherwise another program deleted it
// meanwhile and nothing is done (kSquishGone). The scan keeps standing
// where ScanNext reaches the message that followed.
ErrorCode SquishMsgBase::DeleteLoadedMessage() {
  SquishWork& w = *work_;
  const bool onMessage = ScanFound();
  const std::int32_t currentId = MessageNumber();
  const std::int32_t id = w.currentUniqueId;
  bool taken = false;
  if (!w.locked) {
    const bool locked = LockForChange(PositionOfMessage(id, w.currentFrameOffset));  // rereads even when refused
    if (!locked) {
      if (onMessage) FollowCurrentMessage(currentId, id, 0);
      return w.lastError = kSquishLockFailed;
    }
    taken = true;
  }
  ErrorCode result = IndexUsable();
  std::int32_t position = 0;
  if (result == 0) {
    position = PositionOfMessage(id, w.currentFrameOffset);
    result = position == 0 ? kSquishGone : DeleteAtPosition(position);
  }
  if (onMessage) FollowCurrentMessage(currentId, id, result == 0 ? position : 0);
  if (result != 0) w.lastError = result;
  if (taken) UnlockArea();
  return result;
}

// After a deletion at `deletedPosition` (0: nothing was deleted): the scan
// stands in the deleted message's place when that was the current one, on
// the current message again when it is still there, and otherwise in the
// place just before the first message with a higher unique id. In a place
// between two records the position is the one before: ScanNext goes on to
// the next record, ScanPrevious back to that one.
void SquishMsgBase::FollowCurrentMessage(std::int32_t currentId, std::int32_t deletedId,
                                         std::int32_t deletedPosition) {
  std::int32_t& position = work_->currentPosition;
  if (deletedPosition != 0 && currentId == deletedId) {
    position = deletedPosition - 1;
    betweenRecords_ = true;
  } else if (const std::int32_t again = PositionOfUniqueId(currentId); again != 0) {
    position = again;
    betweenRecords_ = false;
  } else {
    position = 0;
    while (position < PositionsInUse() && RecordAt(position + 1).uniqueId < currentId) ++position;
    betweenRecords_ = true;
  }
}

// The frames whose links a deletion changes, read and checked: the
// neighbours in the message list must be sound message frames pointing back
// at the frame (a missing one must agree with the list end in the base
// header), the last free frame a sound free frame at the end of its list.
struct SquishMsgBase::DeletionPlan {
  SquishFrameHeader frame, previous, next, lastFree;
};

ErrorCode SquishMsgBase::PlanDeletion(std::uint32_t offset, DeletionPlan& plan) {
  const SquishBaseHeader& base = work_->baseHeader;
  const FrameBounds bounds = Bounds();
  SquishFrameHeader& frame = plan.frame;
  if (const ErrorCode error = ReadSoundFrame(frame, offset, kMessageFrame, bounds); error != 0) return error;
  const bool linksSound = NeighboursPointBack(offset, frame, kMessageFrame, {base.FirstFrame(), base.LastFrame()},
                                              bounds, plan.previous, plan.next);
  const std::uint32_t lastFree = base.LastFreeFrame();
  const bool freeSound = lastFree == 0 ? base.FirstFreeFrame() == 0
                                       : lastFree != offset &&
                                             ReadSoundFrame(plan.lastFree, lastFree, kFreeFrame, bounds) == 0 &&
                                             plan.lastFree.nextFrame == 0;
  if (!linksSound || !freeSound) return work_->lastError = kSquishBadFrame;
  return 0;
}

// Once the index is written the message is deleted: a later write that
// fails is kept in the last error, leaves the rest to the repair, and the
// result is still 0.
ErrorCode SquishMsgBase::DeleteAtPosition(std::int32_t position) {
  SquishWork& w = *work_;
  const auto at = static_cast<std::uint32_t>(position);
  const std::uint32_t offset = RecordAt(position).frameOffset;
  DeletionPlan plan;
  if (const ErrorCode error = PlanDeletion(offset, plan); error != 0) return error;

  // 1. The index.
  const auto count = static_cast<std::uint32_t>(index_.size());
  const SquishIndexRecord none{};
  ErrorCode error = at == count ? WriteIndexAt(count, std::span<const SquishIndexRecord>(&none, 1))
                                : WriteIndexTail(at, at);
  if (error != 0) return error;
  index_.Erase(at - 1);
  if (position <= w.currentPosition) --w.currentPosition;

  // 2. and 3. The frame into the free list; the links around it.
  SquishBaseHeader base = w.baseHeader;
  SquishFrameHeader frame = plan.frame;
  const std::uint32_t previousAt = frame.previousFrame;
  const std::uint32_t nextAt = frame.nextFrame;
  const std::uint32_t lastFreeAt = base.LastFreeFrame();
  frame.frameType = kFreeFrame;
  frame.previousFrame = lastFreeAt;
  frame.nextFrame = 0;
  error = WriteFrameHeaderAt(frame, offset);
  if (error == 0 && lastFreeAt != 0) {
    plan.lastFree.nextFrame = offset;
    error = WriteFrameHeaderAt(plan.lastFree, lastFreeAt);
  }
  if (error == 0 && previousAt != 0) {
    plan.previous.nextFrame = nextAt;
    error = WriteFrameHeaderAt(plan.previous, previousAt);
  }
  if (error == 0 && nextAt != 0) {
    plan.next.previousFrame = previousAt;
    error = WriteFrameHeaderAt(plan.next, nextAt);
  }
  if (error == 0) AddToFreeFrameCache(offset, frame.frameLength);

  // 4. The base header, 5. the index file's length.
  if (previousAt == 0) base.SetFirstFrame(nextAt);
  if (nextAt == 0) base.SetLastFrame(previousAt);
  if (lastFreeAt == 0) base.SetFirstFreeFrame(offset);
  base.SetLastFreeFrame(offset);
  base.SetMessageCount(base.MessageCount() - 1);
  base.SetHighestPosition(StepDword(base.HighestPosition(), -1));
  if (error == 0) error = WriteBaseHeader(base);
  if (error == 0) error = TruncateIndex(static_cast<std::uint32_t>(index_.size()));
  if (error != 0) ResyncAfterFailure();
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

// The error stays in the last error; what the next reader finds is what
// this object goes on with, and the rest of the change is finished or
// undone at once when the files take the writes that needs.
void SquishMsgBase::ResyncAfterFailure() {
  SquishWork& w = *work_;
  const ErrorCode failure = w.lastError;
  ReadBaseHeader();
  ReadIndex();
  w.freeCacheLoaded = false;
  if (w.locked && NeedsRepair()) RepairInterruptedChange();
  w.lastError = failure;
}

}  // namespace tv::msgbase
