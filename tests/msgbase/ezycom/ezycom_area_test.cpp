// Binding, opening, creating and scanning an Ezycom area over files built
// byte by byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "msgbase/ezycom/ezycom_fixture.h"
#include "msgbase/ezycom/ezycom_msg_base.h"
#include "platform/dos_error.h"

namespace tv::msgbase {
namespace {

namespace fs = std::filesystem;
namespace fx = testing::ezycom_fixture;
using testing::Bytes;
using testing::ReadBytes;

// The other fields keep the fixture's defaults, so messages here differ by recipient and attribute
// byte alone unless a test changes more.
fx::Message To(std::string name, std::uint8_t msgAttr = 0) {
  fx::Message m;
  m.to = std::move(name);
  m.msgAttr = msgAttr;
  return m;
}

class EzycomAreaTest : public testing::TempDirTest {
 protected:
  // Area 12 of the base "base": base/AREA1/MSGH012.BBS.
  fx::Area area{"base", 12};
  EzycomMsgBase base;

  // Add the messages first: Write() puts out the bytes gathered in `area` so far. A failed
  // ASSERT_EQ ends only this helper, not the test that called it.
  void WriteAndOpen() {
    area.Write();
    base.BindArea("0012base");
    ASSERT_EQ(base.OpenArea(), 0);
  }
};

TEST_F(EzycomAreaTest, MissingHeaderFileMakesAnEmptyAreaAndTheSharedFilesInLowerCase) {
  fs::create_directories("base/area1");
  // The first four characters hold the area number, padded with blanks or zeros; the rest is the
  // base directory, with or without a closing backslash.
  base.BindArea("  12base\\");
  EXPECT_EQ(base.OpenArea(), 0);
  EXPECT_EQ(base.SubAreaNumber(), 12);
  base.ScanFrom(1);
  EXPECT_FALSE(base.ScanFound());
  EXPECT_EQ(base.MessageCount(), 0);
  EXPECT_EQ(base.HighestNumber(), 0);

  EXPECT_EQ(ReadBytes("base/area1/msgh012.bbs"), Bytes{});
  EXPECT_EQ(ReadBytes("base/area1/msgt012.bbs"), Bytes{});
  EXPECT_EQ(ReadBytes("base/msgfast.bbs"), Bytes{});
  // The export map has one byte for each area and the count table one word, so both start as zeros
  // for 1024 areas: 1024 * 1 and 1024 * 2 bytes.
  EXPECT_EQ(ReadBytes("base/msgexprt.bbs"), Bytes(1024, 0));
  EXPECT_EQ(ReadBytes("base/msgcount.bbs"), Bytes(2048, 0));
}

TEST_F(EzycomAreaTest, CreatingAnAreaLeavesExistingSharedFilesAlone) {
  fs::create_directories("base/AREA1");
  // Values other than zero make it show if the open wrote fresh, zeroed tables over these.
  testing::WriteBytes("base/MSGEXPRT.BBS", Bytes(1024, 1));
  testing::WriteBytes("base/MSGCOUNT.BBS", Bytes(2048, 7));
  testing::WriteBytes("base/MSGFAST.BBS", Bytes(8, 9));
  base.BindArea("0012base");
  EXPECT_EQ(base.OpenArea(), 0);
  EXPECT_EQ(ReadBytes("base/MSGEXPRT.BBS"), Bytes(1024, 1));
  EXPECT_EQ(ReadBytes("base/MSGCOUNT.BBS"), Bytes(2048, 7));
  EXPECT_EQ(ReadBytes("base/MSGFAST.BBS"), Bytes(8, 9));
  EXPECT_FALSE(fs::exists("base/msgfast.bbs"));
}

TEST_F(EzycomAreaTest, AreasBeyondAHundredLieInTheNextDirectory) {
  // Hundreds are counted from area 1: (101 - 1) / 100 + 1 = 2 gives AREA2/MSGH101.BBS, while area
  // 100 still gives 99 / 100 + 1 = 1.
  fx::Area second("base", 101);
  second.Add(To("Somebody"));
  second.Write();
  base.BindArea("0101base\\");
  ASSERT_EQ(base.OpenArea(), 0);
  base.ScanFrom(1);
  EXPECT_TRUE(base.ScanFound());
  base.LoadHeader();
  EXPECT_EQ(base.RecipientName(), "Somebody");
}

TEST_F(EzycomAreaTest, OpenFailsWithoutAnAreaDirectoryOrAnAreaNumber) {
  // Opening may create an area's files, but the directory has to be there already; a failed open
  // leaves none behind.
  base.BindArea("0012base");
  EXPECT_NE(base.OpenArea(), 0);
  EXPECT_FALSE(fs::exists("base"));

  fs::create_directories("base/area1");
  // Zero, letters, a negative number and no text at all give no usable area number, and neither
  // call may then create files in the directory.
  for (const char* text : {"0000base", "abcdbase", "  -3base", ""}) {
    EzycomMsgBase other;
    other.BindArea(text);
    EXPECT_EQ(other.OpenArea(), kEzycomNoArea) << text;
    EXPECT_EQ(other.CreateArea(0, 0), kEzycomNoArea) << text;
  }
  EXPECT_TRUE(fs::is_empty("base/area1"));
}

TEST_F(EzycomAreaTest, ScansVisitEveryRecordAndStopOnTheLast) {
  for (const char* name : {"One", "Two", "Three"}) area.Add(To(name));
  WriteAndOpen();
  EXPECT_EQ(base.HighestNumber(), 3);
  EXPECT_EQ(base.MessageCount(), 3);

  std::vector<std::int32_t> seen;
  for (base.ScanFrom(1); base.ScanFound(); base.ScanNext()) seen.push_back(base.MessageNumber());
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 2, 3}));
  // Running off the end clears ScanFound() but leaves the position on the last message, so a loop
  // has to test ScanFound() and not the number.
  EXPECT_EQ(base.MessageNumber(), 3);
  EXPECT_EQ(base.CurrentPosition(), 3);
  EXPECT_EQ(base.DisplayNumber(), 3);

  base.ScanFrom(2);
  EXPECT_TRUE(base.ScanFound());
  EXPECT_EQ(base.MessageNumber(), 2);
  base.ScanFrom(5);
  EXPECT_FALSE(base.ScanFound());
  base.ScanFrom(0);  // the first message whose number is at least 0
  EXPECT_TRUE(base.ScanFound());
  EXPECT_EQ(base.MessageNumber(), 1);
}

