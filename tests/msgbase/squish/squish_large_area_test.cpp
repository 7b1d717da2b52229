// Squish texts and areas beyond the sizes of the original buffers: a text
// past 34,000 bytes is read to its end and no further, and an area of more
// than 5,200 messages opens, is read and emptied whole, and takes posts.
// Such an area's index is longer than the page of it kept in memory: the
// rest goes through the scratch file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/squish/squish_msg_base.h"
#include "platform/dos_error.h"
#include "squish_fixture.h"
#include "support/temp_dir.h"

namespace tv::msgbase {
namespace {

using namespace tv::squish_test;
using tv::testing::ReadBytes;

class SquishLargeAreaTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The settings outlive a single test, so they go back to their defaults before each one.
    squish::Settings() = squish::SizeSettings{};
  }

  static void WriteArea(std::int32_t messages) {
    SquishArea area;
    for (std::int32_t i = 1; i <= messages; ++i) {
      FixtureMessage m;
      m.text = "request " + std::to_string(i) + "\r";
      area.Add(m);
    }
    area.Write("fax");
  }

  static std::unique_ptr<SquishMsgBase> Opened() {
    auto base = std::make_unique<SquishMsgBase>();
    base->BindArea("fax");
    EXPECT_EQ(base->OpenArea(), 0);
    return base;
  }
};

TEST_F(SquishLargeAreaTest, ALetterPast34000BytesIsReadToItsEnd) {
  std::string text;
  std::vector<std::string> lines;
  for (int i = 0; text.size() < 40000; ++i) {
    lines.push_back("Line " + std::to_string(i) + std::string(60, 'x'));
    text += lines.back() + "\r";
  }
  lines.push_back("");  // the text ends after its last CR
  SquishArea area;
  FixtureMessage m;
  m.text = text;
  area.Add(m);
  // A second message lies right behind the long one, so a read running past the frame would bring
  // in extra lines and fail the comparison.
  FixtureMessage next;
  next.text = "NEXT MESSAGE\r";
  area.Add(next);
  area.Write("fax");

  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  base->BeginTextRead();
  // The text makes 583 entries with the empty last one; the cap of 1000 only stops a read that
  // never reaches the end.
  std::vector<std::string> read;
  while (!base->AtTextEnd() && read.size() < 1000) read.push_back(base->NextTextLine(78));
  EXPECT_EQ(read, lines);
  EXPECT_EQ(base->LastReadError(), 0);
}

TEST_F(SquishLargeAreaTest, AnAreaOfMoreThan5200MessagesIsReadEmptiedAndTakesPosts) {
  constexpr std::int32_t kMessages = 5300;
  WriteArea(kMessages);

  auto base = Opened();
  base->BeginNewMessage();
  base->PutRecipientName("Aunt May");
  base->AddText("posted\r");
  ASSERT_EQ(base->SaveMessage(), 0);
  EXPECT_EQ(base->MessageNumber(), kMessages + 1);

  std::vector<std::int32_t> visited;
  for (base->ScanFrom(1); base->ScanFound(); base->ScanNext()) {
    base->LoadHeader();
    base->BeginTextRead();
    const std::string line = base->NextTextLine(78);
    const std::int32_t number = base->MessageNumber();
    EXPECT_EQ(line, number > kMessages ? "posted" : "request " + std::to_string(number));
    visited.push_back(number);
    ASSERT_EQ(base->DeleteMessage(), 0) << number;
  }
  ASSERT_EQ(visited.size(), static_cast<std::size_t>(kMessages + 1));
  for (std::size_t i = 0; i < visited.size(); ++i) EXPECT_EQ(visited[i], static_cast<std::int32_t>(i + 1));
  EXPECT_EQ(base->MessageCount(), 0);
  EXPECT_EQ(std::filesystem::file_size("fax.SQI"), 0u);
  EXPECT_TRUE(base->CheckArea().empty());
}

// As the fax run deletes: downward, while another program posts a message
// above the scan.
TEST_F(SquishLargeAreaTest, AnAreaOfMoreThanAPageIsEmptiedDownwardWhileAMessageArrives) {
  constexpr std::int32_t kMessages = 2 * squish::IndexSnapshot::kPageRecords + 100;
  WriteArea(kMessages);
  auto base = Opened();
  std::int32_t expected = kMessages;
  for (base->ScanFrom(kMessages); base->ScanFound(); base->ScanPrevious(), --expected) {
    base->LoadHeader();
    ASSERT_EQ(base->MessageNumber(), expected);
    ASSERT_EQ(base->DeleteMessage(), 0) << expected;
    if (expected == kMessages / 2) {
      auto poster = Opened();
      poster->BeginNewMessage();
      poster->AddText("posted\r");
      ASSERT_EQ(poster->SaveMessage(), 0);
    }
  }
  EXPECT_EQ(expected, 0);
  EXPECT_EQ(base->MessageCount(), 1);
  base->ScanFrom(1);
  EXPECT_EQ(base->MessageNumber(), kMessages + 1);
  EXPECT_TRUE(base->CheckArea().empty());
}

// Without a scratch file the index is not held: the area shows no message
// and takes no change, and its files stay as they were.
TEST_F(SquishLargeAreaTest, AnIndexLongerThanAPageWithoutAScratchFileRefusesChanges) {
  WriteArea(squish::IndexSnapshot::kPageRecords + 1);
  const std::vector<std::uint8_t> data = ReadBytes("fax.SQD"), index = ReadBytes("fax.SQI");
  const char* saved = std::getenv("TMPDIR");
  const std::string had = saved != nullptr ? saved : "";
  setenv("TMPDIR", (Dir() / "missing").c_str(), 1);
  auto base = Opened();
  base->ScanFrom(1);
  EXPECT_FALSE(base->ScanFound());
  base->BeginNewMessage();
  base->AddText("posted\r");
  EXPECT_EQ(base->SaveMessage(), kSquishNoIndex);
  base->CloseArea();
  platform::TakeIoResult();
  if (saved != nullptr) setenv("TMPDIR", had.c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_EQ(ReadBytes("fax.SQD"), data);
  EXPECT_EQ(ReadBytes("fax.SQI"), index);
}

}  // namespace
}  // namespace tv::msgbase
