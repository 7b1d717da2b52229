// Frame headers of a Squish data file as found on disk, and what makes one
// sound: it starts after the base header, lies inside the file, carries the
// frame signature and the type expected. Frames tile the data: the first
// starts right after the base header, each next one right after the body of
// the one before, the last ends at the end of data. Shared by the area
// object and the structural check, which read through handles of their own.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "msgbase/shared_file.h"
#include "msgbase/squish/squish_records.h"

namespace tv::msgbase::squish {

struct FrameBounds {
  std::uint32_t headerLength = kCreatedHeaderLength;  // where frames may start
  std::uint32_t frameHeaderSize = kFrameHeaderSize;   // body starts this far into a frame
  std::uint64_t dataSize = 0;                         // bytes in the data file
};

// Whether a frame header at `offset` would lie after the base header and
// whole inside the file.
bool FrameHeaderInside(std::uint64_t offset, const FrameBounds& bounds);

// Reads the 28-byte frame header at `offset`; a header that does not lie
// whole inside the file is kDiskRead.
DosError ReadFrameHeader(RecordFile& data, std::uint64_t offset, const FrameBounds& bounds,
                         SquishFrameHeader& frame);

// Why the frame at `offset` is not a sound frame of `type`, or an empty text
// when it is one.
std::string_view FrameFault(const SquishFrameHeader& frame, std::uint64_t offset, const FrameBounds& bounds,
                            std::uint16_t type);

// The frame that starts right after this one.
inline std::uint64_t FollowingFrame(const SquishFrameHeader& frame, std::uint64_t offset,
                                    const FrameBounds& bounds) {
  return offset + bounds.frameHeaderSize + frame.frameLength;
}

struct TiledFrame {
  std::uint32_t offset = 0;
  SquishFrameHeader header;
};

// Walks the frames from the end of the base header to `endOfData`. False
// (with the offset where the walk broke) when a frame there is not sound or
// the frames do not end exactly at `endOfData`.
bool WalkTiledFrames(RecordFile& data, const FrameBounds& bounds, std::uint32_t endOfData,
                     std::vector<TiledFrame>& frames, std::uint64_t& brokenAt);

}  // namespace tv::msgbase::squish
