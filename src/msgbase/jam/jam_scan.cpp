// Scans of a JAM area over its index file. Record r of the index holds
// message base + r; a scan walks the numbers and stops on live records
// whose header does not carry the deleted attribute (some JAM software,
// CrashMail's maintenance among it, deletes by that attribute alone).
// The index window keeps up to 500 consecutive records in memory, placed a
// little before the wanted record (30 records, 10 in the addressed scan) so
// that nearby steps either way are served from memory. A deletion changes
// the record in the window as well as on disk and leaves the current number
// alone, so ScanNext goes on with the message that followed.
#include <algorithm>
#include <array>
#include <limits>

#include "msgbase/jam/jam_msg_base.h"

namespace tv::msgbase {

using namespace jam;

void JamMsgBase::LoadIndexWindow() {
  indexWindow_.clear();
  std::vector<std::uint8_t> bytes(JamWork::kIndexWindowRecords * kIndexRecordSize);
  std::uint32_t got = 0;
  if (!SeekRecord(work_.indexFile, static_cast<std::uint32_t>(work_.indexWindowStart)) ||
      !ReadRecords(work_.indexFile, bytes.data(), static_cast<std::uint32_t>(JamWork::kIndexWindowRecords), got)) {
    lastError_ = LastIoError();
    return;
  }
  got = std::min<std::uint32_t>(got, JamWork::kIndexWindowRecords);
  for (std::uint32_t i = 0; i < got; ++i)
    indexWindow_.push_back(DecodeIndexRecord(
        std::span<const std::uint8_t, kIndexRecordSize>(&bytes[i * kIndexRecordSize], kIndexRecordSize)));
}

// True when record `record` is in the window afterwards.
bool JamMsgBase::PositionIndexWindow(std::int64_t record, std::int64_t lead) {
  const auto inWindow = [&] {
    return record >= work_.indexWindowStart &&
           record < work_.indexWindowStart + static_cast<std::int64_t>(indexWindow_.size());
  };
  if (record < 0 || record > std::numeric_limits<std::uint32_t>::max()) return false;
  if (!inWindow()) {
    work_.indexWindowStart = std::max<std::int64_t>(record - lead, 0);
    LoadIndexWindow();
  }
  return inWindow();
}

// The deleted attribute of the header a record points to; a header that
// cannot be read is not taken for deleted (LoadHeader reports it).
bool JamMsgBase::HeaderMarkedDeleted(const JamIndexRecord& record) {
  std::array<std::uint8_t, 4> attributes{};
  std::uint32_t got = 0;
  const std::uint32_t at = record.headerOffset + static_cast<std::uint32_t>(header_offset::kAttributes);
  if (!SeekRecord(work_.headerFile, at) || !ReadRecords(work_.headerFile, attributes.data(), 4, got) || got != 4)
    return false;
  return (GetDword(attributes, 0) & kAttrDeleted) != 0;
}

bool JamMsgBase::IsMessage(const JamIndexRecord& record) { return record.IsLive() && !HeaderMarkedDeleted(record); }

bool JamMsgBase::CurrentIndexRecord(JamIndexRecord& record, std::int64_t lead) {
  const std::int64_t r = work_.currentNumber - BaseNumber();
  if (!PositionIndexWindow(r, lead)) return false;
  record = indexWindow_[static_cast<std::size_t>(r - work_.indexWindowStart)];
  return true;
}

// Message numbers cross the interface as 32-bit signed numbers: records
// beyond that (a base number near 2^32) cannot be told apart and are not
// scanned.
std::int64_t JamMsgBase::HighestScanned() {
  return std::min<std::int64_t>(HighestNumberWide(), std::numeric_limits<std::int32_t>::max());
}

void JamMsgBase::ScanFrom(std::int32_t number) {
  work_.currentNumber = std::max<std::int64_t>(std::int64_t{number} - 1, BaseNumber() - 1);
  ScanNext();
}

// Whether `number` has a record the scans may stand on. A record in the
// index window was read from the file, so the file's size is taken only for
// numbers outside it.
bool JamMsgBase::IndexHolds(std::int64_t number) {
  const std::int64_t record = number - BaseNumber();
  if (record < 0 || number > std::numeric_limits<std::int32_t>::max() || !work_.indexFile.handle.IsOpen())
    return false;
  const bool inWindow = record >= work_.indexWindowStart &&
                        record < work_.indexWindowStart + static_cast<std::int64_t>(indexWindow_.size());
  return inWindow || number <= HighestScanned();
}

// A record that cannot be read ends the scan. Numbers below the base have
// no record: from there the walk starts at the base.
void JamMsgBase::ScanNext() {
  if (work_.currentNumber < BaseNumber() || IndexHolds(work_.currentNumber)) ++work_.currentNumber;
  work_.currentNumber = std::max(work_.currentNumber, BaseNumber());
  while (IndexHolds(work_.currentNumber)) {
    JamIndexRecord record;
    if (!CurrentIndexRecord(record)) {
      work_.currentNumber = HighestScanned() + 1;
      return;
    }
    if (IsMessage(record)) return;
    ++work_.currentNumber;
  }
}

// From beyond the index the walk starts at its last record.
void JamMsgBase::ScanPrevious() {
  const std::int64_t highest = HighestScanned();
  if (work_.currentNumber > highest + 1) work_.currentNumber = highest + 1;
  if (work_.currentNumber >= BaseNumber()) --work_.currentNumber;
  while (work_.currentNumber >= BaseNumber()) {
    JamIndexRecord record;
    if (!CurrentIndexRecord(record)) {
      work_.currentNumber = BaseNumber() - 1;
      return;
    }
    if (IsMessage(record)) return;
    --work_.currentNumber;
  }
}

bool JamMsgBase::ScanFound() { return IndexHolds(work_.currentNumber); }

// The number the scan stands on, header loaded or not, so that GoToPosition
// always returns to the same record.
std::int32_t JamMsgBase::CurrentPosition() {
  using Limits = std::numeric_limits<std::int32_t>;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(work_.currentNumber, Limits::min(), Limits::max()));
}

