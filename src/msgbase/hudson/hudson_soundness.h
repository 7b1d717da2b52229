// What makes one header record of a Hudson base trustworthy: its board, its
// text range inside MSGTXT.BBS, and the MSGIDX.BBS entry of the same record
// index agreeing with it. Reading, deletion, the area check and the repair
// at open all judge records by these rules, so a record one of them leaves
// alone is left alone by all.
#pragma once
#include <cstdint>
#include <optional>

#include "msgbase/hudson/hudson_records.h"

namespace tv::msgbase::hudson {

enum class RecordState {
  Live,                // not marked deleted; the index entry holds its number
  Deleted,             // marked deleted in the header and in the index
  DeletionUnfinished,  // header marked deleted, index entry still live: a deletion was cut short
  Unsound,             // anything else; never written
};

bool BoardInRange(int board);
// The header's blocks lie inside a text file of `textBlocks` blocks.
bool TextInside(const HudsonHeader& header, std::uint32_t textBlocks);
RecordState ClassifyRecord(const HudsonHeader& header, const HudsonIndexEntry& entry, std::uint32_t textBlocks);
// Whether MSGINFO.BBS counts the header among the messages of its board.
bool CountsAsActive(const HudsonHeader& header);

// The byte sizes of the three files that hold one record per message.
struct RecordFileSizes {
  std::int64_t header = 0;  // MSGHDR.BBS
  std::int64_t to = 0;      // MSGTOIDX.BBS
  std::int64_t index = 0;   // MSGIDX.BBS
};

// The record count of the base: the whole entries of MSGIDX.BBS, when the
// other two files hold that many records, or hold what a save appending one
// more record leaves before its index entry is written (a save appends the
// header, then the addressee entry, then the index entry). None when the
// files disagree otherwise.
std::optional<std::uint32_t> CommonRecordCount(const RecordFileSizes& sizes);
// Whether the header of the record being appended is complete; its number
// then tells whether its save is still under way (above highNumber, the
// counters are written last) or the files are damaged.
bool AppendedHeaderComplete(const RecordFileSizes& sizes, std::uint32_t records);
bool HoldsExactly(const RecordFileSizes& sizes, std::uint32_t records);

}  // namespace tv::msgbase::hudson
