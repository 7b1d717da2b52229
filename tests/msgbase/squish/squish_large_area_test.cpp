// Squish texts and areas beyond the sizes of the original buffers: a text
// past 34,000 bytes is read to its end and no further, and an area of more
// than 5,200 messages opens, is read and emptied whole, and takes posts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "msgbase/squish/squish_msg_base.h"
#include "squish_fixture.h"
#include "support/temp_dir.h"

namespace tv::msgbase {
namespace {

using namespace tv::squish_test;
using tv::testing::ReadBytes;

// Both tests write their area as "fax" in the temporary directory before calling Opened, which
// binds that same name.
class SquishLargeAreaTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The settings outlive a single test, so they go back to their defaults before each one.
    squish::Settings() = squish::SizeSettings{};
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
  SquishArea area;
  for (std::int32_t i = 1; i <= kMessages; ++i) {
    FixtureMessage m;
    m.text = "request " + std::to_string(i) + "\r";
    area.Add(m);
  }
  area.Write("fax");

  auto base = Opened();
  // The fixture numbered its messages 1 to 5300, so the post must get 5301.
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
    // Deleting the current message must not make ScanNext skip or repeat one; the ids checked
    // below show this.
    ASSERT_EQ(base->DeleteMessage(), 0) << number;
  }
  ASSERT_EQ(visited.size(), static_cast<std::size_t>(kMessages + 1));
  for (std::size_t i = 0; i < visited.size(); ++i) EXPECT_EQ(visited[i], static_cast<std::int32_t>(i + 1));
  EXPECT_EQ(base->MessageCount(), 0);
  // The fixture's index held 5300 records of 12 bytes, 63600 in all; emptying the area must shrink
  // the file itself.
  EXPECT_EQ(std::filesystem::file_size("fax.SQI"), 0u);
  EXPECT_TRUE(base->CheckArea().empty());
}

}  // namespace
}  // namespace tv::msgbase
