// The Ezycom records on their own: file names, the header record field by
// field, the name CRC and the last-read offsets.
#include <gtest/gtest.h>

#include "msgbase/ezycom/ezycom_fixture.h"
#include "msgbase/ezycom/ezycom_records.h"

namespace tv::msgbase::ezycom {
namespace {

namespace fx = testing::ezycom_fixture;
using testing::Bytes;

// A directory number is (area - 1) / 100 + 1, so 100 still falls in AREA1 and 101 starts AREA2.
// File names pad the number to three digits or keep its first three: 1234 gives 123, in AREA13.
TEST(EzycomRecordsTest, AreaDirectoriesHoldAHundredAreasAndFileNamesThreeDigits) {
  struct Case {
    int area;
    const char* dir;
    const char* header;
    const char* text;
  };
  for (const Case& c : {Case{1, "AREA1", "MsgH001.BBS", "MsgT001.BBS"},
                        Case{12, "AREA1", "MsgH012.BBS", "MsgT012.BBS"},
                        Case{100, "AREA1", "MsgH100.BBS", "MsgT100.BBS"},
                        Case{101, "AREA2", "MsgH101.BBS", "MsgT101.BBS"},
                        Case{1234, "AREA13", "MsgH123.BBS", "MsgT123.BBS"}}) {
    EXPECT_EQ(AreaDirectoryName(c.area), c.dir) << c.area;
    EXPECT_EQ(HeaderFileName(c.area), c.header) << c.area;
    EXPECT_EQ(TextFileName(c.area), c.text) << c.area;
  }
}

// The values differ from field to field, so two swapped fields would show up. Words such as 0xFEDC
// and 0x8001 have the top bit set and must not turn negative, while the text length is signed and
// must stay -5.
TEST(EzycomRecordsTest, HeaderDecodesEveryFieldAndEncodesToTheSameBytes) {
  fx::Message m;
  m.replyTo = 0x1234;
  m.seeAlso = 0xFEDC;
  m.dest = {2, 250, 14, 3};
  m.orig = {1, 0x8001, 7, 0xFFFF};
  m.cost = 99;
  m.msgAttr = 0x5A;
  m.netAttr = 0xA5;
  m.reserved = 0x77;
  m.to = "Aunt May";
  m.from = "Joe Caller";
  // 72 characters fill the subject completely: its 73 bytes include the length byte.
  m.subject = std::string(72, 's');
  const Bytes bytes = fx::HeaderBytes(m, 0x01020304, -5);
  HeaderImage image{};
  std::copy(bytes.begin(), bytes.end(), image.begin());

  const EzycomMsgHeader h = DecodeHeader(image);
  EXPECT_EQ(h.replyTo, 0x1234);
  EXPECT_EQ(h.seeAlso, 0xFEDC);
  EXPECT_EQ(h.textOffset, 0x01020304);
  EXPECT_EQ(h.textLength, -5);
  EXPECT_EQ(h.destAddr, (NetAddress{2, 250, 14, 3}));
  EXPECT_EQ(h.origAddr, (NetAddress{1, 0x8001, 7, 0xFFFF}));
  EXPECT_EQ(h.cost, 99);
  EXPECT_EQ(h.msgAttr, 0x5A);
  EXPECT_EQ(h.netAttr, 0xA5);
  EXPECT_EQ(h.reserved, 0x77);
  EXPECT_EQ(h.postDate, m.postDate);
  EXPECT_EQ(h.recvDate, m.recvDate);
  EXPECT_EQ(h.whoTo, "Aunt May");
  EXPECT_EQ(h.whoFrom, "Joe Caller");
  EXPECT_EQ(h.subject, std::string(72, 's'));

  // Comparing whole records also covers the bytes behind the short names, which the fixture leaves
  // zero.
  const HeaderImage again = EncodeHeader(h);
  EXPECT_EQ(Bytes(again.begin(), again.end()), bytes);
}

// A name field of 36 bytes holds a length byte and 35 characters, so 36 is the first length that
// must be cut. Taken as it stands, the 200 would run from byte 42 to byte 241, past the end of the
// 186-byte record.
TEST(EzycomRecordsTest, LengthBytesBeyondTheFieldAreCutToIt) {
  Bytes bytes = fx::HeaderBytes(fx::Message{}, 0, 0);
  bytes[41] = 200;   // whoTo
  bytes[77] = 36;    // whoFrom, one more than it holds
  bytes[113] = 255;  // subject
  HeaderImage image{};
  std::copy(bytes.begin(), bytes.end(), image.begin());
  const EzycomMsgHeader h = DecodeHeader(image);
  EXPECT_EQ(h.whoTo.size(), 35u);
  EXPECT_EQ(h.whoFrom.size(), 35u);
  EXPECT_EQ(h.subject.size(), 72u);
}

TEST(EzycomRecordsTest, NameCrcIsTheUninvertedCrc32OfTheUpperCasedName) {
  // The standard CRC-32 of "123456789" is CBF43926; the register before the
  // final complement is its complement.
  EXPECT_EQ(NameCrc("123456789"), ~0xCBF43926u);
  EXPECT_EQ(NameCrc("aunt may"), NameCrc("AUNT MAY"));
  EXPECT_NE(NameCrc("Aunt May"), NameCrc("Aunt Mae"));
  EXPECT_EQ(NameCrc(""), 0xFFFFFFFFu);

  // An entry is eight bytes, low byte first: the CRC in four, then the area and the last number in
  // two each.
  const FastIndexImage entry = EncodeFastIndexEntry(0x11223344, 12, 0xBEEF);
  EXPECT_EQ(Bytes(entry.begin(), entry.end()), (Bytes{0x44, 0x33, 0x22, 0x11, 12, 0, 0xEF, 0xBE}));
}


// Each group takes 17 words, or 34 bytes, and its first word is skipped. The offset is therefore
// 34 * ((n - 1) / 16) + 2 + 2 * ((n - 1) % 16): 16 gives 0 + 2 + 30 = 32, and 17 gives 34 + 2 + 0
// = 36, stepping over the word at 34.
TEST(EzycomRecordsTest, LastReadWordsComeInGroupsOfSixteenAfterAnUnusedWord) {
  EXPECT_EQ(LastCombWordOffset(1), 2u);
  EXPECT_EQ(LastCombWordOffset(16), 32u);
  EXPECT_EQ(LastCombWordOffset(17), 36u);
  EXPECT_EQ(LastCombWordOffset(32), 66u);
  EXPECT_EQ(LastCombWordOffset(33), 70u);
}

}  // namespace
}  // namespace tv::msgbase::ezycom
