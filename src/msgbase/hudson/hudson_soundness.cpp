/*
 * Judges a base at two levels without touching a file: single records, by comparing header, index
 * entry and text size, and the three per-message files, by their byte sizes alone.
 * CommonRecordCount comes first, since its result is the record count the other two size tests
 * expect.
 */
#include "msgbase/hudson/hudson_soundness.h"

#include <cstdint>

namespace tv::msgbase::hudson {

bool BoardInRange(int board) { return board >= kFirstBoard && board <= kLastBoard; }

bool TextInside(const HudsonHeader& header, std::uint32_t textBlocks) {
  // Widened to 32 bits before adding, so large 16-bit values cannot wrap. Start 10 with 2 blocks
  // fits a file of 12.
  return static_cast<std::uint32_t>(header.firstBlock) + header.blockCount <= textBlocks;
}

RecordState ClassifyRecord(const HudsonHeader& header, const HudsonIndexEntry& entry, std::uint32_t textBlocks) {
  if (!BoardInRange(header.board) || entry.board != header.board || !TextInside(header, textBlocks))
    return RecordState::Unsound;
  const bool markedDeleted = (header.msgFlags & kMsgDeleted) != 0;
  // A deletion marks the header first, so an index entry marked alone is no interrupted deletion.
  if (entry.number == kDeletedNumber) return markedDeleted ? RecordState::Deleted : RecordState::Unsound;
  if (entry.number != header.msgNumber) return RecordState::Unsound;
  return markedDeleted ? RecordState::DeletionUnfinished : RecordState::Live;
}

bool CountsAsActive(const HudsonHeader& header) {
  // The board test also keeps boardTotals[board - 1] within its array during the recount.
  return (header.msgFlags & kMsgDeleted) == 0 && BoardInRange(header.board);
}

namespace {

std::int64_t Bytes(std::uint32_t records, std::size_t recordSize) {
  return static_cast<std::int64_t>(records) * static_cast<std::int64_t>(recordSize);
}

}  // namespace

std::optional<std::uint32_t> CommonRecordCount(const RecordFileSizes& sizes) {
  const std::int64_t whole = sizes.index / static_cast<std::int64_t>(kIndexEntrySize);
  // Leaves room for records + 1 below without wrapping to 0.
  if (whole > UINT32_MAX - 1) return std::nullopt;
  const auto records = static_cast<std::uint32_t>(whole);
  const auto within = [records](std::int64_t bytes, std::size_t recordSize) {
    return bytes >= Bytes(records, recordSize) && bytes <= Bytes(records + 1, recordSize);
  };
  if (!within(sizes.header, kHeaderSize) || !within(sizes.to, kToEntrySize)) return std::nullopt;
  const bool toStarted = sizes.to > Bytes(records, kToEntrySize);
  const bool indexStarted = sizes.index > Bytes(records, kIndexEntrySize);
  const bool headerDone = sizes.header == Bytes(records + 1, kHeaderSize);
  const bool toDone = sizes.to == Bytes(records + 1, kToEntrySize);
  // Each file may start its extra record only once the one before it is complete. With 10 whole
  // index entries, 2057 header bytes (11 records) allow 380 addressee bytes; 1900 header bytes do
  // not.
  if ((toStarted && !headerDone) || (indexStarted && !toDone)) return std::nullopt;
  return records;
}

bool AppendedHeaderComplete(const RecordFileSizes& sizes, std::uint32_t records) {
  return sizes.header == Bytes(records + 1, kHeaderSize);
}

bool HoldsExactly(const RecordFileSizes& sizes, std::uint32_t records) {
  // A trailing partial index entry fails this too: 31 bytes are not 10 entries.
  return sizes.header == Bytes(records, kHeaderSize) && sizes.to == Bytes(records, kToEntrySize) &&
         sizes.index == Bytes(records, kIndexEntrySize);
}

}  // namespace tv::msgbase::hudson
