// The structural check of a bound Squish area: its files are opened
// read-only through handles of their own and nothing is written. Every
// finding names the file and the byte offset where it was made.
//   base header  its length, the count against the highest position, list
//                ends, the end of data against the data file's size, the
//                next unique id against the ids in use;
//   lists        both frame lists from their first frame: each frame sound
//                (signature, type, inside the file), its previous link
//                naming the frame before, the walk ending at the list's last
//                frame without returning to a frame;
//   frames       the frames tile the data and each is in one of the lists;
//   index        its record count against the message count; each record
//                naming the frame at its place in the message list; unique
//                ids ascending.
#include <filesystem>
#include <string>
#include <unordered_set>

#include "msgbase/squish/squish_msg_base.h"

namespace tv::msgbase {

using namespace squish;
using platform::kReadOnlyDenyNone;

namespace {

// Runs one check over two files that are already open and appends what it finds to the caller's
// report. The header step comes first because it fills the base header and the bounds that every
// later step reads; if it fails, the run ends with that one finding. The message list's walk then
// yields frame offsets in list order, which the tiling step uses as a set and the index step also
// as a sequence. Only references to the files and the report are kept, so the caller must keep
// them alive and close the files itself.
class Checker {
 public:
  Checker(RecordFile& data, RecordFile& index, AreaReport& report) : data_(data), index_(index), report_(report) {}

  void Run(std::uint16_t settingLength, std::uint16_t settingFrameSize);

 private:
  static std::string NameOf(const RecordFile& file) {
    return std::filesystem::path(file.handle.HostName()).filename().string();
  }
  void Data(std::uint64_t offset, std::string what) { report_.push_back({NameOf(data_), offset, std::move(what)}); }
  void Index(std::uint64_t offset, std::string what) {
    report_.push_back({NameOf(index_), offset, std::move(what)});
  }
  // The text is decimal: offset 256 prints as "256", in the same form as the counts and ids in the
  // messages.
  static std::string Hex(std::uint64_t value) { return std::to_string(value); }

  bool ReadHeader(std::uint16_t settingLength, std::uint16_t settingFrameSize);
  void CheckHeaderFields();
  // `lastField` is the base header offset to name when the walk ends somewhere other than `last`.
  std::vector<std::uint32_t> WalkList(std::uint32_t first, std::uint32_t last, std::uint16_t type,
                                      std::string_view name, std::size_t lastField);
  void CheckTiling(const std::unordered_set<std::uint32_t>& listed);
  void CheckIndex(const std::vector<std::uint32_t>& messages);

