/*
 * Draws box frames and cleared windows by turning every edge, corner and inside into a Fill on the
 * screen model. OpenWindow clears the inside, then hands the rectangle to DrawFrame, which picks
 * the characters of the style once and paints the edges before the corners. Nothing is kept
 * between calls.
 */
#include "ui/window.h"

#include <array>

namespace tv::ui {
namespace {

// CP437 box-drawing characters, per style.
struct FrameChars {
  std::uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

constexpr std::array<FrameChars, 3> kFrames{{
    {' ', ' ', ' ', ' ', ' ', ' '},
    {218, 191, 192, 217, 196, 179},
    {201, 187, 200, 188, 205, 186},
}};

const FrameChars& CharsOf(int style) {
  // A style outside the table, such as -1 or 3, is drawn as a double line rather than read past
  // the array.
  if (style < 0 || style >= static_cast<int>(kFrames.size())) style = kFrameDouble;
  return kFrames[static_cast<std::size_t>(style)];
}

}  // namespace

void DrawFrame(Screen& screen, int col1, int row1, int col2, int row2, int style, int fg, int bg) {
  if (col2 <= col1 || row2 <= row1) return;
  const FrameChars& f = CharsOf(style);
  screen.Fill(col1 + 1, row1, col2 - 1, row1, f.horizontal, fg, bg);
  screen.Fill(col1 + 1, row2, col2 - 1, row2, f.horizontal, fg, bg);
  screen.Fill(col1, row1 + 1, col1, row2 - 1, f.vertical, fg, bg);
  screen.Fill(col2, row1 + 1, col2, row2 - 1, f.vertical, fg, bg);
  screen.Fill(col1, row1, col1, row1, f.topLeft, fg, bg);
  screen.Fill(col2, row1, col2, row1, f.topRight, fg, bg);
  screen.Fill(col1, row2, col1, row2, f.bottomLeft, fg, bg);
  screen.Fill(col2, row2, col2, row2, f.bottomRight, fg, bg);
}

void OpenWindow(Screen& screen, int col1, int row1, int col2, int row2, int style, int fg, int bg) {
  // There is an inside only from three columns and rows up: columns 5 to 7 leave column 6.
  if (col2 - col1 >= 2 && row2 - row1 >= 2) screen.Fill(col1 + 1, row1 + 1, col2 - 1, row2 - 1, ' ', fg, bg);
  DrawFrame(screen, col1, row1, col2, row2, style, fg, bg);
}

}  // namespace tv::ui
