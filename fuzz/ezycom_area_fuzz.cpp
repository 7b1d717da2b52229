// Fuzzes an Ezycom area (area 12 of a base) built from the input: the
// header file, the text file, the name index, the export map and the count
// table, in this order, each given as a little-endian 32-bit length and
// that many bytes (a length beyond the input takes what is left; a file
// whose length is missing is not created). The area is opened, scanned,
// every header loaded and every text read, checked, every other message
// deleted, one message saved and the area scanned again, all in a fresh
// directory that is removed afterwards.
//
// It stops (trap) when the scan visits a message twice or out of order, when
// a deletion changed more of the header file than its own deleted bit, or
// when a deleted or saved message does not read back as such.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_input.h"
#include "msgbase/ezycom/ezycom_msg_base.h"

namespace {

namespace fs = std::filesystem;
using tv::msgbase::EzycomMsgBase;

constexpr std::size_t kMaxFileBytes = 256 * 1024;  // per file, and bounds the work per input
constexpr std::size_t kHeaderRecord = 186;
constexpr std::size_t kMsgAttr = 30;
constexpr std::uint8_t kDeleted = 0x01;
constexpr const char* kAreaText = "0012base\\";
const std::array<const char*, 5> kFiles = {"base/AREA1/MSGH012.BBS", "base/AREA1/MSGT012.BBS", "base/MSGFAST.BBS",
                                           "base/MSGEXPRT.BBS", "base/MSGCOUNT.BBS"};

void Require(bool holds) {
  if (!holds) __builtin_trap();
}

void WriteFiles(const std::uint8_t* data, std::size_t size) {
  fs::create_directories("base/AREA1");
  tv::fuzz::LengthPrefixedFiles input(data, size);
  for (const char* name : kFiles) {
    std::optional<std::vector<std::uint8_t>> file = input.Next(kMaxFileBytes);
    if (!file) return;
    tv::fuzz::WriteFile(name, *file);
  }
}

// Loads every header and reads every text; the numbers visited.
std::vector<std::int32_t> ScanAndRead(EzycomMsgBase& base) {
  std::vector<std::int32_t> visited;
  for (base.ScanFrom(1); base.ScanFound(); base.ScanNext()) {
    Require(visited.empty() || base.MessageNumber() > visited.back());
    Require(visited.size() <= kMaxFileBytes / kHeaderRecord);
    visited.push_back(base.MessageNumber());
    base.LoadHeader();
    base.BeginTextRead();
    while (!base.AtTextEnd()) base.NextTextLine(78);
    base.LastReadError();
  }
  return visited;
}

// Deletes every other message: a deletion that fails leaves the header file
// as it was, one that succeeds changes the message's attribute byte only.
void DeleteEveryOther(EzycomMsgBase& base, const std::vector<std::int32_t>& numbers) {
  for (std::size_t i = 0; i < numbers.size(); i += 2) {
    base.GoToPosition(numbers[i]);
    base.LoadHeader();
    std::vector<std::uint8_t> expected = tv::fuzz::ReadFile(kFiles[0]);
    if (base.DeleteMessage() != 0) {
      Require(tv::fuzz::ReadFile(kFiles[0]) == expected);
      continue;
    }
    const std::size_t attr = static_cast<std::size_t>(numbers[i] - 1) * kHeaderRecord + kMsgAttr;
    Require(attr < expected.size());
    expected[attr] |= kDeleted;
    Require(tv::fuzz::ReadFile(kFiles[0]) == expected);
    base.LoadHeader();
    Require(base.HasDeleted());
  }
}

void SaveOne(EzycomMsgBase& base) {
  base.PutMailKind(tv::msgbase::MailKind::Echo);
  base.BeginNewMessage();
  base.PutRecipientName("Aunt May");
  base.PutSenderName("Joe Caller");
  base.PutSubject("555-1212 / Hello");
  base.PutDateText("12-20-26");
  base.PutTimeText("05:06");
  base.FlagExportPending(true);
  base.AddLine("Hello there");
  if (base.SaveMessage() != 0) return;
  const std::int32_t number = base.MessageNumber();
  base.ScanFrom(number);
  Require(base.ScanFound() && base.MessageNumber() == number);
  base.LoadHeader();
  Require(base.LastReadError() == 0 && base.SubjectText() == "555-1212 / Hello");
  base.BeginTextRead();
  Require(base.NextTextLine(78) == "Hello there" && base.LastReadError() == 0);
}

void Exercise() {
  EzycomMsgBase checked;
  checked.BindArea(kAreaText);
  checked.CheckArea();

  EzycomMsgBase base;
  base.BindArea(kAreaText);
  if (base.OpenArea() != 0) return;
  const std::vector<std::int32_t> numbers = ScanAndRead(base);
  base.CheckArea();
  DeleteEveryOther(base, numbers);
  SaveOne(base);
  ScanAndRead(base);
  base.CloseArea();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tv::fuzz::ScratchDir scratch;
  WriteFiles(data, size);
  Exercise();
  return 0;
}
