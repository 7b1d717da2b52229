// Finishing a change that a stopped run left half done. Deletion and saving
// (squish_deletion.cpp, squish_writing.cpp) write the index first and cut
// the index file to the count last, so the index file holds one record more
// than the base header's count, or its last record in use names no frame or
// repeats the one before, exactly while such a change is unfinished. The
// records in use are then already those of the finished deletion, or those
// from before the save; under the area lock the lists are made to agree
// with them:
//   - every record in use must name a sound message frame, once;
//   - the frames tile the data from the base header to the end of data;
//   - the message list becomes the frames of the records, in their order;
//   - the free list keeps its sound part in its order, followed by the
//     other frames that no record names. Of those, at most one may still be
//     a message frame: the frame of the deletion or the save that stopped;
//   - frame headers whose links change are written, then the base header,
//     then the index file is cut to the count.
// An area that does not meet these conditions was not left so by a stopped
// change: it is not written, and it takes no change.
#include <unordered_map>

#include "msgbase/squish/squish_msg_base.h"

namespace tv::msgbase {

using namespace squish;

namespace {

enum class Role { kNone, kMessage, kFree };

struct Plan {
  std::vector<TiledFrame> frames;
  std::unordered_map<std::uint32_t, std::size_t> byOffset;
  std::vector<Role> roles;
  std::vector<std::size_t> messages;  // in index order
  std::vector<std::size_t> free;      // in the order of the free list to be

  std::size_t Find(std::uint32_t offset) const {
    const auto found = byOffset.find(offset);
    return found == byOffset.end() ? frames.size() : found->second;
  }
};

// The free frames as their list links them, as far as it is sound.
void TakeFreeList(Plan& plan, std::uint32_t first) {
  for (std::uint32_t offset = first; offset != 0;) {
    const std::size_t i = plan.Find(offset);
    if (i == plan.frames.size() || plan.roles[i] != Role::kNone || plan.frames[i].header.frameType != kFreeFrame)
      return;
    plan.roles[i] = Role::kFree;
    plan.free.push_back(i);
    offset = plan.frames[i].header.nextFrame;
  }
}

// The frames no record names join the free list; false when more than one
// of them is still a message frame.
bool TakeLooseFrames(Plan& plan) {
  int messageFrames = 0;
  for (std::size_t i = 0; i < plan.frames.size(); ++i) {
    if (plan.roles[i] != Role::kNone) continue;
    if (plan.frames[i].header.frameType != kFreeFrame) ++messageFrames;
    plan.roles[i] = Role::kFree;
    plan.free.push_back(i);
  }
  return messageFrames <= 1;
}

}  // namespace

bool SquishMsgBase::NeedsRepair() const {
  if (!indexHeld_ || !indexComplete_) return false;
  const auto count = static_cast<std::uint32_t>(work_->baseHeader.MessageCount());
  return index_.size() != count || indexFileRecords_ != count;
}

void SquishMsgBase::RepairInterruptedChange() {
  SquishWork& w = *work_;
  SquishBaseHeader base = w.baseHeader;
  const FrameBounds bounds = Bounds();
  if (base.EndOfData() > bounds.dataSize) return;
  Plan plan;
  std::uint64_t brokenAt = 0;
  if (!WalkTiledFrames(w.dataFile, bounds, base.EndOfData(), plan.frames, brokenAt)) return;
  plan.roles.assign(plan.frames.size(), Role::kNone);
  for (std::size_t i = 0; i < plan.frames.size(); ++i) plan.byOffset.emplace(plan.frames[i].offset, i);
  for (std::int32_t position = 1; position <= PositionsInUse(); ++position) {
    const SquishIndexRecord record = RecordAt(position);
    const std::size_t i = plan.Find(record.frameOffset);
    if (i == plan.frames.size() || plan.roles[i] != Role::kNone ||
        plan.frames[i].header.frameType != kMessageFrame)
      return;
    plan.roles[i] = Role::kMessage;
    plan.messages.push_back(i);
  }
  TakeFreeList(plan, base.FirstFreeFrame());
  if (!TakeLooseFrames(plan)) return;

  const auto relink = [&](const std::vector<std::size_t>& list, std::uint16_t type) -> ErrorCode {
    for (std::size_t k = 0; k < list.size(); ++k) {
      const TiledFrame& tiled = plan.frames[list[k]];
      SquishFrameHeader wanted = tiled.header;
      wanted.frameType = type;
      wanted.previousFrame = k == 0 ? 0 : plan.frames[list[k - 1]].offset;
      wanted.nextFrame = k + 1 == list.size() ? 0 : plan.frames[list[k + 1]].offset;
      const SquishFrameHeader& had = tiled.header;
      if (wanted.frameType == had.frameType && wanted.previousFrame == had.previousFrame &&
          wanted.nextFrame == had.nextFrame)
        continue;
      if (const ErrorCode error = WriteFrameHeaderAt(wanted, tiled.offset); error != 0) return error;
    }
    return 0;
  };
  const auto endOf = [&plan](const std::vector<std::size_t>& list, bool first) -> std::uint32_t {
    if (list.empty()) return 0;
    return plan.frames[first ? list.front() : list.back()].offset;
  };
  if (relink(plan.messages, kMessageFrame) != 0 || relink(plan.free, kFreeFrame) != 0) return;
  const auto count = static_cast<std::int32_t>(index_.size());
  base.SetMessageCount(count);
  base.SetHighestPosition(count);
  base.SetFirstFrame(endOf(plan.messages, true));
  base.SetLastFrame(endOf(plan.messages, false));
  base.SetFirstFreeFrame(endOf(plan.free, true));
  base.SetLastFreeFrame(endOf(plan.free, false));
  if (WriteBaseHeader(base) != 0) return;
  TruncateIndex(static_cast<std::uint32_t>(count));
  w.freeCacheLoaded = false;
}

}  // namespace tv::msgbase
