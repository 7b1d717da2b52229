// The area check: reads the five base files of the bound directory through
// handles of its own (read-only, deny none), writes nothing, and reports
// what does not hold, with the file and byte offset: missing files, record
// counts that disagree, headers whose board or text range is impossible,
// index and addressee entries that disagree with their headers, a number
// given twice on one board, and
// counters of MSGINFO.BBS that disagree with the headers.
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "msgbase/hudson/hudson_msg_base.h"

namespace tv::msgbase {

using namespace hudson;
using platform::kReadOnlyDenyNone;

namespace {

// Records read at a time, which bounds the memory in use: 600 headers are read as 250, 250 and
// 100.
constexpr std::uint32_t kCheckChunk = 250;

struct CheckedFile {
  std::string_view name;
  std::size_t recordSize;
  RecordFile file;
  std::int64_t size = 0;
};

// Serves one run. OpenAll measures the files, CheckSizes also decodes the counters into `info_`,
// CheckRecords builds the true counts in `counted_`, and CheckCounters compares the two, so the
// order in Run matters. Findings pile up in `report_`, and a finding does not stop the later
// checks unless a file failed to open.
class HudsonChecker {
 public:
  explicit HudsonChecker(std::string basePath) : basePath_(std::move(basePath)) {}

  AreaReport Run() {
    if (!OpenAll()) return report_;
    CheckSizes();
    CheckRecords();
    CheckCounters();
    return report_;
  }

 private:
  // Used as an index into `files_`, so both must list the files in the same order.
  enum Which { kInfo, kHeader, kIndex, kTo, kText };

  void Report(Which which, std::uint64_t offset, std::string what) {
    report_.push_back({std::string(files_[which].name), offset, std::move(what)});
  }

  // Goes on after a failure so that one run names every file that cannot be opened. The sizes
  // taken here serve the whole run; records appended later are not looked at.
  bool OpenAll() {
    bool all = true;
    for (CheckedFile& f : files_) {
      if (!BindFileName(f.file, basePath_ + std::string(f.name)) ||
          !OpenExisting(f.file, static_cast<std::uint32_t>(f.recordSize), kReadOnlyDenyNone) ||
          f.file.handle.Size(f.size) != 0) {
        report_.push_back(CannotBeOpened(std::string(f.name), LastIoError()));
        all = false;
      }
    }
    return all;
  }

  // Whole records only, a partial one at the end being left out. The cap comes before the cast, so
  // a huge file cannot wrap to a small count.
  std::uint32_t Records(Which which) const {
    return static_cast<std::uint32_t>(std::min<std::int64_t>(
        files_[which].size / static_cast<std::int64_t>(files_[which].recordSize), UINT32_MAX));
  }

  void CheckSizes() {
    if (files_[kInfo].size != static_cast<std::int64_t>(kInfoSize))
      Report(kInfo, 0,
             "holds " + std::to_string(files_[kInfo].size) + " bytes, not one record of " + std::to_string(kInfoSize));
    for (Which which : {kHeader, kIndex, kTo, kText}) {
      // The end of the last whole record, which is where the partial one begins and so the offset
      // to report.
      const std::uint64_t whole = static_cast<std::uint64_t>(Records(which)) * files_[which].recordSize;
      if (static_cast<std::uint64_t>(files_[which].size) != whole) Report(which, whole, "ends in a partial record");
    }
    for (Which which : {kIndex, kTo}) {
      // The offset is where the pairing ends. With 7 headers, an index of 9 entries is reported at
      // entry 7, the first without a header, and an index of 5 at its own end.
      if (Records(which) != Records(kHeader))
        Report(which, static_cast<std::uint64_t>(std::min(Records(which), Records(kHeader))) * files_[which].recordSize,
               "holds " + std::to_string(Records(which)) + " records for " + std::to_string(Records(kHeader)) +
                   " headers");
    }
    // A file that is too long has been reported above, but its first record can still be compared.
    // One that is too short leaves `infoRead_` false, and CheckCounters then does nothing.
    if (files_[kInfo].size >= static_cast<std::int64_t>(kInfoSize)) {
      InfoImage image{};
      std::uint32_t got = 0;
      if (SeekRecord(files_[kInfo].file, 0) && ReadRecords(files_[kInfo].file, image.data(), 1, got) && got == 1)
        info_ = DecodeInfo(image);
      infoRead_ = got == 1;
    }
  }

