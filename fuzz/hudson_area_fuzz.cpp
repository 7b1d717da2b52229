// Fuzz target of the Hudson base: the input is split into the five base
// files, each as a 32-bit little-endian length followed by that many bytes
// (MSGINFO.BBS, MSGHDR.BBS, MSGIDX.BBS, MSGTOIDX.BBS, MSGTXT.BBS; a length
// beyond the input takes what is left). The files go into a fresh scratch
// directory; the area (board 1) is opened, scanned, every header loaded and
// every text read, checked, every other message deleted, one message saved,
// and the area scanned again. The run aborts when a scan visits a number
// twice or does not rise, when a record that was unsound to begin with was
// written, or when a base that was sound to begin with is not sound at the
// end.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/hudson/hudson_msg_base.h"
#include "fuzz_input.h"

namespace {

namespace hudson = tv::msgbase::hudson;

constexpr std::size_t kMaxInput = 256 * 1024;
constexpr int kMaxMessages = 2000;
constexpr int kMaxLines = 20000;
constexpr std::array<std::string_view, 5> kFiles = {"MSGINFO.BBS", "MSGHDR.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS",
                                                     "MSGTXT.BBS"};

void WriteFiles(const std::uint8_t* data, std::size_t size) {
  tv::fuzz::LengthPrefixedFiles input(data, size);
  for (std::string_view name : kFiles) tv::fuzz::WriteFile(std::string(name), input.Next().value_or(std::vector<std::uint8_t>{}));
}

using tv::fuzz::ReadFile;

// The three records of one header record index, as bytes.
using RecordBytes = std::array<std::vector<std::uint8_t>, 3>;

struct RecordFiles {
  std::vector<std::uint8_t> header, index, to;
  std::uint32_t textBlocks = 0;

  RecordFiles()
      : header(ReadFile("MSGHDR.BBS")),
        index(ReadFile("MSGIDX.BBS")),
        to(ReadFile("MSGTOIDX.BBS")),
        textBlocks(static_cast<std::uint32_t>(ReadFile("MSGTXT.BBS").size() / hudson::kTextBlockSize)) {}

  std::size_t Records() const {
    return std::min({header.size() / hudson::kHeaderSize, index.size() / hudson::kIndexEntrySize,
                     to.size() / hudson::kToEntrySize});
  }

  static std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t size) {
    if (bytes.size() < at + size) return {};
    return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
  }

  RecordBytes At(std::size_t r) const {
    return {Slice(header, r * hudson::kHeaderSize, hudson::kHeaderSize),
            Slice(index, r * hudson::kIndexEntrySize, hudson::kIndexEntrySize),
            Slice(to, r * hudson::kToEntrySize, hudson::kToEntrySize)};
  }

  bool Unsound(std::size_t r) const {
    const auto h = hudson::DecodeHeaderAt(header, r);
    const auto e = hudson::DecodeIndexEntryAt(index, r);
    return hudson::ClassifyRecord(h, e, textBlocks) == hudson::RecordState::Unsound;
  }
};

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
  const tv::fuzz::ScratchDir scratch;
  WriteFiles(data, size);
  const RecordFiles before;
  std::vector<std::pair<std::size_t, RecordBytes>> unsound;
  for (std::size_t r = 0; r < before.Records(); ++r)
    if (before.Unsound(r)) unsound.emplace_back(r, before.At(r));
  {
    tv::msgbase::HudsonMsgBase base;
    base.BindArea("001");  // the base files in the current directory
    const bool soundBefore = base.CheckArea().empty();
    if (base.OpenArea() == 0) Exercise(base);
    base.CloseArea();
    if (soundBefore && !base.CheckArea().empty()) std::abort();
  }
  const RecordFiles after;
  for (const auto& [record, bytes] : unsound)
    if (after.At(record) != bytes) std::abort();
  return 0;
}
