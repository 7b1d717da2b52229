// A Hudson message base built byte by byte from the record layouts, for the
// end-to-end runs. Little-endian words, length-prefixed texts with the rest
// of each field zero.
//
//   MSGINFO.BBS   406  lowNumber 0, highNumber 2, messageTotal 4, board b's count at 4 + 2b
//   MSGHDR.BBS    187  per message (offsets below)
//   MSGIDX.BBS      3  number (65535 = deleted), board
//   MSGTOIDX.BBS   36  length + addressee
//   MSGTXT.BBS    256  used + 255 characters
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/le_bytes.h"
#include "support/temp_dir.h"

namespace tv::e2e {

using tv::testing::PutWord;
using tv::testing::WordAt;

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kInfoRecord = 406;
inline constexpr std::size_t kHeaderRecord = 187;
inline constexpr std::size_t kIndexRecord = 3;
inline constexpr std::size_t kToRecord = 36;
inline constexpr std::size_t kTextRecord = 256;
inline constexpr std::size_t kBlockChars = 255;
inline constexpr std::uint16_t kDeletedNumber = 65535;
inline constexpr std::uint8_t kDeletedFlag = 0x01;

// Header offsets.
inline constexpr std::size_t kHdrNumber = 0, kHdrFirstBlock = 8, kHdrBlockCount = 10, kHdrOrigNet = 16,
                             kHdrOrigNode = 18, kHdrOrigZone = 21, kHdrMsgFlags = 24, kHdrBoard = 26,
                             kHdrTime = 27, kHdrDate = 33, kHdrTo = 42, kHdrFrom = 78, kHdrSubject = 114;
inline constexpr std::size_t kInfoHigh = 2, kInfoTotal = 4;

inline void PutText(Bytes& bytes, std::size_t at, std::string_view text) {
  bytes[at] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

inline std::size_t BoardCountOffset(int board) { return 4 + 2 * static_cast<std::size_t>(board); }

struct HudsonMessage {
  std::uint16_t number = 0;
  std::uint8_t board = 1;
  std::string from, to, subject;
  std::string date = "12-19-26";
  std::string time = "13:05";
  std::string text;  // CR ends a line
  bool deleted = false;
};

// The five base files as byte images; Add appends a message, Write puts
// the files in a directory under upper-case names.
class HudsonBase {
 public:
  Bytes info = Bytes(kInfoRecord, 0);
  Bytes headers, index, toIndex, texts;

  HudsonBase() { PutWord(info, 0, 1); }

  void Add(const HudsonMessage& m) {
    const std::size_t firstBlock = texts.size() / kTextRecord;
    const std::size_t blocks = AddText(m.text);

    Bytes header(kHeaderRecord, 0);
    PutWord(header, kHdrNumber, m.number);
    PutWord(header, kHdrFirstBlock, static_cast<std::uint16_t>(firstBlock));
    PutWord(header, kHdrBlockCount, static_cast<std::uint16_t>(blocks));
    PutWord(header, kHdrOrigNet, 100);
    PutWord(header, kHdrOrigNode, 7);
    header[kHdrOrigZone] = 1;
    header[kHdrMsgFlags] = m.deleted ? kDeletedFlag : 0;
    header[kHdrBoard] = m.board;
    PutText(header, kHdrTime, m.time);
    PutText(header, kHdrDate, m.date);
    PutText(header, kHdrTo, m.to);
    PutText(header, kHdrFrom, m.from);
    PutText(header, kHdrSubject, m.subject);
    headers.insert(headers.end(), header.begin(), header.end());

    Bytes entry(kIndexRecord, 0);
    PutWord(entry, 0, m.deleted ? kDeletedNumber : m.number);
    entry[2] = m.board;
    index.insert(index.end(), entry.begin(), entry.end());

    Bytes to(kToRecord, 0);
    PutText(to, 0, m.deleted ? "* Deleted *" : m.to);
    toIndex.insert(toIndex.end(), to.begin(), to.end());

    PutWord(info, kInfoHigh, std::max(WordAt(info, kInfoHigh), m.number));
    if (!m.deleted) {
      PutWord(info, kInfoTotal, static_cast<std::uint16_t>(WordAt(info, kInfoTotal) + 1));
      PutWord(info, BoardCountOffset(m.board), static_cast<std::uint16_t>(WordAt(info, BoardCountOffset(m.board)) + 1));
    }
  }

  void Write(const std::filesystem::path& dir) const {
    std::filesystem::create_directories(dir);
    tv::testing::WriteBytes(dir / "MSGINFO.BBS", info);
    tv::testing::WriteBytes(dir / "MSGHDR.BBS", headers);
    tv::testing::WriteBytes(dir / "MSGIDX.BBS", index);
    tv::testing::WriteBytes(dir / "MSGTOIDX.BBS", toIndex);
    tv::testing::WriteBytes(dir / "MSGTXT.BBS", texts);
  }

  // What deleting header record i does: the header's deleted bit, index
  // number 65535, and the counters of its board and of the base one lower.
  void MarkDeleted(std::size_t record) {
    std::uint8_t& flags = headers[record * kHeaderRecord + kHdrMsgFlags];
    if ((flags & kDeletedFlag) == 0) {
      const int board = headers[record * kHeaderRecord + kHdrBoard];
      PutWord(info, kInfoTotal, static_cast<std::uint16_t>(WordAt(info, kInfoTotal) - 1));
      PutWord(info, BoardCountOffset(board), static_cast<std::uint16_t>(WordAt(info, BoardCountOffset(board)) - 1));
    }
    flags |= kDeletedFlag;
    PutWord(index, record * kIndexRecord, kDeletedNumber);
  }

 private:
  // An empty text is one block with nothing used; otherwise full blocks of
  // 255 characters and a last one with the rest.
  std::size_t AddText(std::string_view text) {
    std::size_t blocks = 0;
    do {
      const std::string_view part = text.substr(0, std::min(text.size(), kBlockChars));
      Bytes block(kTextRecord, 0);
      PutText(block, 0, part);
      texts.insert(texts.end(), block.begin(), block.end());
      text.remove_prefix(part.size());
      ++blocks;
    } while (!text.empty());
    return blocks;
  }
};

// The addressee entry of header record i: its length byte and characters
// (the rest of the record is not significant).
inline std::string ToEntryText(const Bytes& toIndex, std::size_t record) {
  const std::size_t at = record * kToRecord;
  if (at >= toIndex.size()) return {};
  const std::size_t length = std::min<std::size_t>(toIndex[at], kToRecord - 1);
  return std::string(toIndex.begin() + static_cast<std::ptrdiff_t>(at + 1),
                     toIndex.begin() + static_cast<std::ptrdiff_t>(at + 1 + length));
}

}  // namespace tv::e2e