void JamMsgBase::GoToPosition(std::int32_t position) { work_.currentNumber = position; }

// ---- Scan by addressee -------------------------------------------------------

void JamMsgBase::ScanToNameFirst(std::string_view name, std::string_view alias) {
  work_.nameKey1 = std::string(name.substr(0, kKeyChars));
  work_.nameKey2 = std::string(alias.substr(0, kKeyChars));
  work_.key1Crc = JamNameCrc(work_.nameKey1);
  work_.key2Crc = JamNameCrc(work_.nameKey2);
  work_.currentNumber = BaseNumber() - 1;
  ScanToNameNext();
}

// A live record whose recipient checksum is that of a key, whose header is
// not deleted and has a recipient equal to the key in any letter case. An
// empty key (no alias given) matches nothing.
bool JamMsgBase::AddressedMatch(const JamIndexRecord& record) {
  const bool key1 = !work_.nameKey1.empty() && record.recipientCrc == work_.key1Crc;
  const bool key2 = !work_.nameKey2.empty() && record.recipientCrc == work_.key2Crc;
  if (!record.IsLive() || (!key1 && !key2)) return false;
  JamMessageHeader header;
  SubfieldWalk subfields;
  if (ReadHeaderAt(work_.headerFile, record.headerOffset, header, subfields) != 0 ||
      (header.attributes & kAttrDeleted) != 0)
    return false;
  const std::string upper1 = UpperText(work_.nameKey1);
  const std::string upper2 = UpperText(work_.nameKey2);
  for (const JamSubfield& sub : subfields.kept) {
    if (sub.identifier != kSubRecipient) continue;
    const std::string recipient = UpperText(std::string_view(sub.data).substr(0, kNameChars));
    if ((!upper1.empty() && recipient == upper1) || (!upper2.empty() && recipient == upper2)) return true;
  }
  return false;
}

void JamMsgBase::ScanToNameNext() {
  lastError_ = 0;
  const std::int64_t highest = HighestScanned();
  work_.currentNumber = std::max(work_.currentNumber + 1, BaseNumber());
  while (work_.currentNumber <= highest) {
    JamIndexRecord record;
    if (!CurrentIndexRecord(record, kAddressedLead)) {
      work_.currentNumber = highest + 1;
      return;
    }
    if (AddressedMatch(record)) return;
    ++work_.currentNumber;
  }
}

bool JamMsgBase::ScanToNameFound() { return ScanFound(); }

}  // namespace tv::msgbase
