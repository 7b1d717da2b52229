// Builds JAM area files byte by byte from the record layouts, without the
// production code, so the reader and the writer are checked against an
// independent picture of the format. Files are written in upper case
// ("FAXAREA.JHR") in the directory "jam" of the test's temp dir; the area is
// bound as "JAM\FAXAREA" (the factory upper-cases the designation), so
// names are found without regard to case.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/jam/jam_msg_base.h"
#include "support/le_bytes.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

namespace tv::testing::jam_fixture {

using tv::testing::DwordAt;
using tv::testing::PutDword;
using tv::testing::PutWord;
using tv::testing::WordAt;

inline constexpr const char* kDir = "jam";
inline constexpr const char* kAreaText = "JAM\\FAXAREA";
inline constexpr std::uint32_t kNone = 0xFFFFFFFF;

// Seconds since 1970 of 19 December 2026, 06:05:10.
inline constexpr std::uint32_t kDec19th2026 = 1797660310;

inline void Append(Bytes& b, std::string_view text) {
  for (char c : text) b.push_back(static_cast<std::uint8_t>(c));
}

// A name checksum worked out bit by bit (reflected polynomial 0xEDB88320,
// start 0xFFFFFFFF, no final inversion), letters A..Z lowered first.
inline std::uint32_t NameCrc(std::string_view text) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<unsigned char>(byte + 32);
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

struct Subfield {
  std::uint16_t id = 0;
  std::string data;
  std::uint16_t highId = 0;
  std::optional<std::uint32_t> storedLength{};  // a data length that differs from data.size()
};

inline void AppendSubfield(Bytes& b, const Subfield& s) {
  const std::size_t at = b.size();
  PutWord(b, at, s.id);
  PutWord(b, at + 2, s.highId);
  PutDword(b, at + 4, s.storedLength.value_or(static_cast<std::uint32_t>(s.data.size())));
  Append(b, s.data);
}

struct Message {
  std::string from = "Some Caller";
  std::string to = "Fax Person";
  std::string subject = "5551234/Hello";
  std::string text = "Hello\r";
  std::uint32_t attributes = 0x00800001;  // local, written to a local area
  std::uint32_t dateWritten = kDec19th2026;
  std::uint32_t replyTo = 0, firstReply = 0, nextReply = 0;
  std::uint16_t cost = 0;
  std::vector<Subfield> before{};  // subfields ahead of the sender, recipient and subject
  std::vector<Subfield> after{};   // subfields behind them
  std::uint32_t number = 0;      // 0: the number the record gives
  bool deletedInIndex = false;   // recipient checksum 0xFFFFFFFF
  std::optional<std::uint32_t> subfieldLength{};
  std::optional<std::uint32_t> textOffset{};
  std::optional<std::uint32_t> textLength{};
  std::optional<std::uint32_t> headerOffset{};  // what the index record says
};

// The area under construction; Write() puts it on disk.
class Area {
 public:
  explicit Area(std::uint32_t base = 1) {
    info_.assign(1024, 0);
    info_[0] = 'J';
    info_[1] = 'A';
    info_[2] = 'M';
    PutDword(info_, 4, 1700000000);
    PutDword(info_, 16, kNone);
    PutDword(info_, 20, base);
    for (std::size_t i = 24; i < 1024; ++i) info_[i] = static_cast<std::uint8_t>(i * 7);  // reserved: kept as found
  }

  // Adds a message (its header at the end of the header file, its text at
  // the end of the text file) and returns its index record number.
  std::size_t Add(const Message& m) {
    const std::size_t record = idx_.size() / 8;
    const std::uint32_t textOffset = static_cast<std::uint32_t>(txt_.size());
    Append(txt_, m.text);

    Bytes subfields;
    for (const Subfield& s : m.before) AppendSubfield(subfields, s);
    if (!m.from.empty()) AppendSubfield(subfields, {2, m.from});
    if (!m.to.empty()) AppendSubfield(subfields, {3, m.to});
    if (!m.subject.empty()) AppendSubfield(subfields, {6, m.subject});
    for (const Subfield& s : m.after) AppendSubfield(subfields, s);

    const std::uint32_t headerOffset = static_cast<std::uint32_t>(1024 + hdr_.size());
    Bytes h(76, 0);
    h[0] = 'J';
    h[1] = 'A';
    h[2] = 'M';
    PutWord(h, 4, 1);
    PutDword(h, 8, m.subfieldLength.value_or(static_cast<std::uint32_t>(subfields.size())));
    PutDword(h, 16, kNone);
    PutDword(h, 20, kNone);
    PutDword(h, 24, m.replyTo);
    PutDword(h, 28, m.firstReply);
    PutDword(h, 32, m.nextReply);
    PutDword(h, 36, m.dateWritten);
    PutDword(h, 44, m.dateWritten + 60);
    PutDword(h, 48, m.number != 0 ? m.number : base() + static_cast<std::uint32_t>(record));
    PutDword(h, 52, m.attributes);
    PutDword(h, 60, m.textOffset.value_or(textOffset));
    PutDword(h, 64, m.textLength.value_or(static_cast<std::uint32_t>(m.text.size())));
    PutDword(h, 68, kNone);
    PutWord(h, 72, m.cost);
    hdr_.insert(hdr_.end(), h.begin(), h.end());
    hdr_.insert(hdr_.end(), subfields.begin(), subfields.end());

    const std::uint32_t recordOffset = m.headerOffset.value_or(headerOffset);
    AddRecord(m.deletedInIndex ? kNone : NameCrc(m.to), recordOffset);
    const bool live = !m.deletedInIndex && recordOffset < 0x80000000u;  // a negative offset holds no message
    if (live && (m.attributes & 0x80000000u) == 0) PutDword(info_, 12, active() + 1);
    return record;
  }