  // The size of the returned bytes tells how many records were really read, so callers must count
  // from it and not from `count`. A failed read is reported and returns nothing.
  std::vector<std::uint8_t> Chunk(Which which, std::uint32_t first, std::uint32_t count) {
    RecordFile& file = files_[which].file;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * file.recordSize);
    std::uint32_t got = 0;
    if (!SeekRecord(file, first) || !ReadRecords(file, bytes.data(), count, got)) {
      Report(which, static_cast<std::uint64_t>(first) * file.recordSize, "cannot be read");
      got = 0;
    }
    bytes.resize(static_cast<std::size_t>(std::min(got, count)) * file.recordSize);
    return bytes;
  }

  // Every header is counted; those with both entries are compared with them.
  void CheckRecords() {
    const std::uint32_t records = Records(kHeader);
    for (std::uint32_t first = 0; first < records; first += kCheckChunk) {
      const std::uint32_t count = std::min(kCheckChunk, records - first);
      const std::vector<std::uint8_t> headers = Chunk(kHeader, first, count);
      const std::vector<std::uint8_t> entries = Chunk(kIndex, first, count);
      const std::vector<std::uint8_t> toEntries = Chunk(kTo, first, count);
      // An entry is compared only where both the index and the addressee file have one; the
      // shorter of the two sets the limit.
      const std::size_t paired = std::min(entries.size() / kIndexEntrySize, toEntries.size() / kToEntrySize);
      for (std::size_t i = 0; i < headers.size() / kHeaderSize; ++i) {
        const HudsonHeader h =
            DecodeHeaderAt(headers, i);
        // Comes before the skip below: a header without entries still belongs in the totals, and
        // leaving it out would raise false reports about the counters.
        Count(h);
        if (i >= paired) continue;
        const HudsonIndexEntry e = DecodeIndexEntryAt(entries, i);
        const std::string to =
            DecodeToEntryAt(toEntries, i);
        CheckRecord(first + static_cast<std::uint32_t>(i), h, e, to);
      }
    }
  }

  void CheckRecord(std::uint32_t r, const HudsonHeader& h, const HudsonIndexEntry& e, const std::string& to) {
    CheckHeader(r, h);
    CheckIndexEntry(r, h, e);
    // The addressee entry is checked only for deleted headers; for a live one its text is not
    // compared.
    if ((h.msgFlags & kMsgDeleted) != 0 && to != kDeletedMark)
      Report(kTo, static_cast<std::uint64_t>(r) * kToEntrySize,
             "entry " + std::to_string(r) + " is not \"* Deleted *\" for a header marked deleted");
  }

  void CheckHeader(std::uint32_t r, const HudsonHeader& h) {
    const std::uint64_t at = static_cast<std::uint64_t>(r) * kHeaderSize;
    const std::string which = "header " + std::to_string(r);
    if (!BoardInRange(h.board))
      Report(kHeader, at + header_offset::kBoard, which + ": board " + std::to_string(h.board) + " outside 1 to 200");
    if (!TextInside(h, Records(kText)))
      Report(kHeader, at + header_offset::kFirstBlock,
             which + ": text blocks " + std::to_string(h.firstBlock) + " to " +
                 std::to_string(h.firstBlock + h.blockCount) + " lie beyond the " + std::to_string(Records(kText)) +
                 " blocks of MSGTXT.BBS");
  }

