// Fuzz target for the JAM message base: the input is split into the header,
// text and index files of an area in a fresh temporary directory, which is
// the current directory while the area is used (a long new text spills to a
// temporary file there). The area is opened, scanned with every header
// loaded and every text read, checked, every other message deleted, one
// message saved and the area scanned again; then the directory is removed.
//
// Input: for each of the three files (.jhr, .jdt, .jdx) a little-endian
// 32-bit length and that many bytes; a length beyond the input takes what
// is left, a missing length gives an empty file.
//
// Besides the sanitizers, the target traps when a scan visits a number
// twice or goes backwards, when a message whose deletion succeeded is found
// again, or when the old bytes of the files changed anywhere but in the
// header info, the attributes of the deleted messages' headers and their
// index records' checksums.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "msgbase/jam/jam_msg_base.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using tv::msgbase::JamMsgBase;

constexpr std::size_t kFileCap = 1 << 16;
constexpr int kMessageCap = 200;
constexpr int kLineCap = 2000;
constexpr const char* kArea = "AREA";
constexpr const char* kExtensions[] = {".jhr", ".jdt", ".jdx"};

std::uint32_t Dword(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) |
         static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::vector<Bytes> SplitInput(const std::uint8_t* data, std::size_t size) {
  std::vector<Bytes> files(3);
  tv::fuzz::LengthPrefixedFiles input(data, size);
  for (Bytes& file : files) {
    std::optional<Bytes> next = input.Next(kFileCap);
    if (!next) break;
    file = std::move(*next);
  }
  return files;
}

using tv::fuzz::ReadFile;
using tv::fuzz::WriteFile;

void Require(bool holds) {
  if (!holds) __builtin_trap();
}

// The numbers a scan visits, each header loaded and its text read; every
// other one deleted when `deleteEveryOther`, the deleted ones in `deleted`.
std::vector<std::int32_t> Scan(JamMsgBase& base, bool deleteEveryOther, std::set<std::int32_t>& deleted) {
  std::vector<std::int32_t> numbers;
  for (base.ScanFrom(1); base.ScanFound() && numbers.size() < kMessageCap; base.ScanNext()) {
    const std::int32_t number = base.CurrentPosition();
    Require(numbers.empty() || number > numbers.back());
    numbers.push_back(number);
    base.LoadHeader();
    base.SenderName();
    base.SubjectText();
    base.BeginTextRead();
    for (int lines = 0; !base.AtTextEnd() && lines < kLineCap; ++lines) base.NextTextLine(78);
    base.LastReadError();
    if (deleteEveryOther && numbers.size() % 2 == 1 && base.DeleteMessage() == 0) deleted.insert(number);
  }
  return numbers;
}

void SaveOne(JamMsgBase& base) {
  base.BeginNewMessage();
  base.PutSenderName("Fuzz Sender");
  base.PutRecipientName("Fax Person");
  base.PutSubject("5551234/Fuzz");
  base.AddControlLine("\x01MSGID: 1:2/3 12345678");
  base.AddText(std::string(4500, 'f'));
  base.SaveMessage();
}

// Old bytes of a file may change only at the offsets allowed; the file may
// grow.
void RequireKept(const Bytes& before, const Bytes& after, const std::set<std::size_t>& mayChange) {
  Require(after.size() >= before.size());
  for (std::size_t i = 0; i < before.size(); ++i) Require(before[i] == after[i] || mayChange.count(i) != 0);
}

void RequireOnlyDeletionsWritten(const std::vector<Bytes>& before, const std::vector<Bytes>& after,
                                 std::uint32_t base, const std::set<std::int32_t>& deleted) {
  std::set<std::size_t> header, index;
  for (std::size_t i = 0; i < 1024; ++i) header.insert(i);
  for (std::int32_t number : deleted) {
    const std::size_t record = static_cast<std::uint32_t>(number) - base;
    Require(record * 8 + 8 <= before[2].size());
    for (std::size_t i = 0; i < 4; ++i) index.insert(record * 8 + i);
    const std::size_t at = Dword(before[2], record * 8 + 4);
    Require(at >= 1024 && at + 76 <= before[0].size());  // a deletion wrote into a JAM header of that number
    Require(before[0][at] == 'J' && before[0][at + 1] == 'A' && before[0][at + 2] == 'M' && before[0][at + 3] == 0);
    Require(Dword(before[0], at + 48) == static_cast<std::uint32_t>(number));
    const std::size_t attributes = at + 52;
    for (std::size_t i = 0; i < 4; ++i) header.insert(attributes + i);
  }
  RequireKept(before[0], after[0], header);
  RequireKept(before[1], after[1], {});
  RequireKept(before[2], after[2], index);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<Bytes> files = SplitInput(data, size);
  const tv::fuzz::ScratchDir scratch;
  for (std::size_t i = 0; i < files.size(); ++i) WriteFile(std::string(kArea) + kExtensions[i], files[i]);
  {
    JamMsgBase base;
    base.BindArea(kArea);
    base.CheckArea();
    if (base.OpenArea() == 0) {
      std::vector<Bytes> opened;
      for (const char* extension : kExtensions) opened.push_back(ReadFile(std::string(kArea) + extension));
      const std::uint32_t baseNumber = opened[0].size() >= 24 ? Dword(opened[0], 20) : 0;
      std::set<std::int32_t> deleted;
      Scan(base, true, deleted);
      std::vector<Bytes> afterDeletion;
      for (const char* extension : kExtensions) afterDeletion.push_back(ReadFile(std::string(kArea) + extension));
      RequireOnlyDeletionsWritten(opened, afterDeletion, baseNumber, deleted);
      SaveOne(base);
      base.CheckArea();
      std::set<std::int32_t> none;
      for (std::int32_t number : Scan(base, false, none)) Require(deleted.count(number) == 0);
      base.CloseArea();
    }
  }
  return 0;
}
