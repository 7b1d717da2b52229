// The wrapping core on its own, over a text in one string: what each of the
// formats' rules changes.
#include "msgbase/line_wrap.h"

#include <gtest/gtest.h>

#include <string>

namespace tv::msgbase {
namespace {

// The text source handed to ReadWrappedLine. Mark and Seek let a reader that has gone past the cut
// return to it, so the remainder is fetched again for the next line.
class StringSource {
 public:
  explicit StringSource(std::string text) : text_(std::move(text)) {}
  bool Ended() const { return pos_ >= text_.size(); }
  // The end is reported as nullopt and not as a zero character, since NUL can be part of the text.
  std::optional<char> Fetch() {
    if (pos_ >= text_.size()) return std::nullopt;
    return text_[pos_++];
  }
  std::size_t Mark() const { return pos_; }
  void Seek(std::size_t at) { pos_ = at; }

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

constexpr LineRules kGeneric{.longest = 10, .skipsNul = true, .stopsAtEnd = true};
constexpr LineRules kKeepsNul{.longest = 10, .skipsNul = false, .stopsAtEnd = false};

TEST(LineWrapTest, NulIsSkippedOrKeptByTheRules) {
  // The explicit length is needed: without it the string would end at the NUL and hold only "a".
  const std::string text("a\0b\r", 4);
  StringSource skipping(text);
  EXPECT_EQ(ReadWrappedLine(skipping, kGeneric, false).text, "ab");
  StringSource keeping(text);
  EXPECT_EQ(ReadWrappedLine(keeping, kKeepsNul, false).text, std::string("a\0b", 3));
}

TEST(LineWrapTest, AtTheEndOnlyAReaderThatStopsKeepsTheWrapFlag) {
  // The last argument tells whether the line before was wrapped. At the end of the text the
  // stopping reader hands that false back, while the other one reports true.
  StringSource stopping("");
  const WrappedLine stopped = ReadWrappedLine(stopping, kGeneric, false);
  EXPECT_EQ(stopped.text, "");
  EXPECT_FALSE(stopped.wrapped);
  EXPECT_TRUE(stopped.textEnded);
  StringSource reading("");
  const WrappedLine read = ReadWrappedLine(reading, kKeepsNul, false);
  EXPECT_TRUE(read.wrapped);
  EXPECT_TRUE(read.textEnded);
}

TEST(LineWrapTest, CutsAfterTheLastBlankAndDropsOneLeadingBlankAfterTheCut) {
  // Ten characters reach into the second word, so the line is cut after the blank at index 4 and
  // the source goes back to 5.
  StringSource source("aaaa bbbbbbbb\r");
  const WrappedLine first = ReadWrappedLine(source, kGeneric, false);
  EXPECT_EQ(first.text, "aaaa ");
  EXPECT_TRUE(first.wrapped);
  EXPECT_EQ(source.Mark(), 5u);
  const WrappedLine second = ReadWrappedLine(source, kGeneric, true);
  EXPECT_EQ(second.text, "bbbbbbbb");
  EXPECT_FALSE(second.wrapped);
  StringSource blanks("  x\r");
  EXPECT_EQ(ReadWrappedLine(blanks, kGeneric, true).text, " x");
}

TEST(LineWrapTest, AWordLongerThanTheLineIsCutHardAndItsRestReadAgain) {
  // Thirteen letters without a blank leave no better place to cut than the limit of 10.
  StringSource source("abcdefghijklm\r");
  EXPECT_EQ(ReadWrappedLine(source, kGeneric, false).text, "abcdefghij");
  EXPECT_EQ(source.Mark(), 10u);
  EXPECT_EQ(ReadWrappedLine(source, kGeneric, true).text, "klm");
}

}  // namespace
}  // namespace tv::msgbase
