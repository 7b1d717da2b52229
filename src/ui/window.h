// Framed windows and filled rectangles on the screen model.
#pragma once
#include <cstdint>

#include "ui/screen.h"

namespace tv::ui {

// Frame styles: 0 none, 1 single line, 2 double line.
inline constexpr int kFrameNone = 0;
inline constexpr int kFrameSingle = 1;
inline constexpr int kFrameDouble = 2;

// Draws the frame of the rectangle (corners at col1,row1 and col2,row2) in
// fg on bg; the inside is left alone. Style 0 draws blanks.
void DrawFrame(Screen& screen, int col1, int row1, int col2, int row2, int style, int fg, int bg);

// A framed window: the frame, and the inside cleared with blanks in fg on bg.
void OpenWindow(Screen& screen, int col1, int row1, int col2, int row2, int style, int fg, int bg);

}  // namespace tv::ui
