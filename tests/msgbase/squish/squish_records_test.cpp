// The Squish records on their own: the recipient name hash and the
// field-by-field transfer of frame headers, message headers and index
// records against hand-built bytes.
#include <gtest/gtest.h>

#include <string>

#include "msgbase/squish/squish_records.h"
#include "squish_fixture.h"

namespace tv::msgbase::squish {
namespace {

using namespace tv::squish_test;

TEST(SquishNameHashTest, FoldsCapitalsOnlyAndKeepsThirtyOneBits) {
  // Each step multiplies the hash by 16 and adds the next character in small letters. For "abc":
  // 97 * 16 + 98 = 1650, then 1650 * 16 + 99 = 26499. "Z[" tries the edge of folding: Z becomes z,
  // but the character right after it in the table stays as it is.
  const struct {
    std::string name;
    std::uint32_t hash;
  } cases[] = {
      {"abc", 26499},
      {"ABC", 26499},
      {"", 0},
      {"\x8E", 0x8E},  // CP437 capital A umlaut: not folded
      {"\x84", 0x84},  // small a umlaut
      {"Z[", 0x7A * 16 + 0x5B},
  };
  for (const auto& c : cases) EXPECT_EQ(SquishNameHash(c.name), c.hash) << c.name;

  // Long names push bits into the top nibble, which is folded back in.
  const std::string longNames[] = {"Aunt May Of Springfield", std::string(35, 'Z'), std::string(8, '\xFF')};
  // Each character shifts the hash by four bits, so eight characters are enough to reach the top
  // of 32 bits. The 0xFF bytes would spoil the sum if they were added as negative characters.
  for (const std::string& name : longNames) {
    EXPECT_EQ(SquishNameHash(name), HashOf(name)) << name;
    EXPECT_EQ(SquishNameHash(name) & 0x80000000u, 0u);
  }
  EXPECT_EQ(SquishNameHash("aunt may of springfield"), SquishNameHash("AUNT MAY OF SPRINGFIELD"));
}

TEST(SquishRecordsTest, FrameHeaderAndIndexRecordTransferFieldByField) {
  Bytes bytes(kFrameHeader, 0);
  PutDword(bytes, kFhSignature, kSignature);
  // The four bytes of each link differ, so a wrong byte order or two swapped links would show.
  PutDword(bytes, kFhNext, 0x01020304);
  PutDword(bytes, kFhPrevious, 0x0A0B0C0D);
  PutDword(bytes, kFhFrameLength, 338);
  PutDword(bytes, kFhMessageLength, 300);
  PutDword(bytes, kFhControlLength, 20);
  PutWord(bytes, kFhType, 1);
  // The last two bytes belong to none of the fields checked below, yet encoding must give them
  // back unchanged.
  PutWord(bytes, 26, 0xBEEF);
  const SquishFrameHeader frame = DecodeFrameHeader(std::span<const std::uint8_t, 28>(bytes.data(), 28));
  EXPECT_EQ(frame.signature, kSignature);
  EXPECT_EQ(frame.nextFrame, 0x01020304u);
  EXPECT_EQ(frame.previousFrame, 0x0A0B0C0Du);
  EXPECT_EQ(frame.frameLength, 338u);
  EXPECT_EQ(frame.messageLength, 300u);
  EXPECT_EQ(frame.controlLength, 20u);
  EXPECT_EQ(frame.frameType, 1);
  const FrameHeaderImage again = EncodeFrameHeader(frame);
  EXPECT_EQ(Bytes(again.begin(), again.end()), bytes);

  Bytes record(kIndexRecord, 0);
  PutDword(record, 0, 256);
  PutDword(record, 4, 0xFFFFFFFF);
  PutDword(record, 8, 26499);
  const SquishIndexRecord decoded = DecodeIndexRecord(std::span<const std::uint8_t, 12>(record.data(), 12));
  EXPECT_EQ(decoded.frameOffset, 256u);
  EXPECT_EQ(decoded.uniqueId, -1);  // unique ids compare as signed
  EXPECT_EQ(decoded.recipientHash, 26499u);
  const IndexRecordImage encoded = EncodeIndexRecord(decoded);
  EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), record);
}

TEST(SquishRecordsTest, MessageHeaderKeepsEveryByteItDoesNotInterpret) {
  Bytes bytes(kMessageHeader, 0);
  // As 7 is odd and there are fewer than 256 bytes, no value occurs twice. A byte that is moved,
  // dropped or cleared therefore shows in the comparison after encoding.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  const SquishMessageHeader header = DecodeMessageHeader(std::span<const std::uint8_t, 238>(bytes.data(), 238));
  EXPECT_EQ(header.attributes, DwordAt(bytes, kMhAttributes));
  EXPECT_EQ(header.origin.point, WordAt(bytes, kMhOrig + 6));
  EXPECT_EQ(header.destination.zone, WordAt(bytes, kMhDest));
  EXPECT_EQ(header.writtenDate, WordAt(bytes, kMhDate));
  EXPECT_EQ(header.writtenTime, WordAt(bytes, kMhTime));
  EXPECT_EQ(header.replyTo, DwordAt(bytes, kMhReplyTo));
  EXPECT_EQ(header.replies[0], DwordAt(bytes, kMhReplies));
  const MessageHeaderImage again = EncodeMessageHeader(header);
  EXPECT_EQ(Bytes(again.begin(), again.end()), bytes);
}

}  // namespace
}  // namespace tv::msgbase::squish
