// What makes the record of one JAM message sound, shared by reading (which
// reports an unsound record instead of exporting it), by deletion and header
// rewriting (which write nothing into a record that is not sound) and by the
// area check (which lists every fault with its file and byte offset).
//
// The header an index record names is sound when:
//   - it lies inside the header file, after the header info, with its whole
//     fixed part and its subfields (76 + subfield length bytes);
//   - it starts with the signature "JAM" and a NUL;
//   - its message number is the one the index record stands for (an index
//     record that points at another message's header would otherwise have
//     that message exported, or deleted, twice);
//   - its subfields, each 8 bytes of head and its data, fit the subfield
//     length;
//   - its text (offset + length) lies inside the text file.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "msgbase/jam/jam_records.h"
#include "msgbase/shared_file.h"

namespace tv::msgbase::jam {

enum class AreaFileKind { Header, Text, Index };

// One thing that does not hold, where it was found.
struct RecordFault {
  AreaFileKind file = AreaFileKind::Header;
  std::uint64_t offset = 0;
  std::string what;
};

struct AreaFileSizes {
  std::int64_t header = 0;
  std::int64_t text = 0;
  std::int64_t index = 0;
};

bool HasJamSignature(const std::array<std::uint8_t, 4>& signature);

// The header offset of a live index record against the header file.
std::optional<RecordFault> HeaderOffsetFault(const JamIndexRecord& record, const AreaFileSizes& sizes);

// The header read at `headerOffset` (its fixed part and the walk over its
// subfields), as the header of message `number`.
std::optional<RecordFault> HeaderFault(const JamMessageHeader& header, const SubfieldWalk& subfields,
                                       std::uint32_t headerOffset, std::int64_t number, const AreaFileSizes& sizes);

// Reads the fixed part and walks the subfields over the subfield length, as
// far as the file holds them (WalkSubfields). A header whose subfields fit
// in kSubfieldArea bytes is read in one read. 0, the I/O error, or kDiskRead
// when the file ends inside the fixed part.
DosError ReadHeaderAt(RecordFile& file, std::uint32_t offset, JamMessageHeader& header, SubfieldWalk& subfields);

// The byte sizes of the three files; false when one cannot be taken.
bool SizesOf(RecordFile& header, RecordFile& text, RecordFile& index, AreaFileSizes& sizes);
// The two sizes a record is judged against (ExamineRecord); sizes.index is
// left alone.
bool RecordSizesOf(RecordFile& header, RecordFile& text, AreaFileSizes& sizes);

// The header a live index record names, read and judged.
struct ExaminedRecord {
  bool headerRead = false;           // the header lies inside the file and was read
  DosError readError = 0;            // the header could not be read
  std::optional<RecordFault> fault;  // what is not sound (also when it could not be read)
  JamMessageHeader header;
  SubfieldWalk subfields;

  bool Sound() const { return !fault; }
  bool Deleted() const { return (header.attributes & kAttrDeleted) != 0; }
};
ExaminedRecord ExamineRecord(RecordFile& headerFile, const JamIndexRecord& record, std::int64_t number,
                             const AreaFileSizes& sizes);

// Reads an index file from its start, kWalkRecords records at a time, so
// that memory does not grow with the area.
class IndexWalk {
 public:
  static constexpr std::uint32_t kWalkRecords = 500;
  explicit IndexWalk(RecordFile& index) : index_(index) {}
  // The next whole record; false at the end of the file or on a read error.
  bool Next(JamIndexRecord& record);
  // The record number of the record Next gave last.
  std::int64_t Record() const { return next_ - 1; }
  DosError Error() const { return error_; }

 private:
  RecordFile& index_;
  std::vector<std::uint8_t> bytes_;
  std::size_t used_ = 0;
  std::int64_t next_ = 0;  // the number of the next record to give
  std::int64_t read_ = 0;  // records read from the file so far
  DosError error_ = 0;
};

}  // namespace tv::msgbase::jam