  RecordFile& data_;
  RecordFile& index_;
  AreaReport& report_;
  SquishBaseHeader base_;
  FrameBounds bounds_;
};

// A walk that stops at a bad frame returns only the frames before it. One broken link can
// therefore bring further findings: later frames in neither list, index entries naming no listed
// frame, and a list shorter than the count.
void Checker::Run(std::uint16_t settingLength, std::uint16_t settingFrameSize) {
  if (!ReadHeader(settingLength, settingFrameSize)) return;
  CheckHeaderFields();
  const std::vector<std::uint32_t> messages =
      WalkList(base_.FirstFrame(), base_.LastFrame(), kMessageFrame, "message list", base_offset::kLastFrame);
  const std::vector<std::uint32_t> free =
      WalkList(base_.FirstFreeFrame(), base_.LastFreeFrame(), kFreeFrame, "free list", base_offset::kLastFreeFrame);
  std::unordered_set<std::uint32_t> listed(messages.begin(), messages.end());
  listed.insert(free.begin(), free.end());
  CheckTiling(listed);
  CheckIndex(messages);
}

bool Checker::ReadHeader(std::uint16_t settingLength, std::uint16_t settingFrameSize) {
  std::int64_t size = 0;
  if (data_.handle.Size(size) != 0) platform::TakeIoResult();
  bounds_.dataSize = static_cast<std::uint64_t>(size);
  std::uint32_t got = 0;
  std::array<std::uint8_t, 2> lengthBytes{};
  // The header's length is stored in its own first two bytes, so they are read alone to learn how
  // much to read next. The data file has record size 1, so counts here are bytes.
  if (!SeekRecord(data_, 0) || !ReadRecords(data_, lengthBytes.data(), 2, got) || got < 2) {
    Data(0, "the base header cannot be read");
    return false;
  }
  std::uint16_t length = GetWord(lengthBytes, 0);
  // A stored length of 0 means the header leaves it to the shared settings; the frame header size
  // below falls back the same way.
  if (length == 0) length = settingLength;
  // The length is checked before the second read, which puts that many bytes into the header
  // image.
  if (length > kMaxHeaderLength || length < kMinHeaderLength) {
    Data(base_offset::kHeaderLength, "base header length " + std::to_string(length) + " is not usable");
    return false;
  }
  if (!SeekRecord(data_, 0) || !ReadRecords(data_, base_.image.data(), length, got) || got < length) {
    Data(0, "the base header of " + std::to_string(length) + " bytes cannot be read whole");
    return false;
  }
  // This field can only be taken once the image is loaded. A size above the minimum is accepted
  // and just moves the body further into the frame.
  const std::uint16_t frameSize = base_.FrameHeaderSize() == 0 ? settingFrameSize : base_.FrameHeaderSize();
  if (frameSize < kFrameHeaderSize) {
    Data(base_offset::kFrameHeaderSize, "frame header size " + std::to_string(frameSize) + " is too small");
    return false;
  }
  bounds_.headerLength = length;
  bounds_.frameHeaderSize = frameSize;
  return true;
}

void Checker::CheckHeaderFields() {
  const std::int32_t count = base_.MessageCount();
  if (count < 0) Data(base_offset::kMessageCount, "message count " + std::to_string(count) + " is negative");
  if (base_.HighestPosition() != count)
    Data(base_offset::kHighestPosition, "highest position " + std::to_string(base_.HighestPosition()) +
                                            " differs from the message count " + std::to_string(count));
  const std::uint32_t end = base_.EndOfData();
  // Both limits are themselves allowed: an end equal to the header length is an area without
  // frames, an end equal to the file size leaves nothing behind the data.
  if (end < bounds_.headerLength)
    Data(base_offset::kEndOfData, "end of data " + Hex(end) + " lies inside the base header");
  if (end > bounds_.dataSize)
    Data(base_offset::kEndOfData, "end of data " + Hex(end) + " lies past the end of the file (" +
                                      Hex(bounds_.dataSize) + " bytes)");
  // Offset 0 stands for no frame, so both ends must be 0 or neither: first 256 with last 0 is
  // reported.
  if ((base_.FirstFrame() == 0) != (base_.LastFrame() == 0))
    Data(base_offset::kFirstFrame, "the message list has only one of its ends");
  if ((base_.FirstFrame() == 0) != (count == 0))
    Data(base_offset::kFirstFrame, "the message list's first frame does not agree with the count");
  if ((base_.FirstFreeFrame() == 0) != (base_.LastFreeFrame() == 0))
    Data(base_offset::kFirstFreeFrame, "the free list has only one of its ends");
}

// The frames of a list in list order, as far as they are sound.
std::vector<std::uint32_t> Checker::WalkList(std::uint32_t first, std::uint32_t last, std::uint16_t type,
                                             std::string_view name, std::size_t lastField) {
  std::vector<std::uint32_t> frames;
  std::unordered_set<std::uint32_t> seen;
  // The first frame has none before it, so its back link must be 0.
  std::uint32_t previous = 0;
  for (std::uint32_t offset = first; offset != 0;) {
    const std::string where = std::string(name) + " frame at " + Hex(offset);
    SquishFrameHeader frame;
    if (ReadFrameHeader(data_, offset, bounds_, frame) != 0) {
      Data(offset, where + " cannot be read (outside the file)");
      return frames;
    }
    if (const std::string_view fault = FrameFault(frame, offset, bounds_, type); !fault.empty()) {
      Data(offset, where + " " + std::string(fault));
      return frames;
    }
    // Every offset is accepted once, so a chain such as 256, 400, 256 stops at its third step
    // instead of looping forever.
    if (!seen.insert(offset).second) {
      Data(offset, std::string(name) + " returns to the frame at " + Hex(offset));
      return frames;
    }
    // A wrong back link is reported but does not stop the walk, which depends on the next links
    // alone.
    if (frame.previousFrame != previous)
      Data(offset + frame_offset::kPreviousFrame, where + " links back to " + Hex(frame.previousFrame) +
                                                      " instead of " + Hex(previous));
    frames.push_back(offset);
    previous = offset;
    offset = frame.nextFrame;
  }
  // Reached only when the chain ran out at a next link of 0; the early returns skip it because
  // their last frame is not the list's end. For an empty list `previous` is still 0, so `last`
  // must be 0 too.
  if (previous != last)
    Data(lastField, std::string(name) + " ends at " + Hex(previous) + ", the base header says " + Hex(last));
  return frames;
}

void Checker::CheckTiling(const std::unordered_set<std::uint32_t>& listed) {
  const std::uint32_t end = base_.EndOfData();
  // An end outside these limits was already reported with the header fields and gives the walk no
  // usable place to stop.
  if (end < bounds_.headerLength || end > bounds_.dataSize) return;
  std::vector<TiledFrame> frames;
  std::uint64_t brokenAt = 0;
  // With a 256-byte base header and 28-byte frame headers, a first frame of length 100 puts the
  // next one at 256 + 28 + 100 = 384.
  if (!WalkTiledFrames(data_, bounds_, end, frames, brokenAt))
    Data(brokenAt, "no sound frame starts here, though the frames before reach it and the data goes on");
  for (const TiledFrame& frame : frames) {
    if (!listed.contains(frame.offset)) Data(frame.offset, "frame at " + Hex(frame.offset) + " is in neither list");
  }
}

void Checker::CheckIndex(const std::vector<std::uint32_t>& messages) {
  std::int64_t size = 0;
  if (index_.handle.Size(size) != 0) platform::TakeIoResult();
  const auto records = static_cast<std::uint64_t>(size) / kIndexRecordSize;
  // With 12-byte records, a file of 40 bytes holds 3 whole ones, and the finding is placed at byte
  // 36, where the partial one begins.
  if (static_cast<std::uint64_t>(size) % kIndexRecordSize != 0)
    Index(records * kIndexRecordSize, "the file ends inside a record");
  const std::int32_t count = base_.MessageCount();
  // A negative count was reported earlier and is left out here, since the cast would turn it into
  // a huge number.
  if (count >= 0 && records != static_cast<std::uint64_t>(count))
    Index(0, "holds " + std::to_string(records) + " records, the base header counts " + std::to_string(count));
  if (count >= 0 && messages.size() != static_cast<std::size_t>(count))
    Data(base_offset::kMessageCount, "the message list holds " + std::to_string(messages.size()) +
                                         " frames, the base header counts " + std::to_string(count));
  // The cap keeps the buffer to at most 1,000,000 records however long the file is.
  const std::uint64_t used = std::min<std::uint64_t>(records, SquishMsgBase::kMaxIndexRecords);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(used * kIndexRecordSize));
  std::uint32_t got = 0;
  // An empty index skips the read, leaving `got` at 0 and the loop below without a pass. The index
  // file's record size makes both counts records, not bytes.
  if (used > 0 && (!SeekRecord(index_, 0) || !ReadRecords(index_, bytes.data(), static_cast<std::uint32_t>(used), got))) {
    Index(0, "the index cannot be read");
    return;
  }
  const std::unordered_set<std::uint32_t> listed(messages.begin(), messages.end());
  std::int32_t previousId = 0;
  for (std::uint32_t i = 0; i < got; ++i) {
    const SquishIndexRecord record = DecodeIndexRecord(
        std::span<const std::uint8_t, kIndexRecordSize>(bytes.data() + std::size_t{i} * kIndexRecordSize, kIndexRecordSize));
    const std::uint64_t at = std::uint64_t{i} * kIndexRecordSize;
    const std::string entry = "entry " + std::to_string(i + 1);
    // A frame the list does not hold is told apart from one at the wrong place. With list 256,
    // 400, 600 and index 256, 600, 400, entries 2 and 3 are both out of order; an entry beyond the
    // list's length that repeats a listed frame is too.
    if (!listed.contains(record.frameOffset))
      Index(at, entry + " names " + Hex(record.frameOffset) + ", not a frame of the message list");
    else if (i >= messages.size() || messages[i] != record.frameOffset)
      Index(at, entry + " names " + Hex(record.frameOffset) + ", out of the message list's order");
    // Equal ids are reported as well. Each id is compared with its direct neighbour, not the
    // highest so far: in 1, 9, 3, 4 only the 3 is reported.
    if (i > 0 && record.uniqueId <= previousId)
      Index(at + index_offset::kUniqueId, entry + " has unique id " + std::to_string(record.uniqueId) +
                                              ", not above the one before");
    // A next unique id of 0 or less sets no upper limit, otherwise every entry would be reported
    // against it.
    if (record.uniqueId >= base_.NextUniqueId() && base_.NextUniqueId() > 0)
      Index(at + index_offset::kUniqueId, entry + " has unique id " + std::to_string(record.uniqueId) +
                                              ", not below the next unique id " + std::to_string(base_.NextUniqueId()));
    previousId = record.uniqueId;
  }
}

}  // namespace

// A file that does not open becomes a finding like any other, so the result is always a report,
// empty when nothing was found.
AreaReport SquishMsgBase::CheckArea() {
  AreaReport report;
  RecordFile data, index;
  const std::string dataName = FileName(kDataExtension);
  const std::string indexName = FileName(kIndexExtension);
  BindFileName(data, dataName);
  BindFileName(index, indexName);
  if (!OpenExisting(data, 1, kReadOnlyDenyNone)) {
    report.push_back(CannotBeOpened(dataName, LastIoError()));
    return report;
  }
  // The data file is already open at this point, so the failure path has to close it before
  // returning.
  if (!OpenExisting(index, kIndexRecordSize, kReadOnlyDenyNone)) {
    report.push_back(CannotBeOpened(indexName, LastIoError()));
    CloseFile(data);
    return report;
  }
  Checker(data, index, report).Run(Settings().baseHeaderLength, Settings().frameHeaderSize);
  CloseFile(data);
  CloseFile(index);
  return report;
}

}  // namespace tv::msgbase
