// The JAM records: field offsets of the header info, message header, index
// and last-read records, the subfield walk, the name checksum and the
// timestamps.
#include "msgbase/jam/jam_records.h"

#include <gtest/gtest.h>

#include "jam_fixture.h"

namespace tv::msgbase::jam {
namespace {

namespace fx = tv::testing::jam_fixture;
using tv::testing::Bytes;

// The sum starts from all ones and leaves out the final complement, which is why empty text gives
// 0xFFFFFFFF, the starting value untouched.
TEST(JamNameCrcTest, IsTheUninvertedCrc32OfTheLowerCasedText) {
  EXPECT_EQ(JamNameCrc("abc"), 3403398717u);
  EXPECT_EQ(JamNameCrc("ABC"), 3403398717u);
  EXPECT_EQ(JamNameCrc("abc"), ~0x352441C2u);  // the usual CRC-32 of "abc", complemented
  EXPECT_EQ(JamNameCrc(""), 0xFFFFFFFFu);
  // Bytes such as C4 and FC are negative where char is signed, so they must enter the sum as
  // unsigned values to match the fixture's result.
  for (std::string_view name : {"Fax Person", "SYSOP", "J\xC4rgen M\xFCller", "a;b c"})
    EXPECT_EQ(JamNameCrc(name), fx::NameCrc(name)) << name;
  // In Latin-1 these two bytes are one letter in both cases; lowering that followed the locale
  // could make their sums equal.
  EXPECT_NE(JamNameCrc("\xC4"), JamNameCrc("\xE4"));  // only A..Z are lowered
}

// Each pair is checked in both directions, so the parts must be a real calendar date with every
// field in range.
struct TimestampCase {
  DateTimeParts parts;
  std::uint32_t timestamp;
};

TEST(JamTimestampTest, CalendarDatesConvertBothWays) {
  // The rows sit on edges of the calendar arithmetic. 1980 starts 3652 days after 1970, ten years
  // plus the leap days of 1972 and 1976, and 3652 * 86400 is 315532800. The year 2000 is a leap
  // year because 400 divides it, so 29 February 23:59:59 and 1 March 00:00:00 are one second
  // apart.
  const TimestampCase cases[] = {
      {{2026, 12, 19, 6, 5, 10}, 1797660310},
      {{1970, 1, 1, 0, 0, 0}, 0},
      {{1980, 1, 1, 0, 0, 0}, 315532800},
      {{2000, 2, 29, 23, 59, 59}, 951868799},
      {{2000, 3, 1, 0, 0, 0}, 951868800},
      {{2038, 1, 19, 3, 14, 8}, 2147483648u},  // past the signed range: still a date
      {{2040, 1, 1, 0, 0, 0}, 2208988800u},
  };
  for (const TimestampCase& c : cases) {
    EXPECT_EQ(TimestampOf(c.parts), c.timestamp) << c.timestamp;
    const DateTimeParts back = PartsOfTimestamp(c.timestamp);
    EXPECT_EQ(back.year, c.parts.year) << c.timestamp;
    EXPECT_EQ(back.month, c.parts.month) << c.timestamp;
    EXPECT_EQ(back.day, c.parts.day) << c.timestamp;
    EXPECT_EQ(back.hour, c.parts.hour) << c.timestamp;
    EXPECT_EQ(back.minute, c.parts.minute) << c.timestamp;
    EXPECT_EQ(back.second, c.parts.second) << c.timestamp;
  }
}

// A DOS stamp counts years from 1980 and seconds in steps of two, so 46 stands for 2026 and the
// last 5 for 10 seconds. The date fills the high word. The result equals the first row of the
// table above.
TEST(JamTimestampTest, DosStampsAreUnpackedFirst) {
  // 19 December 2026 06:05:10: date (46 << 9 | 12 << 5 | 19), time (6 << 11 | 5 << 5 | 5).
  const std::uint32_t stamp = (46u << 9 | 12u << 5 | 19u) << 16 | (6u << 11 | 5u << 5 | 5u);
  EXPECT_EQ(TimestampOfStamp(stamp), 1797660310u);
}

TEST(JamRecordsTest, HeaderInfoFieldsSitAtTheirOffsetsAndReservedBytesAreKept) {
  fx::Area area(100);
  Bytes bytes = area.info();
  // The two neighbouring counters get different values, so that swapping their offsets would show.
  fx::PutDword(bytes, 8, 7);
  fx::PutDword(bytes, 12, 5);
  // The span has a fixed extent, so the count passed must equal kHeaderInfoSize and the buffer
  // must really hold that many bytes; neither is checked here.
  const JamHeaderInfo info = DecodeHeaderInfo(std::span<const std::uint8_t, kHeaderInfoSize>(bytes.data(), 1024));
  EXPECT_EQ(info.signature, kSignature);
  EXPECT_EQ(info.dateCreated, 1700000000u);
  EXPECT_EQ(info.modCounter, 7u);
  EXPECT_EQ(info.activeMsgs, 5u);
  EXPECT_EQ(info.passwordCrc, 0xFFFFFFFFu);
  EXPECT_EQ(info.baseMsgNum, 100u);
  const HeaderInfoImage image = EncodeHeaderInfo(info);
  // Comparing the whole image also covers the bytes from 24 on, which no field check above
  // reaches; losing them on a rewrite would fail here.
  EXPECT_EQ(Bytes(image.begin(), image.end()), bytes);

  // A new area starts with zero counters, a password sum of all ones, which is also the sum of
  // empty text, and a base message number of 1. The fourth signature byte stays zero from the
  // fill.
  const HeaderInfoImage fresh = EncodeHeaderInfo(NewHeaderInfo(1797660310));
  Bytes expected(1024, 0);
  expected[0] = 'J';
  expected[1] = 'A';
  expected[2] = 'M';
  fx::PutDword(expected, 4, 1797660310);
  fx::PutDword(expected, 16, 0xFFFFFFFF);
  fx::PutDword(expected, 20, 1);
  EXPECT_EQ(Bytes(fresh.begin(), fresh.end()), expected);
}

TEST(JamRecordsTest, MessageHeaderFieldsSitAtTheirOffsets) {
  Bytes bytes(76, 0);
  // The bytes run from 1 to 76 without a repeat, so a field read from a wrong offset or with a
  // wrong width gives a different value. They also put 1, 2, 3, 4 where the signature belongs,
  // which shows that DecodeHeader fills the fields without refusing a foreign signature.
  for (std::size_t i = 0; i < 76; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  const JamMessageHeader h = DecodeHeader(std::span<const std::uint8_t, kFixedHeaderSize>(bytes.data(), 76));
  EXPECT_EQ(h.revision, fx::WordAt(bytes, 4));
  EXPECT_EQ(h.reservedWord, fx::WordAt(bytes, 6));
  EXPECT_EQ(h.subfieldLength, fx::DwordAt(bytes, 8));
  EXPECT_EQ(h.timesRead, fx::DwordAt(bytes, 12));
  EXPECT_EQ(h.msgIdCrc, fx::DwordAt(bytes, 16));
  EXPECT_EQ(h.replyCrc, fx::DwordAt(bytes, 20));
  EXPECT_EQ(h.replyTo, fx::DwordAt(bytes, 24));
  EXPECT_EQ(h.firstReply, fx::DwordAt(bytes, 28));
  EXPECT_EQ(h.nextReply, fx::DwordAt(bytes, 32));
  EXPECT_EQ(h.dateWritten, fx::DwordAt(bytes, 36));
  EXPECT_EQ(h.dateReceived, fx::DwordAt(bytes, 40));
  EXPECT_EQ(h.dateProcessed, fx::DwordAt(bytes, 44));
  EXPECT_EQ(h.messageNumber, fx::DwordAt(bytes, 48));
  EXPECT_EQ(h.attributes, fx::DwordAt(bytes, 52));
  EXPECT_EQ(h.attributes2, fx::DwordAt(bytes, 56));
  EXPECT_EQ(h.textOffset, fx::DwordAt(bytes, 60));
  EXPECT_EQ(h.textLength, fx::DwordAt(bytes, 64));
  EXPECT_EQ(h.passwordCrc, fx::DwordAt(bytes, 68));
  EXPECT_EQ(h.cost, fx::WordAt(bytes, 72));
  EXPECT_EQ(h.reservedTail, fx::WordAt(bytes, 74));
  // Writing the header back also covers bytes 0 to 3, which the field checks leave out.
  const FixedHeaderImage image = EncodeHeader(h);
  EXPECT_EQ(Bytes(image.begin(), image.end()), bytes);
}

TEST(JamRecordsTest, IndexAndLastReadRecords) {
  Bytes index;
  fx::PutDword(index, 0, 0x11223344);
  fx::PutDword(index, 4, 1024);
  const JamIndexRecord record = DecodeIndexRecord(std::span<const std::uint8_t, 8>(index.data(), 8));
  EXPECT_EQ(record.recipientCrc, 0x11223344u);
  EXPECT_EQ(record.headerOffset, 1024u);
  EXPECT_TRUE(record.IsLive());
  const IndexImage image = EncodeIndexRecord(record);
  EXPECT_EQ(Bytes(image.begin(), image.end()), index);

  // Each of these records breaks one condition of IsLive while its other field stays good. The
  // inner parentheses keep the comma between the braces from splitting the macro's argument.
  EXPECT_FALSE((JamIndexRecord{0x11223344, 0xFFFFFFFF}.IsLive()));  // no header
  EXPECT_FALSE((JamIndexRecord{0x11223344, 0x80000000}.IsLive()));  // negative offset
  EXPECT_FALSE((JamIndexRecord{0xFFFFFFFF, 1024}.IsLive()));        // deleted

  Bytes lastRead;
  // Four different values in a row make a mix-up in the order of the fields visible.
  for (std::uint32_t i = 0; i < 4; ++i) fx::PutDword(lastRead, 4 * i, 100 + i);
  const JamLastReadRecord lr = DecodeLastRead(std::span<const std::uint8_t, 16>(lastRead.data(), 16));
  EXPECT_EQ(lr, (JamLastReadRecord{100, 101, 102, 103}));
  const LastReadImage lrImage = EncodeLastRead(lr);
  EXPECT_EQ(Bytes(lrImage.begin(), lrImage.end()), lastRead);
}

TEST(JamRecordsTest, SubfieldsAreWalkedByTheirLengthsAndHighIdentifiersIgnored) {
  Bytes area;
  fx::AppendSubfield(area, {2, "Sender"});
  fx::AppendSubfield(area, {3, "Recipient", 7});
  fx::AppendSubfield(area, {6, ""});
  // A subfield takes 8 head bytes plus its data, without padding, so these start at offsets 0, 14
  // and 31. The high identifier 7 is kept in the record but does not change the walk, and the one
  // without data still counts as a subfield.
  const std::vector<JamSubfield> subs = DecodeSubfields(area);
  ASSERT_EQ(subs.size(), 3u);
  EXPECT_EQ(subs[0], (JamSubfield{2, 0, 6, "Sender"}));
  EXPECT_EQ(subs[1], (JamSubfield{3, 7, 9, "Recipient"}));
  EXPECT_EQ(subs[2], (JamSubfield{6, 0, 0, ""}));

  std::vector<std::uint8_t> written;
  AppendSubfield(written, 2, "Sender");
  Bytes expected;
  fx::AppendSubfield(expected, {2, "Sender"});
  EXPECT_EQ(Bytes(written.begin(), written.end()), expected);
}

TEST(JamRecordsTest, SubfieldWalkStaysInsideTheArea) {
  struct Case {
    const char* what;
    Bytes area;
    std::size_t count;
    std::string lastData;
  };
  // One subfield that occupies dataLength + 8 bytes, used to push the next one to a chosen offset.
  const auto filler = [](std::size_t dataLength) {
    Bytes b;
    fx::AppendSubfield(b, {2000, std::string(dataLength, 'x')});
    return b;
  };
  std::vector<Case> cases;
  {
    Bytes b;
    // The fourth value replaces the length stated in the head: it claims 1000 bytes where 6
    // follow.
    fx::AppendSubfield(b, {2, "Sender", 0, 1000});  // data runs past the area
    cases.push_back({"data cut at the end of the area", b, 1, "Sender"});
  }
  {
    Bytes b;
    // In 32 bits, 8 + 0xFFFFFFFF wraps to 7, so a bounds check that adds first would let this
    // through; the length has to be held against the bytes that remain.
    fx::AppendSubfield(b, {2, "Sender", 0, 0xFFFFFFFF});
    cases.push_back({"a huge data length", b, 1, "Sender"});
  }
  {
    Bytes b = filler(3998 - 8);  // the next subfield starts at 1-based position 3999
    fx::AppendSubfield(b, {3, "To"});
    cases.push_back({"a subfield at position 3999 is taken", b, 2, "To"});
  }
  {
    // Only 240 characters of the filler's data are kept, yet the walk must advance by all 6000, or
    // it would read a head out of the x characters.
    Bytes b = filler(6000);  // the next subfield starts at position 6009
    fx::AppendSubfield(b, {3, "To"});
    cases.push_back({"a subfield after a long one is taken", b, 2, "To"});
  }
  {
    Bytes b = filler(6000);
    cases.push_back({"long data is cut to what reading keeps", b, 1, std::string(240, 'x')});
  }
  {
    // Counted from 0, 65527 data bytes and the head fill offsets 0 to 65534. The next head starts
    // at 65535 and runs past 64 KiB, so it is the start of a subfield that decides.
    Bytes b = filler(65536 - 8 - 1);  // the next subfield starts at position 65535
    fx::AppendSubfield(b, {3, "To"});
    cases.push_back({"a subfield just under 64 KiB into the area is read", b, 2, "To"});
  }
  {
    // One byte more than the case before, and the walk stops: the filler is then the last
    // subfield, with its data cut to 240.
    Bytes b = filler(65536 - 8);  // the next subfield starts at position 65536
    fx::AppendSubfield(b, {3, "To"});
    cases.push_back({"a subfield 64 KiB into the area is not read", b, 1, std::string(240, 'x')});
  }
  {
    Bytes b;
    fx::AppendSubfield(b, {2, "Sender"});
    // Five bytes cannot hold the 8-byte head, so nothing is taken from them, while the subfield
    // before them stays.
    b.insert(b.end(), {3, 0, 0, 0, 5});  // a head cut short
    cases.push_back({"a head cut short ends the walk", b, 1, "Sender"});
  }
  for (const Case& c : cases) {
    const std::vector<JamSubfield> subs = DecodeSubfields(c.area);
    // This must stop the test on a mismatch, because back() on an empty list is undefined.
    ASSERT_EQ(subs.size(), c.count) << c.what;
    EXPECT_EQ(subs.back().data, c.lastData) << c.what;
  }
}

}  // namespace
}  // namespace tv::msgbase::jam
