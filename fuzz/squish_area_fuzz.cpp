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

#include "msgbase/squish/squish_msg_base.h"
#include "platform/dos_clock.h"

namespace {

using tv::msgbase::SquishMsgBase;

constexpr std::size_t kMaxInput = 1 << 16;

struct Input {
  const std::uint8_t* data;
  std::size_t size;

  std::vector<std::uint8_t> TakeFile() {
    if (size < 4) {
      size = 0;
      return {};
    }
    const std::uint32_t length = data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    data += 4;
    size -= 4;
    const std::size_t taken = std::min<std::size_t>(length, size);
    std::vector<std::uint8_t> bytes(data, data + taken);
    data += taken;
    size -= taken;
    return bytes;
  }
};

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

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
  Input input{data, size};
  const std::vector<std::uint8_t> dataFile = input.TakeFile();
  const std::vector<std::uint8_t> indexFile = input.TakeFile();
  const std::vector<std::uint8_t> lastRead(input.data, input.data + input.size);

  std::string pattern = (std::filesystem::temp_directory_path() / "squish_fuzz_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 0;
  const std::filesystem::path dir(pattern);
  WriteFile(dir / "area.sqd", dataFile);
  WriteFile(dir / "area.sqi", indexFile);
  if (!lastRead.empty()) WriteFile(dir / "area.sql", lastRead);
  const std::size_t records = indexFile.size() / 12;
  {
    SquishMsgBase base;
    base.BindArea((dir / "area").string());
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
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
