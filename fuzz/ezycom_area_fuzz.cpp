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

std::vector<std::uint8_t> ReadAll(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFiles(const std::uint8_t* data, std::size_t size) {
  fs::create_directories("base/AREA1");
  std::size_t at = 0;
  for (const char* name : kFiles) {
    if (size - at < 4) return;
    std::size_t length = data[at] | data[at + 1] << 8 | data[at + 2] << 16 | std::size_t{data[at + 3]} << 24;
    at += 4;
    length = std::min({length, size - at, kMaxFileBytes});
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(length));
    at += length;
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
    std::vector<std::uint8_t> expected = ReadAll(kFiles[0]);
    if (base.DeleteMessage() != 0) {
      Require(ReadAll(kFiles[0]) == expected);
      continue;
    }
    const std::size_t attr = static_cast<std::size_t>(numbers[i] - 1) * kHeaderRecord + kMsgAttr;
    Require(attr < expected.size());
    expected[attr] |= kDeleted;
    Require(ReadAll(kFiles[0]) == expected);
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
  std::error_code error;
  const fs::path previous = fs::current_path(error);
  char pattern[] = "/tmp/ezycom_fuzz_XXXXXX";
  if (error || mkdtemp(pattern) == nullptr) return 0;
  const fs::path dir(pattern);
  fs::current_path(dir, error);
  if (!error) {
    WriteFiles(data, size);
    Exercise();
    fs::current_path(previous, error);
  }
  fs::remove_all(dir, error);
  return 0;
}
