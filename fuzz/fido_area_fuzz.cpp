// Fuzz target: a Fido area made of fuzzed files goes through what the fax
// run and tarvelin-msg do with it: scan, load each header, read each text,
// check the area, delete every other message, save one, scan again.
//
// Input: a sequence of files, each one
//   1 byte          index into kNames (modulo its size)
//   4 bytes         length, little-endian (cut to what is left and to kMaxFileBytes)
//   length bytes    the file's contents
// A later file of the same name replaces an earlier one. The files go to
// "area" in a fresh scratch directory, removed at the end; the names are
// fixed, so nothing is written anywhere else.
//
// Beyond "no crash", the run traps when a scan visits a number twice or goes
// backwards, when a message that reads as unsound is deleted, when the check
// finds nothing in an area with an unsound message, and when a saved message
// does not read back.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "msgbase/fido/fido_msg_base.h"
#include "fuzz_input.h"

namespace {

namespace fs = std::filesystem;
using tv::msgbase::FidoMsgBase;

constexpr std::array<std::string_view, 12> kNames = {
    "1.msg", "2.MSG", "3.msg", "$1F.MSG", "0002.msg", "7.msg", "NOTES.MSG", "LastRead", "3fa9c01b",
    "65535.msg", "-2.msg", "70000.msg"};
constexpr std::string_view kAreaDir = "area";
constexpr std::size_t kMaxFileBytes = 16384;
constexpr std::size_t kMaxInputBytes = 65536;
constexpr int kMaxScanSteps = 64;      // more than the names there are
constexpr int kMaxLinesPerText = 20000;  // more than 16384 bytes can hold

void Require(bool holds) {
  if (!holds) __builtin_trap();
}

void WriteFiles(const std::uint8_t* data, std::size_t size) {
  fs::create_directory(kAreaDir);
  std::size_t at = 0;
  while (at + 5 <= size) {
    const std::string_view name = kNames[data[at] % kNames.size()];
    const std::size_t stored = static_cast<std::size_t>(data[at + 1]) | static_cast<std::size_t>(data[at + 2]) << 8 |
                               static_cast<std::size_t>(data[at + 3]) << 16 | static_cast<std::size_t>(data[at + 4]) << 24;
    at += 5;
    const std::size_t length = std::min<std::size_t>({stored, size - at, kMaxFileBytes});
    tv::fuzz::WriteFile(fs::path(kAreaDir) / name, std::string_view(reinterpret_cast<const char*>(data + at), length));
    at += length;
  }
}

void ReadText(FidoMsgBase& base) {
  base.BeginTextRead();
  for (int lines = 0; lines < kMaxLinesPerText && !base.AtTextEnd(); ++lines) base.NextTextLine(78);
  Require(base.AtTextEnd());
}

// Loads and reads every message; true when one of them is unsound.
bool ReadEveryMessage(FidoMsgBase& base) {
  bool unsound = false;
  std::int32_t last = 0;
  int steps = 0;
  for (base.ScanFrom(1); base.ScanFound(); base.ScanNext()) {
    Require(++steps <= kMaxScanSteps);
    Require(base.MessageNumber() > last);
    last = base.MessageNumber();
    base.LoadHeader();
    base.SenderName(), base.RecipientName(), base.SubjectText(), base.DateText(), base.TimeText();
    tv::msgbase::NetAddress address;
    base.GetOrigAddress(address);
    base.GetDestAddress(address);
    base.HasPrivate(), base.HasReceived(), base.HasDeleted();
    ReadText(base);
    unsound = unsound || base.LastReadError() != 0;
  }
  return unsound;
}

void DeleteEveryOtherMessage(FidoMsgBase& base) {
  bool take = true;
  int steps = 0;
  for (base.ScanFrom(1); base.ScanFound(); base.ScanNext(), take = !take) {
    Require(++steps <= kMaxScanSteps);
    if (!take) continue;
    base.LoadHeader();
    const bool sound = base.LastReadError() == 0;
    const tv::msgbase::ErrorCode deleted = base.DeleteMessage();
    Require(sound || deleted != 0);
  }
}

void SaveOneAndReadItBack(FidoMsgBase& base) {
  base.BeginNewMessage();
  base.PutSenderName("Fuzz Caller");
  base.PutRecipientName("Fax Desk");
  base.PutSubject("555-0100/Fuzz");
  base.PutDateText("12-20-26");
  base.PutTimeText("10:00");
  base.PutDestAddress({2, 250, 14, 3});
  base.PutOrigAddress({2, 250, 1, 7});
  base.AddLine("A letter.");
  if (base.SaveMessage() != 0) return;
  const std::int32_t number = base.MessageNumber();
  base.ScanFrom(number);
  Require(base.MessageNumber() == number);
  base.LoadHeader();
  Require(base.LastReadError() == 0 && base.SenderName() == "Fuzz Caller");
  ReadText(base);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInputBytes) return 0;
  const tv::fuzz::ScratchDir scratch;
  WriteFiles(data, size);
  {
    FidoMsgBase base;
    base.BindArea(kAreaDir);
    if (base.OpenArea() != 0) return 0;
    const bool unsound = ReadEveryMessage(base);
    const bool reported = !base.CheckArea().empty();
    Require(!unsound || reported);
    DeleteEveryOtherMessage(base);
    SaveOneAndReadItBack(base);
    ReadEveryMessage(base);
    base.CheckArea();
    base.CloseArea();
  }
  return 0;
}
