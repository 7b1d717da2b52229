/*
 * Converts the records of a JAM message area between their little-endian byte layout and plain
 * structs, and timestamps between seconds and calendar dates. Decoders and encoders come in pairs
 * built on the same offset tables, so a record that is read and written back keeps its bytes.
 * Subfields vary in length, so they are walked through a SubfieldSource, which lets one loop serve
 * both files and memory. Nothing here opens files or keeps state between calls, and the decoders
 * pass on what they find without judging signatures or values.
 */
#include "msgbase/jam/jam_records.h"

#include <algorithm>

namespace tv::msgbase::jam {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kUnixEpochDay = 2440588;  // Julian day number of 1 January 1970
// The Julian day just before 1 March of year 0, so that JulianDay's sum counts that March day as
// 1.
constexpr std::int64_t kJulianOffset = 1721119;

// Julian day number of a Gregorian date.
std::int64_t JulianDay(std::int64_t year, std::int64_t month, std::int64_t day) {
  // The year is counted from March, which puts the leap day at its very end; January and February
  // therefore belong to the year before. For 1 January 1970, c is 1969 and m is 10.
  const std::int64_t c = month < 3 ? year - 1 : year;
  const std::int64_t m = month > 2 ? month - 3 : month + 9;
  // The terms are the days of whole centuries, of whole years in the century and of whole months,
  // each rounded down. For 1 January 1970: 693960 + 25202 + 306 + 1 + 1721119 = 2440588, which is
  // kUnixEpochDay.
  return (146097 * (c / 100)) / 4 + (1461 * (c % 100)) / 4 + (153 * m + 2) / 5 + day + kJulianOffset;
}

// The Gregorian date of a Julian day number, the exact inverse of JulianDay.
void CalendarDate(std::int64_t julian, std::int64_t& year, std::int64_t& month, std::int64_t& day) {
  std::int64_t j = julian - kJulianOffset;
  // Works in quarter days, since a century averages 146097 / 4 days. Day 2440588 gives j = 719469
  // and y = 19, with 102032 quarter days left over.
  std::int64_t y = (4 * j - 1) / 146097;
  j = 4 * j - 1 - 146097 * y;
  std::int64_t d = j / 4;
  // Splits the days within the century into years of 1461 / 4 days. Continuing the example, d =
  // 25508 gives year 69 and, two lines on, day 307 of the year that starts in March.
  j = (4 * d + 3) / 1461;
  d = 4 * d + 3 - 1461 * j;
  d = (d + 4) / 4;
  // Undoes the (153 * m + 2) / 5 of JulianDay: day 307 gives m = 10 and, after the next two lines,
  // d = 1.
  std::int64_t m = (5 * d - 3) / 153;
  d = 5 * d - 3 - 153 * m;
  d = (d + 5) / 5;
  y = 100 * y + j;
  // Months 0 to 9 are March to December; 10 and 11 are January and February of the next calendar
  // year, so 1969 with m = 10 becomes January 1970.
  if (m < 10) {
    m += 3;
  } else {
    m -= 9;
    y += 1;
  }
  year = y;
  month = m;
  day = d;
}

// The caller must make sure that four bytes exist from offset on; there is no bounds check.
std::array<std::uint8_t, 4> SignatureAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return {bytes[offset], bytes[offset + 1], bytes[offset + 2], bytes[offset + 3]};
}

