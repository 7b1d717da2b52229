// Fuzz target of the Hudson base: the input is split into the five base
// files, each as a 32-bit little-endian length followed by that many bytes
// (MSGINFO.BBS, MSGHDR.BBS, MSGIDX.BBS, MSGTOIDX.BBS, MSGTXT.BBS; a length
// beyond the input takes what is left). The files go into a fresh temporary
// directory; the area (board 1) is opened, scanned, every header loaded and
// every text read, checked, every other message deleted, one message saved,
// and the area scanned again. A scan that visits a number twice or does not
// rise aborts the run. The directory is removed at the end.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/hudson/hudson_msg_base.h"

namespace {

constexpr std::size_t kMaxInput = 256 * 1024;
constexpr int kMaxMessages = 2000;
constexpr int kMaxLines = 20000;
constexpr std::array<std::string_view, 5> kFiles = {"MSGINFO.BBS", "MSGHDR.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS",
                                                     "MSGTXT.BBS"};

void WriteFiles(const std::filesystem::path& dir, const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  for (std::string_view name : kFiles) {
    std::uint32_t length = 0;
    for (int i = 0; i < 4 && at < size; ++i, ++at) length |= static_cast<std::uint32_t>(data[at]) << (8 * i);
    const std::size_t take = std::min<std::size_t>(length, size - at);
    std::ofstream(dir / std::string(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(take));
    at += take;
  }
}

// A memory file system when there is one: saves sync their files, which on
// a disk would bound the runs per second.
std::filesystem::path TempRoot() {
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// The header record indexes of the board's messages in scan order.
std::vector<std::int32_t> Scan(tv::msgbase::HudsonMsgBase& base) {
  std::vector<std::int32_t> records;
  std::set<std::int32_t> numbers;
  std::int32_t last = 0;
  for (base.ScanFrom(1); base.ScanFound() && records.size() < kMaxMessages; base.ScanNext()) {
    base.LoadHeader();
    const std::int32_t number = base.MessageNumber();
    if (base.LastReadError() == 0 && (!numbers.insert(number).second || number <= last)) std::abort();
    if (base.LastReadError() == 0) last = number;
    records.push_back(base.CurrentPosition());
  }
  return records;
}

void ReadAll(tv::msgbase::HudsonMsgBase& base, const std::vector<std::int32_t>& records) {
  for (std::int32_t record : records) {
    base.GoToPosition(record);
    base.LoadHeader();
    (void)base.SenderName();
    (void)base.SubjectText();
    base.BeginTextRead();
    for (int lines = 0; lines < kMaxLines && !base.AtTextEnd(); ++lines) (void)base.NextTextLine(79);
    (void)base.LastReadError();
  }
}

void Exercise(tv::msgbase::HudsonMsgBase& base) {
  const std::vector<std::int32_t> records = Scan(base);
  ReadAll(base, records);
  (void)base.CheckArea();
  for (std::size_t i = 0; i < records.size(); i += 2) {
    base.GoToPosition(records[i]);
    base.LoadHeader();
    (void)base.DeleteMessage();
  }
  base.BeginNewMessage();
  base.PutSenderName("Fuzz Caller");
  base.PutRecipientName("Fax Person");
  base.PutSubject("5551234/Fuzz");
  base.AddLine("A new message.");
  (void)base.SaveMessage();
  ReadAll(base, Scan(base));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  std::string pattern = (TempRoot() / "hudson_fuzz_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 0;
  const std::filesystem::path dir(pattern);
  WriteFiles(dir, data, size);
  {
    tv::msgbase::HudsonMsgBase base;
    base.BindArea("001" + dir.string() + "\\");
    (void)base.CheckArea();
    if (base.OpenArea() == 0) Exercise(base);
    base.CloseArea();
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
