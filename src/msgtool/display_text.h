// How message bytes are shown on standard output. The text stays in the
// board's character set, except on a UTF-8 terminal, where the bytes from
// 128 up are shown as the code page 437 characters they stand for. Control
// bytes (0 to 31 but TAB, and 127) are always written in caret notation, so
// a control line reads "^AINTL 1:2/3 4:5/6" and no byte of a message can
// send the terminal an escape sequence.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tv::msgtool {

enum class Charset {
  Board,        // bytes from 128 up written unchanged
  Cp437AsUtf8,  // bytes from 128 up written as UTF-8 of their CP437 glyph
};

struct ShownText {
  std::string text;
  std::size_t width = 0;  // terminal columns the text takes
};

ShownText ShowText(std::string_view bytes, Charset charset);

// Cp437AsUtf8 when standard output is a terminal and the locale's character
// set is UTF-8, Board otherwise.
Charset OutputCharset();

}  // namespace tv::msgtool
