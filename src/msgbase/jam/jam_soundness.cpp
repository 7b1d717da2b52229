/*
 * Reads message headers and index records from an area's files and reports the first thing wrong
 * with a message. ExamineRecord ties the steps together: the index record's offset is tested
 * against the header file size, the header and its subfields are read, then the result is judged.
 * The sizes are taken beforehand by the caller, so they must still fit the files when a record is
 * examined. IndexWalk supplies index records one after another, independently of the judging.
 */
#include "msgbase/jam/jam_soundness.h"

#include <algorithm>
#include <limits>

#include "platform/dos_error.h"

namespace tv::msgbase::jam {

namespace {

std::string Number(std::uint64_t value) { return std::to_string(value); }

// The field position is counted from the start of the header; widening to 64 bits first keeps the
// sum from wrapping for an offset near 2^32.
RecordFault InHeader(std::uint32_t headerOffset, std::size_t field, std::string what) {
  return {AreaFileKind::Header, std::uint64_t{headerOffset} + field, std::move(what)};
}

// The subfields most headers hold (names, subject, a few control lines):
// read together with the fixed part, so that such a header takes one read.
constexpr std::size_t kSubfieldLookahead = 256;

// The subfield area of a header in the header file, starting with the bytes
// read together with the fixed part and read on from the file, a block at
// a time, only for a header whose subfields go on beyond them, and never
// beyond its subfield length: reading a header costs about its own bytes,
// not those of the headers after it.
class HeaderFileSource : public SubfieldSource {
 public:
  HeaderFileSource(RecordFile& file, std::uint64_t areaOffset, std::uint64_t length, std::vector<std::uint8_t> first,
                   bool endOfFile)
      : file_(file), areaOffset_(areaOffset), length_(length), block_(std::move(first)), endOfFile_(endOfFile) {}

  // Returns up to `count` bytes at an area position, fewer at the end and none past it. With 256
  // bytes held of a 300-byte area, 8 bytes at position 250 are not all held, so the block is
  // replaced by the 50 bytes from 250 on. The span points into block_, so a later call that loads
  // invalidates it.
  std::span<const std::uint8_t> Bytes(std::uint64_t position, std::size_t count) override {
    const bool held = position >= blockAt_ && position + count <= blockAt_ + block_.size();
    // Once the end is known, a request running past it gets what is held instead of another read
    // that could bring no more.
    const bool pastEnd = endOfFile_ && position >= blockAt_;
    if (!held && !pastEnd) Load(position);
    if (position < blockAt_ || position >= blockAt_ + block_.size()) return {};
    const auto at = static_cast<std::size_t>(position - blockAt_);
    return std::span<const std::uint8_t>(block_).subspan(at, std::min(count, block_.size() - at));
  }

  DosError Error() const { return error_; }

 private:
  void Load(std::uint64_t position) {
    blockAt_ = position;
    block_.clear();
    // Set before the early return, so that a failed or refused load leaves an empty block marked
    // as the end, and later positions get nothing without touching the file.
    endOfFile_ = true;
    const std::uint64_t fileOffset = areaOffset_ + position;
    if (error_ != 0 || position >= length_ || fileOffset > std::numeric_limits<std::uint32_t>::max()) return;
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kSubfieldArea, length_ - position));
    block_.resize(wanted);
    std::uint32_t got = 0;
    if (!SeekRecord(file_, static_cast<std::uint32_t>(fileOffset)) ||
        !ReadRecords(file_, block_.data(), static_cast<std::uint32_t>(wanted), got)) {
      error_ = LastIoError();
      got = 0;
    }
    block_.resize(std::min<std::size_t>(got, wanted));
    // Fewer bytes than asked for means the file ended early. A full block leaves this false even
    // at the end of the area; the next load then stops at the length test.
    endOfFile_ = block_.size() < wanted;
  }

  RecordFile& file_;
  std::uint64_t areaOffset_;
  std::uint64_t length_;  // the header's subfield length
  std::vector<std::uint8_t> block_;
  std::uint64_t blockAt_ = 0;  // the area position of block_[0]
  bool endOfFile_;             // block_ ends where the file or the area does
  DosError error_ = 0;
};

}  // namespace

bool HasJamSignature(const std::array<std::uint8_t, 4>& signature) { return signature == kSignature; }

// A fixed part that ends exactly at the end of the file passes: in a 2000-byte file the last
// offset accepted here is 1924, as 1924 + 76 = 2000. The fault's offset is 0 because the record's
// place in the index is not passed in.
std::optional<RecordFault> HeaderOffsetFault(const JamIndexRecord& record, const AreaFileSizes& sizes) {
  const std::uint64_t offset = record.headerOffset;
  if (offset < kHeaderInfoSize)
    return RecordFault{AreaFileKind::Index, 0, "header offset " + Number(offset) + " lies inside the header info"};
  if (offset + kFixedHeaderSize > static_cast<std::uint64_t>(sizes.header))
    return RecordFault{AreaFileKind::Index, 0,
                       "header offset " + Number(offset) + " lies past the end of the header file (" +
                           Number(static_cast<std::uint64_t>(sizes.header)) + " bytes)"};
  return std::nullopt;
}

