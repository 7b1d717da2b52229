// Showing message bytes: caret notation for control bytes, CP437 on UTF-8.
#include "msgtool/display_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tv::msgtool {
namespace {

TEST(DisplayTextTest, ControlBytesUseCaretNotationInBothCharsets) {
  const std::string control("\x01INTL 1:2/3 4:5/6", 17);
  for (const Charset charset : {Charset::Board, Charset::Cp437AsUtf8}) {
    const ShownText shown = ShowText(control, charset);
    EXPECT_EQ(shown.text, "^AINTL 1:2/3 4:5/6");
    EXPECT_EQ(shown.width, 18u);
    EXPECT_EQ(ShowText(std::string("a\x1b[2Jb\x7f\0", 8), charset).text, "a^[[2Jb^?^@");
    EXPECT_EQ(ShowText("a\tb", charset).text, "a\tb");
  }
}

TEST(DisplayTextTest, HighBytesPassUnchangedInTheBoardCharset) {
  const std::string text("caf\x82 \xc9", 6);
  const ShownText shown = ShowText(text, Charset::Board);
  EXPECT_EQ(shown.text, text);
  EXPECT_EQ(shown.width, 6u);
}

TEST(DisplayTextTest, HighBytesBecomeTheirCp437CharactersOnUtf8) {
  // 0x82 is e acute, 0xC9 the double-line corner, 0xE1 sharp s in code page 437.
  const ShownText shown = ShowText(std::string("caf\x82 \xc9\xe1", 7), Charset::Cp437AsUtf8);
  EXPECT_EQ(shown.text, "caf\u00e9 \u2554\u00df");
  EXPECT_EQ(shown.width, 7u);
}

}  // namespace
}  // namespace tv::msgtool
