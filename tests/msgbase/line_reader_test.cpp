// The generic NextTextLine and the Add operations of MsgBase, on a message
// base that keeps one message's text in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/msg_base.h"
#include "support/inert_msg_base.h"
#include "support/text_line.h"

namespace tv::msgbase {
namespace {

// Text in one string; the text position is the index of the next character.
class MemoryMsgBase : public tv::testing::InertMsgBase {
 public:
  explicit MemoryMsgBase(std::string text = {}) : text_(std::move(text)) {}

  void Restart() {
    pos_ = 0;
    atEnd_ = false;
    wrappedLine = false;
  }
  const std::string& Text() const { return text_; }

  char NextTextChar() override {
    if (pos_ >= text_.size()) {
      atEnd_ = true;
      return 0;
    }
    return text_[pos_++];
  }
  bool AtTextEnd() override { return atEnd_; }
  std::int32_t TextPosition() override { return static_cast<std::int32_t>(pos_); }
  void SetTextPosition(std::int32_t position) override { pos_ = static_cast<std::size_t>(position); }
  void AddChar(char c) override { text_ += c; }

  void BeginTextRead() override { Restart(); }
  void BeginNewMessage() override { text_.clear(); }

 private:
  std::string text_;
  std::size_t pos_ = 0;
  bool atEnd_ = false;
};

using Line = tv::testing::TextLine;

// Reads lines the way the fax export does: until AtTextEnd.
std::vector<Line> ReadAll(const std::string& text, std::uint16_t width = 78) {
  MemoryMsgBase base(text);
  base.BeginTextRead();
  std::vector<Line> lines;
  while (!base.AtTextEnd() && lines.size() < 100) {
    std::string line = base.NextTextLine(width);
    lines.push_back({line, base.LastLineWrapped()});
  }
  return lines;
}

const std::string kWord100(100, 'w');

TEST(LineReaderTest, CutsAWordLongerThanTheLineAtTheLimit) {
  const std::vector<Line> expected = {{std::string(78, 'w'), true}, {std::string(22, 'w'), true}};
  EXPECT_EQ(ReadAll(kWord100), expected);
}

TEST(LineReaderTest, WrapsAfterTheLastSpaceThatFits) {
  const std::string first = std::string(70, 'a') + " ";       // 71 characters
  const std::string second = std::string(20, 'b');            // would end at 91
  const std::vector<Line> expected = {{first, true}, {second + " end", false}, {"", true}};
  EXPECT_EQ(ReadAll(first + second + " end\r"), expected);
}

TEST(LineReaderTest, DropsOneLeadingSpaceAfterAWrappedLine) {
  const std::string b20(20, 'b');
  // Wrapped at the space in column 78; two spaces follow, one is kept.
  const std::string a77(77, 'a');
  EXPECT_EQ(ReadAll(a77 + "   " + b20 + "\r"),
            (std::vector<Line>{{a77 + " ", true}, {" " + b20, false}, {"", true}}));
  // Cut hard after 78 characters of one word; two spaces follow, one is kept.
  const std::string a78(78, 'a');
  EXPECT_EQ(ReadAll(a78 + "  " + b20 + "\r"), (std::vector<Line>{{a78, true}, {" " + b20, false}, {"", true}}));
  // A single space at the start of the next line is dropped.
  EXPECT_EQ(ReadAll(a78 + " " + b20 + "\r"), (std::vector<Line>{{a78, true}, {b20, false}, {"", true}}));
}

TEST(LineReaderTest, KeepsLeadingSpacesOfALineAfterACarriageReturn) {
  const std::vector<Line> expected = {{"one", false}, {"  two", false}, {"", true}};
  EXPECT_EQ(ReadAll("one\r  two\r"), expected);
}

TEST(LineReaderTest, LineOfExactlyTheLimitComesBackInTwoCalls) {
  const std::string solid(78, 'x');
  EXPECT_EQ(ReadAll(solid + "\rnext\r"),
            (std::vector<Line>{{solid, true}, {"", false}, {"next", false}, {"", true}}));

  const std::string spaced = std::string(40, 'x') + " " + std::string(37, 'y');  // 78 characters
  EXPECT_EQ(ReadAll(spaced + "\r"),
            (std::vector<Line>{{std::string(40, 'x') + " ", true}, {std::string(37, 'y'), false}, {"", true}}));
}

TEST(LineReaderTest, SkipsLineFeedsSoftReturnsAndNuls) {
  const std::string text = std::string("ab\ncd") + '\x8D' + "ef" + '\0' + "g\r\nh\r";
  EXPECT_EQ(ReadAll(text), (std::vector<Line>{{"abcdefg", false}, {"h", false}, {"", true}}));
  // Skipped characters do not count towards the limit.
  EXPECT_EQ(ReadAll("a\n\n\nbc\r", 3), (std::vector<Line>{{"abc", true}, {"", false}, {"", true}}));
}

TEST(LineReaderTest, GivesEmptyLinesAfterTheEnd) {
  MemoryMsgBase base("last");
  base.BeginTextRead();
  EXPECT_EQ(base.NextTextLine(78), "last");
  EXPECT_TRUE(base.AtTextEnd());
  EXPECT_TRUE(base.LastLineWrapped());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(base.NextTextLine(78), "");
    EXPECT_TRUE(base.AtTextEnd());
  }

  MemoryMsgBase empty;
  empty.BeginTextRead();
  EXPECT_EQ(empty.NextTextLine(78), "");
  EXPECT_TRUE(empty.AtTextEnd());
}

TEST(LineReaderTest, NeverReturnsMoreThan255Characters) {
  const std::vector<Line> lines = ReadAll(std::string(300, 'z'), 1000);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text.size(), 255u);
  EXPECT_EQ(lines[1].text.size(), 45u);
}

TEST(AddTextTest, AddLineEndsWithACarriageReturn) {
  MemoryMsgBase base;
  base.AddText("Hi ");
  base.AddLine("there");
  base.AddControlLine("\x01PID: x");
  base.AddText("");
  EXPECT_EQ(base.Text(), "Hi there\r\x01PID: x\r");
}

}  // namespace
}  // namespace tv::msgbase