// The signature is tested first, since the other fields mean nothing without it. Only the first
// fault found is returned.
std::optional<RecordFault> HeaderFault(const JamMessageHeader& header, const SubfieldWalk& subfields,
                                       std::uint32_t headerOffset, std::int64_t number, const AreaFileSizes& sizes) {
  namespace at = header_offset;
  if (!HasJamSignature(header.signature)) return InHeader(headerOffset, at::kSignature, "no JAM header signature");
  if (header.messageNumber != number)
    return InHeader(headerOffset, at::kMessageNumber,
                    "message number " + Number(header.messageNumber) + " where the index has " +
                        Number(static_cast<std::uint64_t>(number)));
  if (std::uint64_t{headerOffset} + kFixedHeaderSize + header.subfieldLength > static_cast<std::uint64_t>(sizes.header))
    return InHeader(headerOffset, at::kSubfieldLength,
                    "subfield length " + Number(header.subfieldLength) + " runs past the end of the header file");
  if (subfields.overrun)
    return InHeader(headerOffset, kFixedHeaderSize + *subfields.overrun, "subfield runs past the subfield length");
  // Summed in 64 bits: offset 4294967290 with length 10 would wrap to 4 in 32 bits and pass.
  if (std::uint64_t{header.textOffset} + header.textLength > static_cast<std::uint64_t>(sizes.text))
    return InHeader(headerOffset, at::kTextOffset,
                    "text " + Number(header.textOffset) + "+" + Number(header.textLength) +
                        " runs past the end of the text file (" + Number(static_cast<std::uint64_t>(sizes.text)) +
                        " bytes)");
  return std::nullopt;
}

DosError ReadHeaderAt(RecordFile& file, std::uint32_t offset, JamMessageHeader& header, SubfieldWalk& subfields) {
  std::vector<std::uint8_t> bytes(kFixedHeaderSize + kSubfieldLookahead);
  std::uint32_t got = 0;
  if (!SeekRecord(file, offset) || !ReadRecords(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()), got))
    return LastIoError();
  // A short read is not an I/O error by itself, so it gets an error code here, before the fixed
  // part is decoded.
  if (got < kFixedHeaderSize) return platform::kDiskRead;
  got = std::min<std::uint32_t>(got, static_cast<std::uint32_t>(bytes.size()));
  header = DecodeHeader(std::span<const std::uint8_t, kFixedHeaderSize>(bytes.data(), kFixedHeaderSize));
  const bool endOfFile = got < bytes.size();
  bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(got), bytes.end());
  // The unread tail goes first, while `got` still counts from the start of the buffer. With 200
  // bytes read of 332, the tail drops 132 and the fixed part 76, leaving 124 subfield bytes.
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kFixedHeaderSize));
  HeaderFileSource source(file, std::uint64_t{offset} + kFixedHeaderSize, header.subfieldLength, std::move(bytes),
                          endOfFile);
  subfields = WalkSubfields(source, header.subfieldLength);
  // A read error during the walk just looks like the end of the bytes to it, so it is passed on
  // here; header and subfields are then already filled in, but incomplete.
  return source.Error();
}

bool SizesOf(RecordFile& header, RecordFile& text, RecordFile& index, AreaFileSizes& sizes) {
  // The sizes are taken in turn and stop at the first failure, so after false some may be unset.
  const bool ok = RecordSizesOf(header, text, sizes) && index.handle.Size(sizes.index) == 0;
  platform::TakeIoResult();
  return ok;
}

bool RecordSizesOf(RecordFile& header, RecordFile& text, AreaFileSizes& sizes) {
  const bool ok = header.handle.Size(sizes.header) == 0 && text.handle.Size(sizes.text) == 0;
  platform::TakeIoResult();
  return ok;
}

ExaminedRecord ExamineRecord(RecordFile& headerFile, const JamIndexRecord& record, std::int64_t number,
                             const AreaFileSizes& sizes) {
  ExaminedRecord examined;
  examined.fault = HeaderOffsetFault(record, sizes);
  if (examined.fault) return examined;
  examined.readError = ReadHeaderAt(headerFile, record.headerOffset, examined.header, examined.subfields);
  if (examined.readError != 0) {
    examined.fault = RecordFault{AreaFileKind::Header, record.headerOffset,
                                 "header cannot be read (error " + Number(examined.readError) + ")"};
    return examined;
  }
  // Set before judging: an unsound header still counts as read, and its fields can be looked at.
  examined.headerRead = true;
  examined.fault = HeaderFault(examined.header, examined.subfields, record.headerOffset, number, sizes);
  return examined;
}

bool IndexWalk::Next(JamIndexRecord& record) {
  if (used_ + kIndexRecordSize > bytes_.size()) {
    // A block shorter than asked for was the last one: 1200 records come as 500, 500 and 200, and
    // the walk ends without a fourth read. After an error the walk stays ended.
    if (error_ != 0 || (read_ > 0 && bytes_.size() < kWalkRecords * kIndexRecordSize)) return false;
    bytes_.resize(kWalkRecords * kIndexRecordSize);
    std::uint32_t got = 0;
    if (!SeekRecord(index_, static_cast<std::uint32_t>(read_)) ||
        !ReadRecords(index_, bytes_.data(), kWalkRecords, got)) {
      error_ = LastIoError();
      bytes_.clear();
      return false;
    }
    got = std::min(got, kWalkRecords);
    // Only whole records count, so a partial record at the end of the file is left out.
    bytes_.resize(got * kIndexRecordSize);
    read_ += got;
    used_ = 0;
    if (got == 0) return false;
  }
  record = DecodeIndexRecord(std::span<const std::uint8_t, kIndexRecordSize>(&bytes_[used_], kIndexRecordSize));
  used_ += kIndexRecordSize;
  ++next_;
  return true;
}

}  // namespace tv::msgbase::jam