void PutSignature(std::span<std::uint8_t> bytes, std::size_t offset, const std::array<std::uint8_t, 4>& signature) {
  std::copy(signature.begin(), signature.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

// ---- JamHeaderInfo -------------------------------------------------------

JamHeaderInfo NewHeaderInfo(std::uint32_t created) {
  // The counters and the reserved bytes keep their zero defaults. With a base number of 1, index
  // record 0 stands for message 1.
  JamHeaderInfo info;
  info.signature = kSignature;
  info.dateCreated = created;
  info.passwordCrc = kNoCrc;
  info.baseMsgNum = 1;
  return info;
}

JamHeaderInfo DecodeHeaderInfo(std::span<const std::uint8_t, kHeaderInfoSize> bytes) {
  namespace at = info_offset;
  JamHeaderInfo info;
  info.signature = SignatureAt(bytes, at::kSignature);
  info.dateCreated = GetDword(bytes, at::kDateCreated);
  info.modCounter = GetDword(bytes, at::kModCounter);
  info.activeMsgs = GetDword(bytes, at::kActiveMsgs);
  info.passwordCrc = GetDword(bytes, at::kPasswordCrc);
  info.baseMsgNum = GetDword(bytes, at::kBaseMsgNum);
  // The 1000 reserved bytes are carried along so that rewriting the header info does not wipe what
  // another program stored there.
  std::copy_n(bytes.begin() + at::kReserved, kInfoReservedSize, info.reserved.begin());
  return info;
}

HeaderInfoImage EncodeHeaderInfo(const JamHeaderInfo& info) {
  namespace at = info_offset;
  HeaderInfoImage bytes{};
  PutSignature(bytes, at::kSignature, info.signature);
  PutDword(bytes, at::kDateCreated, info.dateCreated);
  PutDword(bytes, at::kModCounter, info.modCounter);
  PutDword(bytes, at::kActiveMsgs, info.activeMsgs);
  PutDword(bytes, at::kPasswordCrc, info.passwordCrc);
  PutDword(bytes, at::kBaseMsgNum, info.baseMsgNum);
  std::copy(info.reserved.begin(), info.reserved.end(), bytes.begin() + at::kReserved);
  return bytes;
}

// ---- Message header --------------------------------------------------------

JamMessageHeader DecodeHeader(std::span<const std::uint8_t, kFixedHeaderSize> bytes) {
  namespace at = header_offset;
  // The fields cover all 76 bytes without a gap, reserved words included, so EncodeHeader can
  // restore the same image. A field added to one of the two functions must be added to the other.
  JamMessageHeader h;
  h.signature = SignatureAt(bytes, at::kSignature);
  h.revision = GetWord(bytes, at::kRevision);
  h.reservedWord = GetWord(bytes, at::kReservedWord);
  h.subfieldLength = GetDword(bytes, at::kSubfieldLength);
  h.timesRead = GetDword(bytes, at::kTimesRead);
  h.msgIdCrc = GetDword(bytes, at::kMsgIdCrc);
  h.replyCrc = GetDword(bytes, at::kReplyCrc);
  h.replyTo = GetDword(bytes, at::kReplyTo);
  h.firstReply = GetDword(bytes, at::kFirstReply);
  h.nextReply = GetDword(bytes, at::kNextReply);
  h.dateWritten = GetDword(bytes, at::kDateWritten);
  h.dateReceived = GetDword(bytes, at::kDateReceived);
  h.dateProcessed = GetDword(bytes, at::kDateProcessed);
  h.messageNumber = GetDword(bytes, at::kMessageNumber);
  h.attributes = GetDword(bytes, at::kAttributes);
  h.attributes2 = GetDword(bytes, at::kAttributes2);
  h.textOffset = GetDword(bytes, at::kTextOffset);
  h.textLength = GetDword(bytes, at::kTextLength);
  h.passwordCrc = GetDword(bytes, at::kPasswordCrc);
  h.cost = GetWord(bytes, at::kCost);
  h.reservedTail = GetWord(bytes, at::kReservedTail);
  return h;
}

FixedHeaderImage EncodeHeader(const JamMessageHeader& h) {
  namespace at = header_offset;
  FixedHeaderImage bytes{};
  PutSignature(bytes, at::kSignature, h.signature);
  PutWord(bytes, at::kRevision, h.revision);
  PutWord(bytes, at::kReservedWord, h.reservedWord);
  PutDword(bytes, at::kSubfieldLength, h.subfieldLength);
  PutDword(bytes, at::kTimesRead, h.timesRead);
  PutDword(bytes, at::kMsgIdCrc, h.msgIdCrc);
  PutDword(bytes, at::kReplyCrc, h.replyCrc);
  PutDword(bytes, at::kReplyTo, h.replyTo);
  PutDword(bytes, at::kFirstReply, h.firstReply);
  PutDword(bytes, at::kNextReply, h.nextReply);
  PutDword(bytes, at::kDateWritten, h.dateWritten);
  PutDword(bytes, at::kDateReceived, h.dateReceived);
  PutDword(bytes, at::kDateProcessed, h.dateProcessed);
  PutDword(bytes, at::kMessageNumber, h.messageNumber);
  PutDword(bytes, at::kAttributes, h.attributes);
  PutDword(bytes, at::kAttributes2, h.attributes2);
  PutDword(bytes, at::kTextOffset, h.textOffset);
  PutDword(bytes, at::kTextLength, h.textLength);
  PutDword(bytes, at::kPasswordCrc, h.passwordCrc);
  PutWord(bytes, at::kCost, h.cost);
  PutWord(bytes, at::kReservedTail, h.reservedTail);
  return bytes;
}

// ---- Subfields -------------------------------------------------------------

SubfieldWalk WalkSubfields(SubfieldSource& source, std::uint64_t length) {
  namespace at = subfield_offset;
  SubfieldWalk walk;
  std::uint64_t position = 0;
  // Each round advances by at least 8 bytes, so even subfields without data end after at most 8192
  // rounds. The sums are 64-bit, so a huge stored length cannot wrap position back to an earlier
  // place.
  while (position + kSubfieldHeadSize <= length && position < kSubfieldWalkLimit) {
    const std::span<const std::uint8_t> head = source.Bytes(position, kSubfieldHeadSize);
    if (head.size() < kSubfieldHeadSize) break;
    JamSubfield sub;
    sub.identifier = GetWord(head, at::kIdentifier);
    sub.highIdentifier = GetWord(head, at::kHighIdentifier);
    sub.dataLength = GetDword(head, at::kDataLength);
    const std::uint64_t dataStart = position + kSubfieldHeadSize;
    const std::uint64_t end = dataStart + sub.dataLength;
    // An overrunning subfield is also the last one, because position then moves past length. With
    // length 20 and a first subfield claiming 50 bytes, end is 58 and overrun is 0.
    if (end > length && !walk.overrun) walk.overrun = position;
    if (walk.kept.size() < kSubfieldsKept) {
      // The loop condition guarantees dataStart <= length, so the subtraction cannot wrap. In the
      // example above, min(50, 12, 240) keeps 12 bytes, while dataLength still says 50.
      const auto wanted = static_cast<std::size_t>(
          std::min<std::uint64_t>({sub.dataLength, length - dataStart, kSubfieldDataKept}));
      // This call may invalidate head, so its three fields must have been read before.
      const std::span<const std::uint8_t> data = source.Bytes(dataStart, wanted);
      sub.data.assign(reinterpret_cast<const char*>(data.data()), data.size());
      walk.kept.push_back(std::move(sub));
    }
    // Steps by the stored length, not by what was kept: a first subfield with 300 bytes keeps 240,
    // and the next head is still read at 308.
    position = end;
  }
  return walk;
}

// Returns only the kept subfields, so a caller that needs to know about an overrun must use
// WalkSubfields. The data is copied into strings and does not depend on area afterwards.
std::vector<JamSubfield> DecodeSubfields(std::span<const std::uint8_t> area) {
  class InMemory : public SubfieldSource {
   public:
    explicit InMemory(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::span<const std::uint8_t> Bytes(std::uint64_t position, std::size_t count) override {
      // Must come before the subtraction below, which would wrap for a position beyond the end. It
      // also answers a request right at the end with an empty span.
      if (position >= bytes_.size()) return {};
      const auto at = static_cast<std::size_t>(position);
      return bytes_.subspan(at, std::min(count, bytes_.size() - at));
    }

   private:
    std::span<const std::uint8_t> bytes_;
  };
  InMemory source(area);
  return WalkSubfields(source, area.size()).kept;
}

// Adds 8 + data.size() bytes with no padding, so "Bob" takes 11. data must not point into bytes,
// because the resize can move that storage.
void AppendSubfield(std::vector<std::uint8_t>& bytes, std::uint16_t identifier, std::string_view data) {
  namespace at = subfield_offset;
  const std::size_t start = bytes.size();
  bytes.resize(start + kSubfieldHeadSize + data.size());
  // Taken only after the resize, since growing the vector can invalidate earlier pointers into it.
  const std::span<std::uint8_t> sub(bytes.data() + start, kSubfieldHeadSize + data.size());
  PutWord(sub, at::kIdentifier, identifier);
  PutWord(sub, at::kHighIdentifier, 0);
  PutDword(sub, at::kDataLength, static_cast<std::uint32_t>(data.size()));
  std::copy(data.begin(), data.end(), reinterpret_cast<char*>(sub.data() + at::kData));
}

// ---- Index and last-read records ---------------------------------------------

JamIndexRecord DecodeIndexRecord(std::span<const std::uint8_t, kIndexRecordSize> bytes) {
  // The values are matched to members by position, so reordering JamIndexRecord would swap them
  // silently.
  return JamIndexRecord{GetDword(bytes, index_offset::kRecipientCrc), GetDword(bytes, index_offset::kHeaderOffset)};
}

IndexImage EncodeIndexRecord(const JamIndexRecord& record) {
  IndexImage bytes{};
  PutDword(bytes, index_offset::kRecipientCrc, record.recipientCrc);
  PutDword(bytes, index_offset::kHeaderOffset, record.headerOffset);
  return bytes;
}

JamLastReadRecord DecodeLastRead(std::span<const std::uint8_t, kLastReadRecordSize> bytes) {
  namespace at = lastread_offset;
  // Also relies on the member order of the struct, here JamLastReadRecord.
  return JamLastReadRecord{GetDword(bytes, at::kUserKey), GetDword(bytes, at::kUserNumber),
                           GetDword(bytes, at::kLastRead), GetDword(bytes, at::kHighestRead)};
}

LastReadImage EncodeLastRead(const JamLastReadRecord& record) {
  namespace at = lastread_offset;
  LastReadImage bytes{};
  PutDword(bytes, at::kUserKey, record.userKey);
  PutDword(bytes, at::kUserNumber, record.userNumber);
  PutDword(bytes, at::kLastRead, record.lastRead);
  PutDword(bytes, at::kHighestRead, record.highestRead);
  return bytes;
}

// ---- Checksums and timestamps ------------------------------------------------

std::uint32_t JamNameCrc(std::string_view text) {
  // An empty text returns this start value, which equals kNoCrc; an index record holding it as
  // recipient checksum does not count as live.
  std::uint32_t crc = 0xFFFFFFFF;
  for (char c : text) crc = CrcUpdate(static_cast<std::uint8_t>(LowerChar(c)), crc);
  return crc;
}

// Fields are not range-checked. The sum is 64-bit and cut to 32 bits at the end, so a date before
// 1970 wraps: 31 December 1969 23:59:59 is -1 and becomes 0xFFFFFFFF.
std::uint32_t TimestampOf(const DateTimeParts& parts) {
  const std::int64_t days = JulianDay(parts.year, parts.month, parts.day) - kUnixEpochDay;
  const std::int64_t seconds =
      days * kSecondsPerDay + std::int64_t{parts.hour} * 3600 + std::int64_t{parts.minute} * 60 + parts.second;
  return static_cast<std::uint32_t>(seconds);
}

DateTimeParts PartsOfTimestamp(std::uint32_t timestamp) {
  // For 90061, days is 1 and rest is 3661, which gives 2 January 1970 01:01:01. The largest
  // timestamp falls in 2106, so the year fits 16 bits.
  const std::int64_t days = timestamp / kSecondsPerDay;
  const std::int64_t rest = timestamp % kSecondsPerDay;
  std::int64_t year = 0, month = 0, day = 0;
  CalendarDate(days + kUnixEpochDay, year, month, day);
  DateTimeParts parts;
  parts.year = static_cast<std::uint16_t>(year);
  parts.month = static_cast<std::uint16_t>(month);
  parts.day = static_cast<std::uint16_t>(day);
  parts.hour = static_cast<std::uint16_t>(rest / 3600);
  parts.minute = static_cast<std::uint16_t>((rest % 3600) / 60);
  parts.second = static_cast<std::uint16_t>(rest % 60);
  return parts;
}

std::uint32_t TimestampOfStamp(std::uint32_t dosStamp) { return TimestampOf(UnpackDosStamp(dosStamp)); }

}  // namespace tv::msgbase::jam
