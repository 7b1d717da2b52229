// The line readers take what a base holds in memory in one piece
// (TextAtHand); every line and wrap flag must be what reading one character
// at a time through NextTextChar gives, across the formats' read windows,
// control lines, words longer than a line and a NUL that ends the text.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "msgbase/factory/make_msg_base.h"
#include "msgbase/line_wrap.h"
#include "support/temp_dir.h"
#include "support/text_line.h"

namespace tv::msgbase {
namespace {

// The reader as it was before TextAtHand: one virtual call per character.
class CharByCharSource {
 public:
  explicit CharByCharSource(MsgBase& base) : base_(base) {}
  bool Ended() { return base_.AtTextEnd(); }
  std::optional<char> Fetch() {
    const char c = base_.NextTextChar();
    if (base_.AtTextEnd()) return std::nullopt;
    return c;
  }
  std::int32_t Mark() { return base_.TextPosition(); }
  void Seek(std::int32_t position) { base_.SetTextPosition(position); }

 private:
  MsgBase& base_;
};

using Line = tv::testing::TextLine;

struct FormatCase {
  const char* name;
  const char* area;
  bool stopsAtEnd;  // the generic reader; a Fido reader reads on at the end
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// A text of about 13 KB: more than three of the largest read windows.
std::string LongText(bool nulNearTheEnd) {
  std::string text;
  for (int paragraph = 0; paragraph < 40; ++paragraph) {
    text += "Paragraph " + std::to_string(paragraph) + ":";
    for (int word = 0; word < 40; ++word) text += " word" + std::to_string(word * paragraph);
    text += '\r';
    if (paragraph % 7 == 3) text += std::string(300, 'x') + "\n\r";    // longer than any line
    if (paragraph % 5 == 1) text += "soft\x8D" "return  two  blanks\r";
  }
  if (nulNearTheEnd) text += "before the end" + std::string(1, '\0') + "never read\r";
  return text + "last line without a CR";
}

class TextAtHandTest : public tv::testing::TempDirTest, public ::testing::WithParamInterface<FormatCase> {
 protected:
  // An area whose last message holds `text`.
  std::unique_ptr<MsgBase> AreaWith(const std::string& text) {
    std::filesystem::create_directories("area/AREA1");
    std::unique_ptr<MsgBase> base = NewBoundMsgBase(GetParam().area);
    EXPECT_NE(base, nullptr);
    if (base == nullptr) return base;
    EXPECT_EQ(base->CreateArea(1000, 0), 0);
    EXPECT_EQ(base->OpenArea(), 0);
    for (const std::string& letter : {std::string("A first letter, so that the second's text starts further on\r"), text}) {
      base->BeginNewMessage();
      base->PutSenderName("Ann");
      base->PutRecipientName("Ben");
      base->PutSubject("555-1212 / Test");
      base->PutDateText("12-19-26");
      base->PutTimeText("09:05");
      base->FlagLocal(true);
      base->AddControlLine("\x01MSGID: 1:2/3 12345678");
      base->AddText(letter);
      EXPECT_EQ(base->SaveMessage(), 0);
    }
    return base;
  }

  static std::vector<Line> ReadLines(MsgBase& base, std::uint16_t width, bool oneCharAtATime) {
    base.ScanFrom(base.HighestNumber());
    base.LoadHeader();
    base.BeginTextRead();
    std::vector<Line> lines;
    bool wrapped = false;
    while (!base.AtTextEnd() && lines.size() < 2000) {
      if (oneCharAtATime) {
        CharByCharSource source(base);
        const LineRules rules{.longest = std::min<std::size_t>(width, kLongestLine), .skipsNul = true,
                              .stopsAtEnd = GetParam().stopsAtEnd};
        WrappedLine line = ReadWrappedLine(source, rules, wrapped);
        wrapped = line.wrapped;
        lines.push_back({line.text, wrapped});
      } else {
        std::string text = base.NextTextLine(width);
        lines.push_back({text, base.LastLineWrapped()});
      }
    }
    return lines;
  }
};

TEST_P(TextAtHandTest, LinesAreThoseOfReadingOneCharacterAtATime) {
  for (const bool nul : {false, true}) {
    std::unique_ptr<MsgBase> base = AreaWith(LongText(nul));
    ASSERT_NE(base, nullptr);
    for (const std::uint16_t width : {10, 78, 255}) {
      const std::vector<Line> expected = ReadLines(*base, width, true);
      ASSERT_GT(expected.size(), 90u) << "width " << width;
      EXPECT_EQ(ReadLines(*base, width, false), expected) << "width " << width << (nul ? ", NUL in the text" : "");
    }
    base->CloseArea();
    std::filesystem::remove_all("area");
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, TextAtHandTest,
                         ::testing::Values(FormatCase{"Fido", "Farea/", false}, FormatCase{"Squish", "Sarea/fax", true},
                                           FormatCase{"Jam", "Jarea/fax", true},
                                           FormatCase{"Ezycom", "E   1area/", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tv::msgbase
