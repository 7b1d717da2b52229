/*
 * Checks window drawing by painting a whole screen with a marker character, drawing over it and
 * reading cells back. The parameterized test runs once per frame style and covers border, blanked
 * interior and untouched surroundings; a separate test shows that drawing just a frame keeps the
 * interior.
 */
#include "ui/window.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tv::ui {
namespace {

struct FrameCase {
  int style;
  // The initializers in the suite below are positional, so reordering these fields would silently
  // swap the expected characters.
  std::uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

// What the case is about, for the test name and gtest's messages.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << "style " << c.style; }

class WindowTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(WindowTest, FrameUsesTheStyleCharactersAndFillsTheInside) {
  const FrameCase& c = GetParam();
  Screen screen;
  screen.Fill(1, 1, kColumns, kRows, 'x', 7, 0);
  // The numbers are inclusive corners, not a size: columns 3 to 10 and rows 2 to 6, leaving
  // columns 4 to 9 and rows 3 to 5 as the inside.
  OpenWindow(screen, 3, 2, 10, 6, c.style, 15, 1);
  const std::uint8_t attr = Attribute(15, 1);
  EXPECT_EQ(screen.At(3, 2).ch, c.topLeft);
  EXPECT_EQ(screen.At(10, 2).ch, c.topRight);
  EXPECT_EQ(screen.At(3, 6).ch, c.bottomLeft);
  EXPECT_EQ(screen.At(10, 6).ch, c.bottomRight);
  for (int col = 4; col <= 9; ++col) {
    EXPECT_EQ(screen.At(col, 2).ch, c.horizontal);
    EXPECT_EQ(screen.At(col, 6).ch, c.horizontal);
  }
  for (int row = 3; row <= 5; ++row) {
    EXPECT_EQ(screen.At(3, row).ch, c.vertical);
    EXPECT_EQ(screen.At(10, row).ch, c.vertical);
    for (int col = 4; col <= 9; ++col) {
      EXPECT_EQ(screen.At(col, row).ch, ' ');
      EXPECT_EQ(screen.At(col, row).attr, attr);
    }
  }
  EXPECT_EQ(screen.At(3, 2).attr, attr);
  // Nothing outside the rectangle changes.
  EXPECT_EQ(screen.At(2, 2).ch, 'x');
  EXPECT_EQ(screen.At(11, 4).ch, 'x');
  EXPECT_EQ(screen.At(5, 7).ch, 'x');
  EXPECT_EQ(screen.At(5, 1).ch, 'x');
}

// The kFrameNone case expects spaces, so a border left undrawn would still show 'x' and fail.
INSTANTIATE_TEST_SUITE_P(Styles, WindowTest,
                         ::testing::Values(FrameCase{kFrameDouble, 201, 187, 200, 188, 205, 186},
                                           FrameCase{kFrameSingle, 218, 191, 192, 217, 196, 179},
                                           FrameCase{kFrameNone, ' ', ' ', ' ', ' ', ' ', ' '}),
    tv::testing::PrintedCase());

TEST(DrawFrame, LeavesTheInsideAlone) {
  Screen screen;
  screen.Fill(1, 1, kColumns, kRows, 'x', 7, 0);
  DrawFrame(screen, 1, 1, 80, 25, kFrameDouble, 14, 1);
  EXPECT_EQ(screen.At(1, 1).ch, 201);
  EXPECT_EQ(screen.At(80, 25).ch, 188);
  // A cell far from every edge must keep both its character and its original colours.
  EXPECT_EQ(screen.At(40, 12).ch, 'x');
  EXPECT_EQ(screen.At(40, 12).attr, Attribute(7, 0));
}

}  // namespace
}  // namespace tv::ui