  // The board is compared on its own, while the number tests form one chain, so an entry gets at
  // most one report about its number or deleted state.
  void CheckIndexEntry(std::uint32_t r, const HudsonHeader& h, const HudsonIndexEntry& e) {
    const std::uint64_t at = static_cast<std::uint64_t>(r) * kIndexEntrySize;
    const std::string which = "entry " + std::to_string(r);
    const bool deleted = (h.msgFlags & kMsgDeleted) != 0;
    if (e.board != h.board)
      Report(kIndex, at + index_offset::kBoard,
             which + ": board " + std::to_string(e.board) + ", its header's " + std::to_string(h.board));
    if (deleted && e.number != kDeletedNumber)
      Report(kIndex, at, which + " is live for a header marked deleted");
    else if (!deleted && e.number == kDeletedNumber)
      Report(kIndex, at, which + " is marked deleted, its header is not");
    else if (!deleted && e.number != h.msgNumber)
      Report(kIndex, at,
             which + ": number " + std::to_string(e.number) + ", its header's " + std::to_string(h.msgNumber));
    // Only entries live on both sides take part, and the board is in the key because two boards
    // may use the same number. If entries 3 and 9 both hold number 12 of board 5, entry 3 goes
    // into the set and entry 9 is reported.
    if (!deleted && e.number != kDeletedNumber && !liveNumbers_.insert({e.board, e.number}).second)
      Report(kIndex, at,
             which + " repeats number " + std::to_string(e.number) + " of board " + std::to_string(e.board));
  }

  void Count(const HudsonHeader& h) {
    if (CountsAsActive(h)) {
      ++counted_.messageTotal;
      // Relies on CountsAsActive refusing boards out of range: board 0 would index before the
      // start of the array.
      ++counted_.boardTotals[h.board - 1];
      lowestActive_ = std::min(lowestActive_, h.msgNumber);
    }
    // Headers that do not count as active raise the highest number too, unless they carry the
    // deleted number itself.
    if (h.msgNumber != kDeletedNumber) counted_.highNumber = std::max(counted_.highNumber, h.msgNumber);
  }

  void CheckCounters() {
    if (!infoRead_) return;
    // Only a lowNumber that is too high is wrong: with 10 as the lowest active number, 1 passes
    // and 11 is reported. Without active messages `lowestActive_` still has its starting value and
    // means nothing.
    if (counted_.messageTotal > 0 && info_.lowNumber > lowestActive_)
      Report(kInfo, info_offset::kLowNumber,
             "lowNumber " + std::to_string(info_.lowNumber) + " is above message number " +
                 std::to_string(lowestActive_));
    // The reverse of lowNumber: a highNumber above every header passes. The totals below must
    // match exactly.
    if (info_.highNumber < counted_.highNumber)
      Report(kInfo, info_offset::kHighNumber,
             "highNumber " + std::to_string(info_.highNumber) + " is below message number " +
                 std::to_string(counted_.highNumber));
    if (info_.messageTotal != counted_.messageTotal)
      Report(kInfo, info_offset::kMessageTotal,
             "messageTotal " + std::to_string(info_.messageTotal) + ", the headers hold " +
                 std::to_string(counted_.messageTotal) + " active messages");
    // Boards count from 1 and the totals from 0, two bytes each, so board 3 is reported 4 bytes
    // after the start of the totals.
    for (int b = kFirstBoard; b <= kLastBoard; ++b) {
      const std::uint16_t held = info_.boardTotals[b - 1];
      const std::uint16_t found = counted_.boardTotals[b - 1];
      if (held != found)
        Report(kInfo, info_offset::kBoardTotals + 2 * static_cast<std::size_t>(b - 1),
               "board " + std::to_string(b) + " counts " + std::to_string(held) + ", the headers hold " +
                   std::to_string(found));
    }
  }

  std::string basePath_;
  std::array<CheckedFile, 5> files_{{{kInfoFileName, kInfoSize, {}},
                                     {kHeaderFileName, kHeaderSize, {}},
                                     {kIndexFileName, kIndexEntrySize, {}},
                                     {kToIndexFileName, kToEntrySize, {}},
                                     {kTextFileName, kTextBlockSize, {}}}};
  AreaReport report_;
  HudsonInfo info_;
  bool infoRead_ = false;
  // Same type as `info_` so that fields compare directly; the lowest number is kept apart in
  // `lowestActive_`.
  HudsonInfo counted_;
  std::uint16_t lowestActive_ = kDeletedNumber;
  std::set<std::pair<std::uint8_t, std::uint16_t>> liveNumbers_;  // board and number of each live entry
};

}  // namespace

// Needs only the path set by BindArea; the area itself may be open or closed.
AreaReport HudsonMsgBase::CheckArea() { return HudsonChecker(basePath).Run(); }

}  // namespace tv::msgbase
