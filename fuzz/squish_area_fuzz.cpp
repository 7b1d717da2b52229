// Fuzz target: a Squish area from arbitrary bytes, driven through the fax
// run's protocol and the writing side.
//
// Input: the data file, the index file and the last-read file, each as a
// little-endian 32-bit length followed by that many bytes (a length beyond
// the input takes what is left; a missing file is empty). The files go into
// a fresh directory under the system's temporary directory, which is
// removed again; the area object only ever names files there.
//
// Run: open, scan with every header question and the whole text, the area
// check, delete every other message, save one new message, scan again and
// check again. A scan that stands on one message twice or does not end
// within the records of the index, and a text with more lines than bytes,
// abort the run as a finding.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "msgbase/squish/squish_msg_base.h"
#include "platform/dos_clock.h"

namespace {

using tv::msgbase::SquishMsgBase;

constexpr std::size_t kMaxInput = 1 << 16;

using tv::fuzz::WriteFile;

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "squish_area: %s\n", what);
  std::abort();
}

// Reads every header field and the whole text of the current message.
void ReadMessage(SquishMsgBase& base, std::size_t dataSize) {
  base.LoadHeader();
  base.SenderName();
  base.RecipientName();
  base.SubjectText();
  base.DateText();
  base.TimeText();
  tv::msgbase::NetAddress address;
  base.GetOrigAddress(address);
  base.GetDestAddress(address);
  base.HasPrivate();
  base.HasExportPending();
  base.BeginTextRead();
  std::size_t lines = 0;
  while (!base.AtTextEnd()) {
    base.NextTextLine(78);
    if (++lines > dataSize + 2) Finding("a text gives more lines than the data file has bytes");
  }
  base.LastReadError();
}

// The fax run's loop; `deleteEvery` 2 deletes every other message, 0 none.
void Scan(SquishMsgBase& base, std::size_t records, std::size_t dataSize, int deleteEvery) {
  std::set<std::int32_t> visited;
  std::size_t steps = 0;
  for (base.ScanFrom(1); base.ScanFound(); base.ScanNext()) {
    if (++steps > records + 1) Finding("a scan does not end within the records of the index");
    if (!visited.insert(base.MessageNumber()).second) Finding("a scan stands on one message twice");
    ReadMessage(base, dataSize);
    if (deleteEvery != 0 && steps % static_cast<std::size_t>(deleteEvery) == 1 && base.LastReadError() == 0)
      base.DeleteMessage();
  }
}

void SaveOne(SquishMsgBase& base) {
  base.BeginNewMessage();
  base.PutSenderName("Fuzz Caller");
  base.PutRecipientName("Aunt May");
  base.PutSubject("555-1212 / Fuzz");
  base.PutDateText("12-19-26");
  base.PutTimeText("06:05");
  base.AddLine("Hello");
  base.AddLine("A new message");
  base.SaveMessage();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  tv::platform::SetDelayForTesting([](unsigned) {});
  tv::msgbase::squish::Settings() = tv::msgbase::squish::SizeSettings{};
  tv::fuzz::LengthPrefixedFiles input(data, size);
  const std::vector<std::uint8_t> dataFile = input.Next().value_or(std::vector<std::uint8_t>{});
  const std::vector<std::uint8_t> indexFile = input.Next().value_or(std::vector<std::uint8_t>{});
  const std::vector<std::uint8_t> lastRead = input.Rest();

  const tv::fuzz::ScratchDir scratch;
  WriteFile("area.sqd", dataFile);
  WriteFile("area.sqi", indexFile);
  if (!lastRead.empty()) WriteFile("area.sql", lastRead);
  const std::size_t records = indexFile.size() / 12;
  {
    SquishMsgBase base;
    base.BindArea("area");
    if (base.OpenArea() == 0) {
      base.MessageCount();
      base.HighestNumber();
      base.ReadLastRead(1);
      Scan(base, records, dataFile.size(), 0);
      base.CheckArea();
      Scan(base, records, dataFile.size(), 2);
      SaveOne(base);
      Scan(base, records + 1, dataFile.size() + 34000, 0);
      base.CheckArea();
    }
    base.CloseArea();
  }
  return 0;
}
