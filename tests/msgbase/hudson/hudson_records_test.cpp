// Field-by-field transfer of the Hudson records against hand-built bytes.
#include <gtest/gtest.h>

#include "hudson_fixture.h"
#include "msgbase/hudson/hudson_records.h"

namespace tv::msgbase::hudson {
namespace {

namespace fx = tv::testing::hudson_fixture;
using tv::testing::Bytes;

// Checks the Hudson record codecs against byte images placed by hand, so a wrong offset shows up
// even where encoding and decoding err alike. Most images are compared in both directions: bytes
// to struct and struct back to bytes. The tests work in memory alone and need no message base on
// disk.
TEST(HudsonRecordsTest, HeaderDecodesEveryFieldAndEncodesToTheSameBytes) {
  Bytes bytes(187, 0);
  // Offset 0 gets 0x0101, offset 2 gets 0x0303 and so on up to 0x1313 at 18, so two swapped fields
  // cannot pass. Both halves of each word are equal, which leaves byte order to 0xBEEF at offset
  // 22.
  for (std::size_t at = 0; at < 20; at += 2) fx::PutWord(bytes, at, static_cast<std::uint16_t>(0x0101 * (at + 1)));
  bytes[20] = 21;
  bytes[21] = 22;
  fx::PutWord(bytes, 22, 0xBEEF);
  bytes[24] = 0x81;
  bytes[25] = 0x42;
  bytes[26] = 200;
  fx::Text(bytes, 27, 6, "01:02");
  fx::Text(bytes, 33, 9, "04-05-06");
  // A text field is a length byte and its characters: 35 characters fill the 36 bytes from 42 to
  // 77, right up to the next field.
  fx::Text(bytes, 42, 36, std::string(35, 't'));
  fx::Text(bytes, 78, 36, "from");
  fx::Text(bytes, 114, 73, std::string(72, 's'));

  const HudsonHeader h = DecodeHeader(std::span<const std::uint8_t, kHeaderSize>(bytes.data(), kHeaderSize));
  EXPECT_EQ(h.msgNumber, 0x0101);
  EXPECT_EQ(h.repliesTo, 0x0303);
  EXPECT_EQ(h.nextReply, 0x0505);
  EXPECT_EQ(h.readCount, 0x0707);
  EXPECT_EQ(h.firstBlock, 0x0909);
  EXPECT_EQ(h.blockCount, 0x0B0B);
  EXPECT_EQ(h.destNet, 0x0D0D);
  EXPECT_EQ(h.destNode, 0x0F0F);
  EXPECT_EQ(h.origNet, 0x1111);
  EXPECT_EQ(h.origNode, 0x1313);
  EXPECT_EQ(h.destZone, 21);
  EXPECT_EQ(h.origZone, 22);
  EXPECT_EQ(h.cost, 0xBEEF);
  EXPECT_EQ(h.msgFlags, 0x81);
  EXPECT_EQ(h.netFlags, 0x42);
  EXPECT_EQ(h.board, 200);
  EXPECT_EQ(h.writeTime, "01:02");
  EXPECT_EQ(h.writeDate, "04-05-06");
  EXPECT_EQ(h.toName, std::string(35, 't'));
  EXPECT_EQ(h.fromName, "from");
  EXPECT_EQ(h.subject, std::string(72, 's'));

  const HeaderImage encoded = EncodeHeader(h);
  EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), bytes);
}

TEST(HudsonRecordsTest, TextsLongerThanTheirFieldAreCut) {
  HudsonHeader h;
  h.toName = std::string(50, 'n');
  h.subject = std::string(90, 's');
  const HeaderImage bytes = EncodeHeader(h);
  EXPECT_EQ(bytes[42], 35);
  EXPECT_EQ(bytes[78], 0);  // fromName untouched by the long toName
  EXPECT_EQ(bytes[114], 72);
  const ToEntryImage to = EncodeToEntry(std::string(40, 'x'));
  EXPECT_EQ(to[0], 35);
  EXPECT_EQ(DecodeToEntry(to), std::string(35, 'x'));
}

TEST(HudsonRecordsTest, InfoBoardCountsLieAtFourPlusTwiceTheBoard) {
  HudsonInfo info = NewBaseInfo();
  info.highNumber = 0x1234;
  info.messageTotal = 9;
  info.boardTotals[0] = 5;      // board 1
  info.boardTotals[199] = 0x0102;  // board 200
  const InfoImage bytes = EncodeInfo(info);
  Bytes expected(406, 0);
  // The test never sets the low number; the 1 comes from NewBaseInfo.
  fx::PutWord(expected, 0, 1);
  fx::PutWord(expected, 2, 0x1234);
  fx::PutWord(expected, 4, 9);
  fx::PutWord(expected, 4 + 2 * 1, 5);
  // Boards count from 1 but boardTotals from 0. Board 200 is element 199 and lies at 404, the last
  // word of the 406 bytes.
  fx::PutWord(expected, 4 + 2 * 200, 0x0102);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);
  EXPECT_EQ(DecodeInfo(bytes), info);
}

TEST(HudsonRecordsTest, IndexEntryAndTextBlock) {
  const IndexImage index = EncodeIndexEntry({0xFFFF, 7});
  EXPECT_EQ(Bytes(index.begin(), index.end()), (Bytes{0xFF, 0xFF, 7}));
  EXPECT_EQ(DecodeIndexEntry(index).number, kDeletedNumber);

  TextBlockImage image{};
  image[0] = 2;
  image[1] = 'o';
  image[2] = 'k';
  // This byte lies beyond the used count of 2, yet both directions must carry it along.
  image[255] = 'z';
  const HudsonTextBlock block = DecodeTextBlock(image);
  EXPECT_EQ(block.used, 2);
  EXPECT_EQ(block.chars[0], 'o');
  EXPECT_EQ(block.chars[254], 'z');
  EXPECT_EQ(EncodeTextBlock(block), image);
  EXPECT_EQ(LastReadWordOffset(1), 0u);
  // Two bytes for each board, counted from board 1: 2 * (200 - 1) = 398.
  EXPECT_EQ(LastReadWordOffset(200), 398u);
}

}  // namespace
}  // namespace tv::msgbase::hudson
