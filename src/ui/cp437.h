// The IBM PC character set (code page 437) the screen model stores, and its
// Unicode equivalents for terminals and plain output.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tv::ui {

// The glyph a DOS screen shows for the byte: 1 to 31 and 127 are the
// pictures of the display font (smileys, arrows), 0 and 255 show as blanks.
char32_t Cp437ToUnicode(std::uint8_t ch);

// The byte whose glyph is the code point; nullopt when code page 437 has none.
std::optional<std::uint8_t> UnicodeToCp437(char32_t cp);

// The text in UTF-8, byte by byte through Cp437ToUnicode.
std::string Cp437ToUtf8(std::string_view text);

// Appends the UTF-8 form of the code point.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace tv::ui