// Many thousand messages (more than a 16-bit number of the name index
// holds): every one is visited once, in order, with its own header and text.
TEST_F(EzycomAreaTest, AnAreaOfManyThousandMessagesOpensAndScansWhole) {
  constexpr std::int32_t kMessages = 70000;
  for (std::int32_t i = 1; i <= kMessages; ++i) {
    fx::Message m = To("To " + std::to_string(i));
    // Each text carries its own number, so a header paired with a neighbour's text is noticed.
    m.text = std::to_string(i) + "\r";
    area.Add(m);
  }
  WriteAndOpen();
  EXPECT_EQ(base.MessageCount(), kMessages);
  std::int32_t expected = 0;
  bool inOrder = true;
  // The loop stops after the first mismatch, which leaves `expected` on the failing message for
  // the output below.
  for (base.ScanFrom(1); base.ScanFound() && inOrder; base.ScanNext()) {
    ++expected;
    base.LoadHeader();
    base.BeginTextRead();
    inOrder = base.MessageNumber() == expected && base.RecipientName() == "To " + std::to_string(expected) &&
              base.NextTextLine(78) == std::to_string(expected) && base.LastReadError() == 0;
  }
  EXPECT_TRUE(inOrder) << "message " << expected;
  EXPECT_EQ(expected, kMessages);
  // The fixture wrote a count of 0 and an empty name index; the check accepts both beside 70000
  // records.
  EXPECT_EQ(base.CheckArea(), AreaReport{});
}

TEST_F(EzycomAreaTest, ScanPreviousWalksBackAndStandsOnMessagesAgain) {
  for (const char* name : {"One", "Two", "Three"}) area.Add(To(name));
  WriteAndOpen();
  base.ScanFrom(3);
  std::vector<std::int32_t> seen;
  for (; base.ScanFound(); base.ScanPrevious()) seen.push_back(base.MessageNumber());
  EXPECT_EQ(seen, (std::vector<std::int32_t>{3, 2, 1}));
  // Unlike a forward scan, which stays on the last message, a backward one that runs out ends
  // before the first, at 0.
  EXPECT_EQ(base.MessageNumber(), 0);

  // After a forward scan ran out, a step back lands on message 2.
  base.ScanFrom(3);
  base.ScanNext();
  EXPECT_FALSE(base.ScanFound());
  base.ScanPrevious();
  EXPECT_TRUE(base.ScanFound());
  EXPECT_EQ(base.MessageNumber(), 2);

  base.GoToPosition(3);
  EXPECT_EQ(base.MessageNumber(), 3);
  base.LoadHeader();
  EXPECT_EQ(base.RecipientName(), "Three");
}

TEST_F(EzycomAreaTest, AHeaderFileOfPartRecordsCountsWholeRecordsOnly) {
  area.Add(To("One"));
  area.Add(To("Two"));
  // Two records take 2 * 186 = 372 bytes, so 28 stray bytes follow them; 400 / 186 rounds down to
  // 2.
  area.headers().resize(400, 0xEE);
  WriteAndOpen();
  EXPECT_EQ(base.HighestNumber(), 2);
  EXPECT_EQ(base.MessageCount(), 2);
  base.ScanFrom(3);
  EXPECT_FALSE(base.ScanFound());
}

TEST_F(EzycomAreaTest, ScanToNameFindsUnreceivedMessagesToEitherNameInAnyCase) {
  area.Add(To("AUNT MAY"));
  area.Add(To("Uncle Bob"));
  area.Add(To("aunt may", 0x10));  // received
  area.Add(To("Aunt May"));
  area.Add(To("Bobby"));
  area.Add(To(""));
  WriteAndOpen();

  std::vector<std::int32_t> seen;
  for (base.ScanToNameFirst("aunt may", "BOBBY"); base.ScanToNameFound(); base.ScanToNameNext())
    seen.push_back(base.MessageNumber());
  // Message 2 is to neither name, 3 matches but is received, and 6 has no recipient; 1 and 4 match
  // the first name, 5 the alias.
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 4, 5}));

  // An empty alias matches no message without a recipient.
  base.ScanToNameFirst("Nobody", "");
  EXPECT_FALSE(base.ScanToNameFound());
}

}  // namespace
}  // namespace tv::msgbase
