// Reading and judging Squish frame headers, and the walk over the frames in
// the order they lie in the data file.
#include "msgbase/squish/squish_frames.h"

#include "msgbase/squish/squish_msg_base.h"

namespace tv::msgbase {

using namespace squish;

namespace squish {

bool FrameHeaderInside(std::uint64_t offset, const FrameBounds& bounds) {
  // The sum is 64-bit, so an offset near the 32-bit limit cannot wrap round and pass. With 1000
  // bytes of data the last offset that fits a 28-byte header is 972.
  return offset >= bounds.headerLength && offset + kFrameHeaderSize <= bounds.dataSize;
}

DosError ReadFrameHeader(RecordFile& data, std::uint64_t offset, const FrameBounds& bounds,
                         SquishFrameHeader& frame) {
  // Must come before the seek, which narrows the offset to 32 bits.
  if (!FrameHeaderInside(offset, bounds)) return platform::kDiskRead;
  FrameHeaderImage image{};
  std::uint32_t got = 0;
  if (!SeekRecord(data, static_cast<std::uint32_t>(offset)) ||
      !ReadRecords(data, image.data(), kFrameHeaderSize, got))
    return LastIoError();
  // The size in the bounds was taken earlier, so a short read is still possible; `frame` is then
  // left as it was.
  if (got < kFrameHeaderSize) return platform::kDiskRead;
  frame = DecodeFrameHeader(image);
  return 0;
}

// The signature is tested before the length, because the length field means nothing without it.
// The type comes last, so a whole frame from the other list is reported as such.
std::string_view FrameFault(const SquishFrameHeader& frame, std::uint64_t offset, const FrameBounds& bounds,
                            std::uint16_t type) {
  if (offset < bounds.headerLength) return "starts inside the base header";
  if (frame.signature != kFrameSignature) return "has no frame signature";
  if (FollowingFrame(frame, offset, bounds) > bounds.dataSize) return "runs past the end of the file";
  if (frame.frameType != type) return type == kMessageFrame ? "is not a message frame" : "is not a free frame";
  return {};
}

// Message and free frames both pass, since the type is not looked at. On a break `frames` keeps
// those found before it.
bool WalkTiledFrames(RecordFile& data, const FrameBounds& bounds, std::uint32_t endOfData,
                     std::vector<TiledFrame>& frames, std::uint64_t& brokenAt) {
  frames.clear();
  std::uint64_t offset = bounds.headerLength;
  while (offset < endOfData) {
    TiledFrame tiled;
    tiled.offset = static_cast<std::uint32_t>(offset);
    const bool read = ReadFrameHeader(data, offset, bounds, tiled.header) == 0;
    // The limit here is `endOfData`, which may lie before the end of the file that ReadFrameHeader
    // checks against.
    if (!read || tiled.header.signature != kFrameSignature ||
        FollowingFrame(tiled.header, offset, bounds) > endOfData) {
      brokenAt = offset;
      return false;
    }
    frames.push_back(tiled);
    offset = FollowingFrame(tiled.header, offset, bounds);
  }
  brokenAt = offset;
  // The loop never steps past `endOfData`, so this fails only when that lies before the first
  // frame: with a header length of 256, 256 is an empty area and 100 is refused.
  return offset == endOfData;
}

}  // namespace squish

// ---- The area's own frame transfers ------------------------------------------

FrameBounds SquishMsgBase::Bounds() const {
  SquishWork& w = *work_;
  FrameBounds bounds;
  bounds.headerLength = w.headerLength;
  bounds.frameHeaderSize = w.frameHeaderSize;
  std::int64_t size = 0;
  // With a size of 0 no frame header lies inside the file, so every read against these bounds is
  // refused.
  if (w.dataFile.handle.Size(size) != 0) {
    platform::TakeIoResult();
    size = 0;
  }
  bounds.dataSize = static_cast<std::uint64_t>(size);
  return bounds;
}

// A frame never starts inside the base header; an offset that does, or that
// lies past the end of the file, comes from a damaged file or index.
ErrorCode SquishMsgBase::ReadFrameHeaderAt(SquishFrameHeader& frame, std::uint32_t offset) {
  // Checks only the place, not signature or type; ReadSoundFrame does that.
  const ErrorCode error = ReadFrameHeader(work_->dataFile, offset, Bounds(), frame);
  if (error != 0) work_->lastError = error;
  return error;
}

ErrorCode SquishMsgBase::ReadSoundFrame(SquishFrameHeader& frame, std::uint32_t offset, std::uint16_t type) {
  return ReadSoundFrame(frame, offset, type, Bounds());
}

ErrorCode SquishMsgBase::ReadSoundFrame(SquishFrameHeader& frame, std::uint32_t offset, std::uint16_t type,
                                        const FrameBounds& bounds) {
  // Read into a local, so the caller's frame changes only when the new one is sound.
  SquishFrameHeader read;
  ErrorCode error = ReadFrameHeader(work_->dataFile, offset, bounds, read);
  if (error == 0 && !FrameFault(read, offset, bounds, type).empty()) error = kSquishBadFrame;
  if (error != 0) {
    work_->lastError = error;
    return error;
  }
  frame = read;
  return 0;
}

// The frame's neighbours in its list: each a sound frame of the list's type
// that points back at it; where it has none, the list end kept in the base
// header names it.
bool SquishMsgBase::NeighboursPointBack(std::uint32_t offset, const SquishFrameHeader& frame, std::uint16_t type,
                                        ListEnds ends, const FrameBounds& bounds, SquishFrameHeader& previous,
                                        SquishFrameHeader& next) {
  // For a frame at 500 whose previous link is 300, the frame at 300 must have 500 as its next
  // link. With a link of 0 `previous` is not filled, so callers must not write it back.
  const bool previousSound = frame.previousFrame == 0
                                 ? ends.first == offset
                                 : ReadSoundFrame(previous, frame.previousFrame, type, bounds) == 0 &&
                                       previous.nextFrame == offset;
  const bool nextSound = frame.nextFrame == 0 ? ends.last == offset
                                              : ReadSoundFrame(next, frame.nextFrame, type, bounds) == 0 &&
                                                    next.previousFrame == offset;
  return previousSound && nextSound;
}

ErrorCode SquishMsgBase::WriteFrameHeaderAt(const SquishFrameHeader& frame, std::uint32_t offset) {
  SquishWork& w = *work_;
  ErrorCode error = 0;
  const FrameHeaderImage image = EncodeFrameHeader(frame);
  // A write below this would overwrite the base header. The deletion stops its link changes at the
  // first error returned here.
  if (offset < w.headerLength) {
    error = platform::kDiskWrite;
  } else if (!SeekRecord(w.dataFile, offset) || !WriteRecords(w.dataFile, image.data(), kFrameHeaderSize)) {
    error = LastIoError();
  }
  if (error != 0) w.lastError = error;
  return error;
}

}  // namespace tv::msgbase
