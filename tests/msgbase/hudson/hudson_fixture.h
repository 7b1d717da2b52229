// Builds Hudson base files byte by byte from the record layouts, without the
// production code, so the reader and the writer are checked against an
// independent picture of the format. Files are written in upper case
// ("MSGHDR.BBS") in the directory "msgbase" of the test's temp dir; the base
// is bound as "msgbase\" so names are found without regard to case.
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/hudson/hudson_msg_base.h"
#include "support/le_bytes.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

namespace tv::testing::hudson_fixture {

using tv::testing::PutWord;
using tv::testing::WordAt;

inline constexpr const char* kDir = "msgbase";

// A length byte and the text in a field of `width` bytes (length included).
inline void Text(Bytes& b, std::size_t at, std::size_t width, std::string_view text) {
  if (b.size() < at + width) b.resize(at + width);
  b[at] = static_cast<std::uint8_t>(text.size());
  for (std::size_t i = 0; i < text.size() && i + 1 < width; ++i) b[at + 1 + i] = static_cast<std::uint8_t>(text[i]);
}

inline std::string TextAt(const Bytes& b, std::size_t at) {
  return std::string(reinterpret_cast<const char*>(&b[at + 1]), b[at]);
}

struct Message {
  std::uint16_t number = 1;
  std::uint8_t board = 1;
  std::string to = "Fax Person";
  std::string from = "Some Caller";
  std::string subject = "5551234/Hello";
  std::string date = "03-05-94";
  std::string time = "12:34";
  std::string text = "Hello\r";
  std::uint8_t msgFlags = 0;
  std::uint8_t netFlags = 0;
  std::uint16_t repliesTo = 0, nextReply = 0, cost = 0;
  std::uint16_t destNet = 0, destNode = 0, origNet = 0, origNode = 0;
  std::uint8_t destZone = 0, origZone = 0;
  std::string toEntry{};  // MSGTOIDX.BBS entry; empty: the recipient
  int extraBlocks = 0;  // blocks named by the header beyond those written
  std::uint16_t indexNumber = 0;  // MSGIDX.BBS number; 0: `number`
};

// The base under construction; Write() puts it on disk.
class Base {
 public:
  Base() { PutWord(info_, 0, 1); info_.resize(406); }

  // Adds a message; its text goes into as many 255-character blocks as it
  // needs (at least one). Returns its header record index.
  std::size_t Add(const Message& m) {
    const std::size_t record = hdr_.size() / 187;
    const std::size_t firstBlock = txt_.size() / 256;
    std::size_t blocks = 0;
    std::size_t pos = 0;
    do {
      Bytes block(256, 0);
      const std::size_t used = std::min<std::size_t>(255, m.text.size() - pos);
      block[0] = static_cast<std::uint8_t>(used);
      for (std::size_t i = 0; i < used; ++i) block[1 + i] = static_cast<std::uint8_t>(m.text[pos + i]);
      pos += used;
      txt_.insert(txt_.end(), block.begin(), block.end());
      ++blocks;
    } while (pos < m.text.size());

    Bytes h(187, 0);
    PutWord(h, 0, m.number);
    PutWord(h, 2, m.repliesTo);
    PutWord(h, 4, m.nextReply);
    PutWord(h, 8, static_cast<std::uint16_t>(firstBlock));
    PutWord(h, 10, static_cast<std::uint16_t>(blocks + m.extraBlocks));
    PutWord(h, 12, m.destNet);
    PutWord(h, 14, m.destNode);
    PutWord(h, 16, m.origNet);
    PutWord(h, 18, m.origNode);
    h[20] = m.destZone;
    h[21] = m.origZone;
    PutWord(h, 22, m.cost);
    h[24] = m.msgFlags;
    h[25] = m.netFlags;
    h[26] = m.board;
    Text(h, 27, 6, m.time);
    Text(h, 33, 9, m.date);
    Text(h, 42, 36, m.to);
    Text(h, 78, 36, m.from);
    Text(h, 114, 73, m.subject);
    hdr_.insert(hdr_.end(), h.begin(), h.end());

    Bytes idx(3, 0);
    PutWord(idx, 0, m.indexNumber != 0 ? m.indexNumber : m.number);
    idx[2] = m.board;
    idx_.insert(idx_.end(), idx.begin(), idx.end());

    Bytes to(36, 0);
    Text(to, 0, 36, m.toEntry.empty() ? m.to : m.toEntry);
    toidx_.insert(toidx_.end(), to.begin(), to.end());

    if (m.number > high()) PutWord(info_, 2, m.number);
    if ((m.msgFlags & 1) == 0 && (m.indexNumber != 0xFFFF)) {
      PutWord(info_, 4, static_cast<std::uint16_t>(total() + 1));
      PutWord(info_, 4 + 2 * m.board, static_cast<std::uint16_t>(WordAt(info_, 4 + 2 * m.board) + 1));
    }
    return record;
  }

  std::uint16_t high() const { return WordAt(info_, 2); }
  std::uint16_t total() const { return WordAt(info_, 4); }
  Bytes& info() { return info_; }
  Bytes& headers() { return hdr_; }
  Bytes& index() { return idx_; }
  Bytes& toIndex() { return toidx_; }
  Bytes& text() { return txt_; }

  void Write() const {
    std::filesystem::create_directories(kDir);
    WriteBytes(Path("MSGINFO.BBS"), info_);
    WriteBytes(Path("MSGHDR.BBS"), hdr_);
    WriteBytes(Path("MSGIDX.BBS"), idx_);
    WriteBytes(Path("MSGTOIDX.BBS"), toidx_);
    WriteBytes(Path("MSGTXT.BBS"), txt_);
  }

  static std::filesystem::path Path(std::string_view name) { return std::filesystem::path(kDir) / name; }

 private:
  Bytes info_;
  Bytes hdr_, idx_, toidx_, txt_;
};

// The file as the base left it, found in any letter case.
inline Bytes ReadBaseFile(std::string_view upperName) {
  const std::filesystem::path path = FileInAnyCase(kDir, upperName);
  return path.empty() ? Bytes{} : ReadBytes(path);
}

inline bool BaseFileExists(std::string_view upperName) {
  return std::filesystem::exists(kDir) && !FileInAnyCase(kDir, upperName).empty();
}

// Tests of the Hudson base: a temp dir per test and a base object bound to a
// board of the fixture directory the way the factory binds it (upper-cased).
class HudsonTest : public TempDirTest {
 protected:
  static std::string AreaText(int board) {
    std::string text = std::to_string(board);
    while (text.size() < 3) text.insert(text.begin(), '0');
    return text + "MSGBASE\\";
  }
  std::unique_ptr<msgbase::HudsonMsgBase> Bound(int board) {
    auto base = std::make_unique<msgbase::HudsonMsgBase>();
    base->BindArea(AreaText(board));
    return base;
  }
  std::unique_ptr<msgbase::HudsonMsgBase> Opened(int board) {
    auto base = Bound(board);
    const msgbase::ErrorCode opened = base->OpenArea();
    EXPECT_EQ(opened, 0);
    return base;
  }
};

// The host path of a base file, whatever its letter case.
inline std::filesystem::path BaseFilePath(std::string_view upperName) { return FileInAnyCase(kDir, upperName); }

// Another process's classic fcntl write lock on one byte, as other Hudson
// software on Linux takes it.
using ClassicLockHolder = tv::testing::LockHolder;
using tv::testing::ClassicLockRefused;

}  // namespace tv::testing::hudson_fixture
