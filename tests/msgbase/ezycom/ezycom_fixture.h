// Builds Ezycom area files byte by byte from the record layouts, without the
// production code, so that the reader and the writer are checked against an
// independent picture of the format. Files get upper-case names
// ("AREA1/MSGH012.BBS") so that the code must find them without regard to
// letter case.
//
//   header record (186 bytes): 0 replyTo, 2 seeAlso, 4 textOffset (4),
//   8 textLength (4), 12 dest zone/net/node/point, 20 orig zone/net/node/point,
//   28 cost, 30 msgAttr, 31 netAttr, 32 reserved, 33 postDate (time word,
//   date word), 37 recvDate, 41 whoTo (36), 77 whoFrom (36), 113 subject (73)
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/le_bytes.h"
#include "support/temp_dir.h"

namespace tv::testing::ezycom_fixture {

using tv::testing::DwordAt;
using tv::testing::PutDword;
using tv::testing::PutWord;
using tv::testing::WordAt;

inline constexpr std::size_t kHeaderRecord = 186;

// A length byte and the text in a field of `width` bytes (length included).
inline void Text(Bytes& b, std::size_t at, std::size_t width, std::string_view text) {
  if (b.size() < at + width) b.resize(at + width);
  b[at] = static_cast<std::uint8_t>(text.size());
  for (std::size_t i = 0; i < text.size() && i + 1 < width; ++i) b[at + 1 + i] = static_cast<std::uint8_t>(text[i]);
}

// DOS packed stamp: time word (hours 15-11, minutes 10-5, seconds/2 4-0)
// low, date word (year - 1980 15-9, month 8-5, day 4-0) high.
inline std::uint32_t Stamp(int year, int month, int day, int hour, int minute, int second) {
  const auto date = static_cast<std::uint32_t>((year - 1980) << 9 | month << 5 | day);
  const auto time = static_cast<std::uint32_t>(hour << 11 | minute << 5 | second / 2);
  return date << 16 | time;
}

struct Address {
  std::uint16_t zone = 0, net = 0, node = 0, point = 0;
};

struct Message {
  std::string to = "Fax Person";
  std::string from = "Some Caller";
  std::string subject = "5551234/Hello";
  std::string text = "Hello\r";  // stored as given; textLength is its size
  std::uint32_t postDate = Stamp(1994, 3, 5, 12, 34, 56);
  std::uint32_t recvDate = Stamp(1994, 3, 6, 1, 2, 4);
  std::uint8_t msgAttr = 0;
  std::uint8_t netAttr = 0;
  std::uint8_t reserved = 0;
  std::uint16_t replyTo = 0, seeAlso = 0, cost = 0;
  Address dest, orig;
  std::optional<std::int32_t> textOffset;  // instead of the text's place
  std::optional<std::int32_t> textLength;  // instead of the text's size
};

inline void PutAddress(Bytes& b, std::size_t at, const Address& a) {
  PutWord(b, at, a.zone);
  PutWord(b, at + 2, a.net);
  PutWord(b, at + 4, a.node);
  PutWord(b, at + 6, a.point);
}

inline Bytes HeaderBytes(const Message& m, std::int32_t textOffset, std::int32_t textLength) {
  Bytes h(kHeaderRecord, 0);
  PutWord(h, 0, m.replyTo);
  PutWord(h, 2, m.seeAlso);
  PutDword(h, 4, static_cast<std::uint32_t>(textOffset));
  PutDword(h, 8, static_cast<std::uint32_t>(textLength));
  PutAddress(h, 12, m.dest);
  PutAddress(h, 20, m.orig);
  PutWord(h, 28, m.cost);
  h[30] = m.msgAttr;
  h[31] = m.netAttr;
  h[32] = m.reserved;
  PutDword(h, 33, m.postDate);
  PutDword(h, 37, m.recvDate);
  Text(h, 41, 36, m.to);
  Text(h, 77, 36, m.from);
  Text(h, 113, 73, m.subject);
  return h;
}

// One area of a base under construction; Write() puts its two files and the
// three shared files of the base directory on disk.
class Area {
 public:
  Area(std::filesystem::path baseDir, int area) : base_(std::move(baseDir)), area_(area) {}

  void Add(const Message& m) {
    const auto offset = static_cast<std::int32_t>(texts_.size());
    texts_.insert(texts_.end(), m.text.begin(), m.text.end());
    const Bytes h = HeaderBytes(m, m.textOffset.value_or(offset),
                                m.textLength.value_or(static_cast<std::int32_t>(m.text.size())));
    headers_.insert(headers_.end(), h.begin(), h.end());
  }

  Bytes& headers() { return headers_; }
  Bytes& texts() { return texts_; }

  std::filesystem::path AreaDir() const { return base_ / ("AREA" + std::to_string((area_ - 1) / 100 + 1)); }
  std::filesystem::path HeaderFile() const { return AreaDir() / ("MSGH" + Digits() + ".BBS"); }
  std::filesystem::path TextFile() const { return AreaDir() / ("MSGT" + Digits() + ".BBS"); }
  std::filesystem::path FastIndex() const { return base_ / "MSGFAST.BBS"; }
  std::filesystem::path ExportMap() const { return base_ / "MSGEXPRT.BBS"; }
  std::filesystem::path CountTable() const { return base_ / "MSGCOUNT.BBS"; }

  void Write() const {
    std::filesystem::create_directories(AreaDir());
    WriteBytes(HeaderFile(), headers_);
    WriteBytes(TextFile(), texts_);
    if (!std::filesystem::exists(FastIndex())) WriteBytes(FastIndex(), {});
    if (!std::filesystem::exists(ExportMap())) WriteBytes(ExportMap(), Bytes(1024, 0));
    if (!std::filesystem::exists(CountTable())) WriteBytes(CountTable(), Bytes(2048, 0));
  }

 private:
  std::string Digits() const {
    std::string digits = std::to_string(area_);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return digits.substr(0, 3);
  }

  std::filesystem::path base_;
  int area_;
  Bytes headers_, texts_;
};

}  // namespace tv::testing::ezycom_fixture
