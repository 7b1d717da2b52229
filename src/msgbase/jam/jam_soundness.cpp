/*
 * Judges one JAM message record against the sizes of its area's files and reads the header bytes
 * that this needs. ExamineRecord chains the steps: the offset from the index is tested, the header
 * is read there, its fields are compared with the sizes, and the first fault ends the chain. The
 * caller takes the sizes beforehand, so a verdict holds for the files as they were then. IndexWalk
 * separately hands out index records block by block, without judging them.
 */
#include "msgbase/jam/jam_soundness.h"

#include <algorithm>

#include "platform/dos_error.h"

namespace tv::msgbase::jam {

namespace {

std::string Number(std::uint64_t value) { return std::to_string(value); }

RecordFault InHeader(std::uint32_t headerOffset, std::size_t field, std::string what) {
  return {AreaFileKind::Header, std::uint64_t{headerOffset} + field, std::move(what)};
}

// The first subfield whose data runs past the subfield length, as its offset
// in the subfield area. Only subfields whose head was read are looked at; a
// tail shorter than a subfield head is left as padding.
std::optional<std::size_t> SubfieldOverrun(std::span<const std::uint8_t> subfields, std::uint32_t subfieldLength) {
  // Kept in 64 bits so that adding a 32-bit data length cannot wrap. With a subfield length of 20,
  // a first subfield of 4 data bytes ends at 12; a second one claiming 1 byte would end at 21, so
  // 12 is returned.
  std::uint64_t at = 0;
  while (at + kSubfieldHeadSize <= subfields.size()) {
    const std::uint64_t end =
        at + kSubfieldHeadSize + GetDword(subfields, static_cast<std::size_t>(at) + subfield_offset::kDataLength);
    if (end > subfieldLength) return static_cast<std::size_t>(at);
    at = end;
  }
  return std::nullopt;
}

}  // namespace

bool HasJamSignature(const std::array<std::uint8_t, 4>& signature) { return signature == kSignature; }

std::optional<RecordFault> HeaderOffsetFault(const JamIndexRecord& record, const AreaFileSizes& sizes) {
  const std::uint64_t offset = record.headerOffset;
  // The record's number is not known here, so the fault carries offset 0 instead of the record's
  // place in the index.
  if (offset < kHeaderInfoSize)
    return RecordFault{AreaFileKind::Index, 0, "header offset " + Number(offset) + " lies inside the header info"};
  if (offset + kFixedHeaderSize > static_cast<std::uint64_t>(sizes.header))
    return RecordFault{AreaFileKind::Index, 0,
                       "header offset " + Number(offset) + " lies past the end of the header file (" +
                           Number(static_cast<std::uint64_t>(sizes.header)) + " bytes)"};
  return std::nullopt;
}

std::optional<RecordFault> HeaderFault(const JamMessageHeader& header, std::span<const std::uint8_t> subfields,
                                       std::uint32_t headerOffset, std::int64_t number, const AreaFileSizes& sizes) {
  namespace at = header_offset;
  if (!HasJamSignature(header.signature)) return InHeader(headerOffset, at::kSignature, "no JAM header signature");
  if (header.messageNumber != number)
    return InHeader(headerOffset, at::kMessageNumber,
                    "message number " + Number(header.messageNumber) + " where the index has " +
                        Number(static_cast<std::uint64_t>(number)));
  // Tests the full stated length, even where fewer subfield bytes were read.
  if (std::uint64_t{headerOffset} + kFixedHeaderSize + header.subfieldLength > static_cast<std::uint64_t>(sizes.header))
    return InHeader(headerOffset, at::kSubfieldLength,
                    "subfield length " + Number(header.subfieldLength) + " runs past the end of the header file");
  // The overrun counts from the subfield area: header offset 1024 and overrun 12 give byte 1024 +
  // 76 + 12 = 1112.
  if (const auto overrun = SubfieldOverrun(subfields, header.subfieldLength))
    return InHeader(headerOffset, kFixedHeaderSize + *overrun, "subfield runs past the subfield length");
  if (std::uint64_t{header.textOffset} + header.textLength > static_cast<std::uint64_t>(sizes.text))
    return InHeader(headerOffset, at::kTextOffset,
                    "text " + Number(header.textOffset) + "+" + Number(header.textLength) +
                        " runs past the end of the text file (" + Number(static_cast<std::uint64_t>(sizes.text)) +
                        " bytes)");
  return std::nullopt;
}

DosError ReadHeaderAt(RecordFile& file, std::uint32_t offset, JamMessageHeader& header,
                      std::vector<std::uint8_t>& subfields) {
  std::vector<std::uint8_t> bytes(kFixedHeaderSize + kSubfieldArea);
  std::uint32_t got = 0;
  if (!SeekRecord(file, offset) || !ReadRecords(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()), got))
    return LastIoError();
  // Up to here header and subfields are untouched, so a failed read leaves the caller's values as
  // they were.
  if (got < kFixedHeaderSize) return platform::kDiskRead;
  header = DecodeHeader(std::span<const std::uint8_t, kFixedHeaderSize>(bytes.data(), kFixedHeaderSize));
  // The read usually runs on into whatever follows this header, so the stated length cuts it. With
  // a length of 200 but only 176 bytes read, 100 remain after the fixed part.
  const std::size_t available = std::min<std::size_t>({header.subfieldLength, got - kFixedHeaderSize, kSubfieldArea});
  const auto first = bytes.begin() + kFixedHeaderSize;
  subfields.assign(first, first + static_cast<std::ptrdiff_t>(available));
  return 0;
}

bool SizesOf(RecordFile& header, RecordFile& text, RecordFile& index, AreaFileSizes& sizes) {
  const bool ok = RecordSizesOf(header, text, sizes) && index.handle.Size(sizes.index) == 0;
  platform::TakeIoResult();
  return ok;
}

bool RecordSizesOf(RecordFile& header, RecordFile& text, AreaFileSizes& sizes) {
  const bool ok = header.handle.Size(sizes.header) == 0 && text.handle.Size(sizes.text) == 0;
  platform::TakeIoResult();
  return ok;
}

// Expects a live record, since liveness is not tested. After an offset fault readError stays 0 and
// the header keeps its defaults, so Deleted() then says nothing about the message.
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
  examined.headerRead = true;
  examined.fault = HeaderFault(examined.header, examined.subfields, record.headerOffset, number, sizes);
  return examined;
}

bool IndexWalk::Next(JamIndexRecord& record) {
  if (used_ + kIndexRecordSize > bytes_.size()) {
    // A short block was the file's last: 1200 records come as 500, 500 and 200, and no fourth read
    // is made. An error also ends the walk for good.
    if (error_ != 0 || (read_ > 0 && bytes_.size() < kWalkRecords * kIndexRecordSize)) return false;
    bytes_.resize(kWalkRecords * kIndexRecordSize);
    std::uint32_t got = 0;
    // Seeking before each block keeps the walk independent of where other users left the file
    // position.
    if (!SeekRecord(index_, static_cast<std::uint32_t>(read_)) ||
        !ReadRecords(index_, bytes_.data(), kWalkRecords, got)) {
      error_ = LastIoError();
      bytes_.clear();
      return false;
    }
    got = std::min(got, kWalkRecords);
    // Cuts off the unfilled rest, which would otherwise be decoded as records.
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
