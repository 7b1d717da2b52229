// A Squish area built byte by byte from the file layouts, independent of the
// code under test. Little-endian words and dwords; NUL-terminated texts.
//
//   base header (256): 0 length, 4 count, 8 highest, 12 protected, 16 high
//     water, 20 next id, 24 path(80), 104 first, 108 last, 112 first free,
//     116 last free, 120 end of data, 124 max, 128 days, 130 frame size
//   frame header (28): 0 signature, 4 next, 8 previous, 12 frame length,
//     16 message length, 20 control length, 24 type
//   message header (238): 0 attributes, 4 from(36), 40 to(36), 76 subject(72),
//     148 orig, 156 dest, 164 date, 166 time, 168 arrived date, 170 arrived
//     time, 174 reply to, 178 replies(9), 218 text date(20)
//   index record (12): frame offset, unique id, recipient hash
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/le_bytes.h"
#include "support/temp_dir.h"

namespace tv::squish_test {

using tv::testing::DwordAt;
using tv::testing::PutDword;
using tv::testing::PutWord;
using tv::testing::WordAt;

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kHeaderLength = 256;
inline constexpr std::uint32_t kFrameHeader = 28;
inline constexpr std::uint32_t kMessageHeader = 238;
inline constexpr std::uint32_t kIndexRecord = 12;
inline constexpr std::uint32_t kSignature = 0xAFAE4453;

// Base header offsets.
inline constexpr std::size_t kBhLength = 0, kBhCount = 4, kBhHighest = 8, kBhProtected = 12, kBhHighWater = 16,
                             kBhNextId = 20, kBhPath = 24, kBhFirst = 104, kBhLast = 108, kBhFirstFree = 112,
                             kBhLastFree = 116, kBhEnd = 120, kBhMax = 124, kBhDays = 128, kBhFrameSize = 130;
// Frame header offsets.
inline constexpr std::size_t kFhSignature = 0, kFhNext = 4, kFhPrevious = 8, kFhFrameLength = 12,
                             kFhMessageLength = 16, kFhControlLength = 20, kFhType = 24;
// Message header offsets.
inline constexpr std::size_t kMhAttributes = 0, kMhFrom = 4, kMhTo = 40, kMhSubject = 76, kMhOrig = 148,
                             kMhDest = 156, kMhDate = 164, kMhTime = 166, kMhArrivedDate = 168,
                             kMhArrivedTime = 170, kMhReplyTo = 174, kMhReplies = 178, kMhTextDate = 218;

inline void PutText(Bytes& bytes, std::size_t at, std::string_view text) {
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// The hash written by other Squish programs, spelled out for the fixture:
// h = h * 16 + lower-cased byte, the top nibble folded in.
inline std::uint32_t HashOf(std::string_view name) {
  std::uint32_t h = 0;
  for (char ch : name) {
    std::uint8_t c = static_cast<std::uint8_t>(ch);
    if (c >= 'A' && c <= 'Z') c = static_cast<std::uint8_t>(c + 32);
    h = h * 16 + c;
    const std::uint32_t g = h & 0xF0000000u;
    if (g != 0) h = h | (g >> 24) | g;
  }
  return h & 0x7FFFFFFFu;
}

struct Address {
  std::uint16_t zone = 0, net = 0, node = 0, point = 0;
};

struct FixtureMessage {
  std::uint32_t uniqueId = 0;
  std::uint32_t attributes = 0;
  std::string from = "Joe Caller";
  std::string to = "Aunt May";
  std::string subject = "555-1212 / Hello";
  Address orig, dest;
  std::uint16_t date = 0;  // DOS packed date
  std::uint16_t time = 0;  // DOS packed time
  std::uint32_t replyTo = 0;
  std::uint32_t firstReply = 0;
  std::string control;        // control information before the text
  std::string text;           // as stored (NUL included when wanted)
  std::uint32_t slack = 0;    // frame bytes beyond the message
};

inline constexpr std::uint16_t DosDate(int year, int month, int day) {
  return static_cast<std::uint16_t>((year - 1980) * 512 + month * 32 + day);
}

inline constexpr std::uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<std::uint16_t>(hour * 2048 + minute * 32 + second / 2);
}

// The data and index files of one area. Messages are appended as frames in
// message order; Write puts "<base>.SQD" and "<base>.SQI" on disk.
class SquishArea {
 public:
  Bytes data = Bytes(kHeaderLength, 0);
  Bytes index;

  SquishArea() {
    PutWord(data, kBhLength, kHeaderLength);
    PutDword(data, kBhNextId, 1);
    PutDword(data, kBhEnd, kHeaderLength);
    PutWord(data, kBhFrameSize, kFrameHeader);
  }

  std::uint32_t Header(std::size_t at) const { return DwordAt(data, at); }
  void SetHeader(std::size_t at, std::uint32_t value) { PutDword(data, at, value); }

