// Finishing what a save or a deletion cut short (the process killed, the
// power lost, the disk full) left in the shared files, so that every later
// reader finds a sound base:
//   - a save writes its text, header, addressee entry, index entry and then
//     the counters: cut short before the index entry, its partial record is
//     taken away again (the text blocks beyond every header do no harm);
//   - a deletion marks the header, then the addressee and index entries, then
//     writes the counters: once the header is marked the deletion has
//     happened, and the entries are marked here;
//   - the counters of MSGINFO.BBS, written last by both, are counted afresh
//     from the headers; highNumber is only ever raised.
// It runs only under the area lock taken without waiting: a lock held by
// another program means a save or deletion is under way, and it is left to
// finish.
#include <algorithm>
#include <vector>

#include "msgbase/hudson/hudson_msg_base.h"

namespace tv::msgbase {

using namespace hudson;

void HudsonMsgBase::RepairInterrupted() {
  if (TryLockRange(infoFile, kLockOffset, kLockLength) != 0) return;
  if (ReadInfo() && DropUnfinishedAppend()) FinishDeletionsAndRecount();
  UnlockRange(infoFile, kLockOffset, kLockLength);
}

bool HudsonMsgBase::DropUnfinishedAppend() {
  RecordFileSizes sizes;
  if (!RecordFileSizesOf(sizes)) return false;
  const std::optional<std::uint32_t> records = CommonRecordCount(sizes);
  if (!records) return false;
  if (HoldsExactly(sizes, *records)) return true;
  if (AppendedHeaderComplete(sizes, *records) && !AppendedHeaderIsNew(*records)) return false;
  bool cut = true;
  for (RecordFile* file : {&headerFile, &toIndexFile, &indexFile})
    cut = file->handle.Truncate(static_cast<std::int64_t>(*records) * file->recordSize) == 0 && cut;
  return cut;
}

namespace {

// Up to `count` records from `first` on; fewer at the end of the file.
std::vector<std::uint8_t> ReadRecordChunk(RecordFile& file, std::uint32_t first, std::uint32_t count) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * file.recordSize);
  std::uint32_t got = 0;
  if (!SeekRecord(file, first) || !ReadRecords(file, bytes.data(), count, got)) got = 0;
  bytes.resize(static_cast<std::size_t>(std::min(got, count)) * file.recordSize);
  return bytes;
}

}  // namespace

void HudsonMsgBase::FinishDeletionsAndRecount() {
  const std::uint32_t textBlocks = TextBlocksNow();
  HudsonInfo counted = info;
  counted.messageTotal = 0;
  counted.boardTotals.fill(0);
  for (std::uint32_t first = 0;; first += kIndexChunk) {
    const std::vector<std::uint8_t> headers = ReadRecordChunk(headerFile, first, kIndexChunk);
    const std::vector<std::uint8_t> entries = ReadRecordChunk(indexFile, first, kIndexChunk);
    const std::size_t count = std::min(headers.size() / kHeaderSize, entries.size() / kIndexEntrySize);
    if (count == 0) break;
    for (std::size_t i = 0; i < count; ++i) {
      const HudsonHeader h = DecodeHeaderAt(headers, i);
      const HudsonIndexEntry e = DecodeIndexEntryAt(entries, i);
      if (ClassifyRecord(h, e, textBlocks) == RecordState::DeletionUnfinished)
        WriteDeletionMarks(first + static_cast<std::uint32_t>(i), h.board);
      if (CountsAsActive(h)) {
        ++counted.messageTotal;
        ++counted.boardTotals[h.board - 1];
      }
      if (h.msgNumber != kDeletedNumber) counted.highNumber = std::max(counted.highNumber, h.msgNumber);
    }
  }
  if (counted == info) return;
  info = counted;
  WriteInfo();
}

}  // namespace tv::msgbase