  void AddRecord(std::uint32_t crc, std::uint32_t headerOffset) {
    const std::size_t at = idx_.size();
    PutDword(idx_, at, crc);
    PutDword(idx_, at + 4, headerOffset);
  }

  std::uint32_t base() const { return DwordAt(info_, 20); }
  std::uint32_t active() const { return DwordAt(info_, 12); }
  std::uint32_t modCounter() const { return DwordAt(info_, 8); }
  Bytes& info() { return info_; }
  Bytes& headers() { return hdr_; }
  Bytes& text() { return txt_; }
  Bytes& index() { return idx_; }

  // The header file: the header info, then the headers.
  Bytes HeaderFile() const {
    Bytes file = info_;
    file.insert(file.end(), hdr_.begin(), hdr_.end());
    return file;
  }

  void Write() const {
    std::filesystem::create_directories(kDir);
    WriteBytes(Path("FAXAREA.JHR"), HeaderFile());
    WriteBytes(Path("FAXAREA.JDT"), txt_);
    WriteBytes(Path("FAXAREA.JDX"), idx_);
  }

  static std::filesystem::path Path(std::string_view name) { return std::filesystem::path(kDir) / name; }

 private:
  Bytes info_;
  Bytes hdr_;  // the headers after the header info: hdr_[0] is at offset 1024
  Bytes txt_, idx_;
};

// The host path of an area file, whatever its letter case; empty when none.
inline std::filesystem::path AreaFile(std::string_view extension) {
  if (!std::filesystem::exists(kDir)) return {};
  return FileInAnyCase(kDir, "FAXAREA" + std::string(extension));
}

inline Bytes ReadAreaFile(std::string_view extension) {
  const std::filesystem::path path = AreaFile(extension);
  return path.empty() ? Bytes{} : ReadBytes(path);
}

// The numbers a forward scan from `from` visits, each header loaded.
inline std::vector<int> ScanNumbers(msgbase::MsgBase& base, int from) {
  std::vector<int> numbers;
  for (base.ScanFrom(from); base.ScanFound(); base.ScanNext()) {
    base.LoadHeader();
    numbers.push_back(base.MessageNumber());
  }
  return numbers;
}

// The lines of the current message as the fax run reads them: NextTextLine
// until AtTextEnd.
inline std::vector<std::string> TextLines(msgbase::MsgBase& base, std::uint16_t width = 78) {
  std::vector<std::string> lines;
  base.BeginTextRead();
  while (!base.AtTextEnd() && lines.size() < 100000) lines.push_back(base.NextTextLine(width));
  return lines;
}

// Tests of the JAM base: a temp dir per test and an object bound to the
// fixture area.
class JamTest : public TempDirTest {
 protected:
  static std::unique_ptr<msgbase::JamMsgBase> Bound() {
    auto base = std::make_unique<msgbase::JamMsgBase>();
    base->BindArea(kAreaText);
    return base;
  }
  static std::unique_ptr<msgbase::JamMsgBase> Opened() {
    auto base = Bound();
    const msgbase::ErrorCode opened = base->OpenArea();
    EXPECT_EQ(opened, 0);
    return base;
  }
};

// Another process's classic fcntl write lock on one byte, as other JAM
// software on Linux takes it.
using ClassicLockHolder = tv::testing::LockHolder;
using tv::testing::ClassicLockRefused;

}  // namespace tv::testing::jam_fixture