  // Appends a message frame, links it after the last one and indexes it.
  std::uint32_t Add(const FixtureMessage& m) {
    const std::uint32_t offset = static_cast<std::uint32_t>(data.size());
    const std::uint32_t messageLength =
        kMessageHeader + static_cast<std::uint32_t>(m.control.size() + m.text.size());
    Bytes frame(kFrameHeader + messageLength + m.slack, 0);
    PutDword(frame, kFhSignature, kSignature);
    PutDword(frame, kFhPrevious, Header(kBhLast));
    PutDword(frame, kFhFrameLength, messageLength + m.slack);
    PutDword(frame, kFhMessageLength, messageLength);
    PutDword(frame, kFhControlLength, static_cast<std::uint32_t>(m.control.size()));
    const std::size_t h = kFrameHeader;
    PutDword(frame, h + kMhAttributes, m.attributes);
    PutText(frame, h + kMhFrom, m.from);
    PutText(frame, h + kMhTo, m.to);
    PutText(frame, h + kMhSubject, m.subject);
    PutAddress(frame, h + kMhOrig, m.orig);
    PutAddress(frame, h + kMhDest, m.dest);
    PutWord(frame, h + kMhDate, m.date);
    PutWord(frame, h + kMhTime, m.time);
    PutDword(frame, h + kMhReplyTo, m.replyTo);
    PutDword(frame, h + kMhReplies, m.firstReply);
    PutText(frame, h + kMessageHeader, m.control);
    PutText(frame, h + kMessageHeader + m.control.size(), m.text);
    data.insert(data.end(), frame.begin(), frame.end());

    if (Header(kBhLast) != 0) PutDword(data, Header(kBhLast) + kFhNext, offset);
    else SetHeader(kBhFirst, offset);
    SetHeader(kBhLast, offset);
    SetHeader(kBhEnd, static_cast<std::uint32_t>(data.size()));
    SetHeader(kBhCount, Header(kBhCount) + 1);
    SetHeader(kBhHighest, Header(kBhCount));
    const std::uint32_t id = m.uniqueId != 0 ? m.uniqueId : Header(kBhNextId);
    SetHeader(kBhNextId, std::max(Header(kBhNextId), id + 1));

    Bytes record(kIndexRecord, 0);
    PutDword(record, 0, offset);
    PutDword(record, 4, id);
    PutDword(record, 8, HashOf(m.to));
    index.insert(index.end(), record.begin(), record.end());
    return offset;
  }

  // Appends a free frame of `length` body bytes to the end of the free list.
  std::uint32_t AddFree(std::uint32_t length) {
    const std::uint32_t offset = static_cast<std::uint32_t>(data.size());
    Bytes frame(kFrameHeader + length, 0);
    PutDword(frame, kFhSignature, kSignature);
    PutDword(frame, kFhPrevious, Header(kBhLastFree));
    PutDword(frame, kFhFrameLength, length);
    PutWord(frame, kFhType, 1);
    data.insert(data.end(), frame.begin(), frame.end());
    if (Header(kBhLastFree) != 0) PutDword(data, Header(kBhLastFree) + kFhNext, offset);
    else SetHeader(kBhFirstFree, offset);
    SetHeader(kBhLastFree, offset);
    SetHeader(kBhEnd, static_cast<std::uint32_t>(data.size()));
    return offset;
  }

  void Write(const std::string& base) const {
    tv::testing::WriteBytes(base + ".SQD", data);
    tv::testing::WriteBytes(base + ".SQI", index);
  }

 private:
  static void PutAddress(Bytes& bytes, std::size_t at, const Address& a) {
    PutWord(bytes, at, a.zone);
    PutWord(bytes, at + 2, a.net);
    PutWord(bytes, at + 4, a.node);
    PutWord(bytes, at + 6, a.point);
  }
};

// The frame header fields of the frame at `offset` in a data file image.
struct FrameFields {
  std::uint32_t next = 0, previous = 0, frameLength = 0, messageLength = 0;
  std::uint16_t type = 0;
};

inline FrameFields FrameAt(const Bytes& data, std::uint32_t offset) {
  return FrameFields{DwordAt(data, offset + kFhNext), DwordAt(data, offset + kFhPrevious),
                     DwordAt(data, offset + kFhFrameLength), DwordAt(data, offset + kFhMessageLength),
                     WordAt(data, offset + kFhType)};
}

// Frame offsets in list order, from `first` along the next links (bounded).
inline std::vector<std::uint32_t> Chain(const Bytes& data, std::uint32_t first) {
  std::vector<std::uint32_t> chain;
  for (std::uint32_t at = first; at != 0 && chain.size() < 100; at = DwordAt(data, at + kFhNext)) chain.push_back(at);
  return chain;
}

// The same list walked backwards from `last` along the previous links.
inline std::vector<std::uint32_t> ReverseChain(const Bytes& data, std::uint32_t last) {
  std::vector<std::uint32_t> chain;
  for (std::uint32_t at = last; at != 0 && chain.size() < 100; at = DwordAt(data, at + kFhPrevious))
    chain.insert(chain.begin(), at);
  return chain;
}

}  // namespace tv::squish_test
