/*
 * Checks the mapping between code page 437 bytes and Unicode in both directions, and the UTF-8
 * text made from it. One test pins chosen glyphs, one sends bytes there and back, and the others
 * cover characters without a byte and whole strings.
 */
#include "ui/cp437.h"

#include <gtest/gtest.h>

namespace tv::ui {
namespace {

TEST(Cp437Test, GlyphsOfTheDisplayFont) {
  struct Case {
    int byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '},     {0x01, U'\u263A'}, {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},
      {0x7E, U'~'},     {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'},
      {0xB1, U'\u2592'}, {0xB2, U'\u2593'}, {0xB3, U'\u2502'}, {0xBA, U'\u2551'}, {0xBB, U'\u2557'},
      {0xBC, U'\u255D'}, {0xC4, U'\u2500'}, {0xC8, U'\u255A'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'},
      {0xDA, U'\u250C'}, {0xDB, U'\u2588'}, {0xDC, U'\u2584'}, {0xDF, U'\u2580'}, {0xE1, U'\u00DF'},
      {0xE6, U'\u00B5'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<std::uint32_t>(Cp437ToUnicode(static_cast<std::uint8_t>(c.byte))),
              static_cast<std::uint32_t>(c.glyph))
        << "byte " << c.byte;
}

// Byte 0 is left out because it shows as a space, like 0x20, and a space goes back to 0x20. If two
// other bytes shared a glyph, at least one of them would come back as the wrong number.
TEST(Cp437Test, EveryByteBut0HasAGlyphOfItsOwn) {
  for (int byte = 1; byte < 256; ++byte) {
    const auto back = UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(byte)));
    ASSERT_TRUE(back.has_value()) << byte;
    EXPECT_EQ(*back, byte);
  }
  EXPECT_EQ(UnicodeToCp437(U' '), 0x20);
}

TEST(Cp437Test, CharactersOutsideTheCodePageHaveNoByte) {
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt);  // euro sign
  EXPECT_EQ(UnicodeToCp437(U'\u00E3'), std::nullopt);  // a with tilde
  EXPECT_EQ(UnicodeToCp437(U'\n'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'\U0001F600'), std::nullopt);
}

TEST(Cp437Test, TextInUtf8) {
  EXPECT_EQ(Cp437ToUtf8("Fax"), "Fax");
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB"), "\u2554\u2550\u2557");
  EXPECT_EQ(Cp437ToUtf8("\x84\xE1\xB1"), "\u00E4\u00DF\u2592");
  // The length is given because a plain literal would end at the null byte.
  EXPECT_EQ(Cp437ToUtf8(std::string_view("\0", 1)), " ");
  std::string four;
  AppendUtf8(four, U'\U0001F600');
  EXPECT_EQ(four, "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace tv::ui
