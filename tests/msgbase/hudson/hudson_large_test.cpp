// Long texts and large boards: a text of hundreds of blocks is read to its
// end and no further, and a board of 16,000 messages opens, scans whole and
// takes a post.
#include <gtest/gtest.h>

#include <string>

#include "hudson_fixture.h"
#include "msgbase/hudson/hudson_msg_base.h"

namespace tv::msgbase {
namespace {

namespace fx = tv::testing::hudson_fixture;
using fx::HudsonTest;

class HudsonLargeTest : public HudsonTest {};

std::string LongText(std::size_t blocks) {
  std::string text;
  for (std::size_t i = 0; text.size() < blocks * 255 - 1; ++i) text += "word" + std::to_string(i) + " ";
  text.resize(blocks * 255 - 1);
  return text + "\r";
}

TEST_F(HudsonLargeTest, ATextOf300BlocksIsReadToItsEndAndNoFurther) {
  const std::string text = LongText(300);
  fx::Base files;
  files.Add({.number = 1, .text = "before\r"});
  files.Add({.number = 2, .text = text});
  files.Add({.number = 3, .text = "after\r"});
  files.Write();
  auto base = Opened(1);
  base->ScanFrom(2);
  ASSERT_TRUE(base->ScanFound());
  base->LoadHeader();
  std::string read;
  base->BeginTextRead();
  for (char c = base->NextTextChar(); !base->AtTextEnd(); c = base->NextTextChar()) read += c;
  EXPECT_EQ(read.size(), text.size());
  EXPECT_EQ(read, text);
  EXPECT_EQ(base->LastReadError(), 0);
}

// The last message's text ends with the file: its final block is read,
// and a header naming one block more is refused, not read past the end.
TEST_F(HudsonLargeTest, ATextEndingWithTheFileIsReadWholeAndOneBlockMoreIsRefused) {
  const std::string text = LongText(300);
  fx::Base files;
  files.Add({.number = 1, .text = text});
  files.Write();
  auto base = Opened(1);
  base->GoToPosition(0);
  base->LoadHeader();
  base->BeginTextRead();
  std::size_t lines = 0;
  std::string joined;
  for (std::string line = base->NextTextLine(79); !base->AtTextEnd(); line = base->NextTextLine(79)) {
    ++lines;
    joined += line;  // each cut line keeps its final blank
  }
  EXPECT_GT(lines, 900u);
  EXPECT_EQ(joined, text.substr(0, text.size() - 1));
  EXPECT_EQ(base->LastReadError(), 0);

  auto headers = fx::ReadBaseFile("MSGHDR.BBS");
  fx::PutWord(headers, 10, 301);
  tv::testing::WriteBytes(fx::BaseFilePath("MSGHDR.BBS"), headers);
  base->LoadHeader();
  EXPECT_EQ(base->LastReadError(), kHudsonUnsoundRecord);
}

TEST_F(HudsonLargeTest, ABoardOf16000MessagesOpensScansAndTakesAPost) {
  constexpr int kMessages = 16000;
  fx::Base files;
  for (int n = 1; n <= kMessages; ++n)
    files.Add({.number = static_cast<std::uint16_t>(n), .board = 7, .text = "Text " + std::to_string(n) + "\r"});
  files.Write();
  auto base = Opened(7);
  EXPECT_EQ(base->MessageCount(), kMessages);
  int seen = 0;
  int last = 0;
  for (base->ScanFrom(1); base->ScanFound(); base->ScanNext()) {
    base->LoadHeader();
    EXPECT_EQ(base->MessageNumber(), last + 1);
    last = base->MessageNumber();
    ++seen;
  }
  EXPECT_EQ(seen, kMessages);

  base->BeginNewMessage();
  base->PutSubject("555/one more");
  base->AddLine("the 16001st");
  ASSERT_EQ(base->SaveMessage(), 0);
  EXPECT_EQ(base->HighestNumber(), kMessages + 1);
  base->ScanFrom(kMessages + 1);
  ASSERT_TRUE(base->ScanFound());
  base->LoadHeader();
  EXPECT_EQ(base->SubjectText(), "555/one more");
  EXPECT_EQ(fx::WordAt(fx::ReadBaseFile("MSGINFO.BBS"), 4 + 2 * 7), kMessages + 1);
  EXPECT_EQ(Bound(7)->CheckArea(), AreaReport{});
}

}  // namespace
}  // namespace tv::msgbase
