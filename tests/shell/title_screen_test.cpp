/*
 * Checks what the title and menu drawing leaves on the screen, cell by cell, and what the menu
 * answers to keys. The fixture puts a headless backend on the global screen; keys queued through
 * keys_ are read by MainMenu, and the tests look at the result with At and RowText. The display
 * kind is set before anything is drawn, because the expected colours depend on it. Columns count
 * from 1 but string offsets from 0, so substr(35, 8) begins at column 36.
 */
#include "shell/title_screen.h"

#include <gtest/gtest.h>

#include <ostream>

#include "ui/headless_backend.h"
#include "ui/menu.h"
#include "ui/screen.h"

namespace tv::shell {
namespace {

using ui::Attribute;
using ui::TheScreen;

class TitleScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { keys_ = &ui::UseHeadless(TheScreen()); }
  void TearDown() override {
    // The display kind belongs to the global screen, so without this reset a monochrome case would
    // carry over into the next test.
    TheScreen().SetMonochrome(false);
    TheScreen().SetBackend(nullptr);
  }
  // Points to the backend installed in the screen, so it must not be used after TearDown has
  // removed that.
  ui::HeadlessBackend* keys_ = nullptr;
};

// The first two flags set up the drawing; background and titleFg are the colours expected from it.
struct BannerCase {
  const char* name;
  bool monochrome;
  bool menuRun;  // the menu colours stay in force, as in a run from the menu
  int background;
  int titleFg;
};

// What the case is about, for the test name and gtest's messages.
void PrintTo(const BannerCase& c, std::ostream* os) { *os << c.name; }

class BannerTest : public TitleScreenTest, public ::testing::WithParamInterface<BannerCase> {};

TEST_P(BannerTest, DrawsTheFramedBannerOnRows1To5) {
  const BannerCase& c = GetParam();
  ui::Screen& screen = TheScreen();
  screen.SetMonochrome(c.monochrome);
  // Starts from a full screen, so that the blank cells expected below prove that drawing the
  // banner clears what was there.
  screen.Fill(1, 1, 80, 25, 'x', 7, 0);
  // Each call puts its own colours in force, which TitleBanner then draws with. MainMenuScreen
  // also leaves its pattern on the screen, and that has to be gone afterwards too.
  if (c.menuRun) MainMenuScreen();
  else RunColours();
  TitleBanner();

  const std::uint8_t frame = Attribute(15, c.background);
  // Each corner has its own code, while 205 runs along rows 1 and 5 and 186 down columns 2 and 80.
  EXPECT_EQ(screen.At(2, 1).ch, 201);
  EXPECT_EQ(screen.At(80, 1).ch, 187);
  EXPECT_EQ(screen.At(2, 5).ch, 200);
  EXPECT_EQ(screen.At(80, 5).ch, 188);
  for (int col = 3; col <= 79; ++col) {
    EXPECT_EQ(screen.At(col, 1).ch, 205);
    EXPECT_EQ(screen.At(col, 5).ch, 205);
    EXPECT_EQ(screen.At(col, 1).attr, frame);
  }
  for (int row = 2; row <= 4; ++row) {
    EXPECT_EQ(screen.At(2, row).ch, 186);
    EXPECT_EQ(screen.At(80, row).ch, 186);
    EXPECT_EQ(screen.At(2, row).attr, frame);
    EXPECT_EQ(screen.At(1, row).ch, ' ');  // column 1 is outside the banner
    EXPECT_EQ(screen.At(1, row).attr, Attribute(7, 0));
  }
  EXPECT_EQ(screen.RowText(2).substr(35, 8), "Tarvelin");  // column 36
  EXPECT_EQ(screen.RowText(3).substr(36, 6), "v. 2.5");    // column 37
  // On colour displays the title's 14 stands out from the 15 of the frame and the inside; in
  // monochrome all of them are 15.
  EXPECT_EQ(screen.At(36, 2).attr, Attribute(c.titleFg, c.background));
  EXPECT_EQ(screen.At(42, 3).attr, Attribute(c.titleFg, c.background));
  EXPECT_EQ(screen.At(10, 3).attr, Attribute(15, c.background));  // the inside
  EXPECT_EQ(screen.At(10, 3).ch, ' ');
  for (int row = 6; row <= 25; ++row) EXPECT_EQ(screen.RowText(row), std::string(80, ' ')) << row;
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 8);
}

INSTANTIATE_TEST_SUITE_P(Displays, BannerTest,
                         ::testing::Values(BannerCase{"UnattendedColour", false, false, 1, 14},
                                           BannerCase{"MenuRunColour", false, true, 4, 14},
                                           BannerCase{"UnattendedMonochrome", true, false, 0, 15},
                                           BannerCase{"MenuRunMonochrome", true, true, 0, 15}),
                         [](const ::testing::TestParamInfo<BannerCase>& info) { return std::string(info.param.name); });

// Calls the two colour functions directly, without a screen. In monochrome the run and the menu
// are expected to have the same set. Fields are compared one by one, so a failure names the field.
TEST(ColourSets, FollowTheDisplayKind) {
  struct Case {
    ColourSet set;
    ColourSet expected;
  };
  const Case cases[] = {
      {RunColourSet(false), {.frame = 15, .band = 4, .pattern = 5, .bannerBackground = 1, .message = 14}},
      {RunColourSet(true), {.frame = 15, .band = 0, .pattern = 7, .bannerBackground = 0, .message = 15}},
      {MenuColourSet(false), {.frame = 15, .band = 4, .pattern = 1, .bannerBackground = 4, .message = 14}},
      {MenuColourSet(true), {.frame = 15, .band = 0, .pattern = 7, .bannerBackground = 0, .message = 15}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.set.frame, c.expected.frame);
    EXPECT_EQ(c.set.band, c.expected.band);
    EXPECT_EQ(c.set.pattern, c.expected.pattern);
    EXPECT_EQ(c.set.bannerBackground, c.expected.bannerBackground);
    EXPECT_EQ(c.set.message, c.expected.message);
  }
}

struct MenuScreenCase {
  const char* name;
  bool monochrome;
  int band;
  int pattern;
};

// What the case is about, for the test name and gtest's messages.
void PrintTo(const MenuScreenCase& c, std::ostream* os) { *os << c.name; }

class MainMenuScreenTest : public TitleScreenTest, public ::testing::WithParamInterface<MenuScreenCase> {};

TEST_P(MainMenuScreenTest, DrawsThePatternBetweenBands) {
  const MenuScreenCase& c = GetParam();
  ui::Screen& screen = TheScreen();
  screen.SetMonochrome(c.monochrome);
  MainMenuScreen();

  // ASSERT stops at the first wrong cell; EXPECT could report up to 22 * 80 = 1760 of them.
  for (int row = 3; row <= 24; ++row)
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(screen.At(col, row).ch, 177) << col << "," << row;
      ASSERT_EQ(screen.At(col, row).attr, Attribute(15, c.pattern)) << col << "," << row;
    }
  for (int col = 1; col <= 80; ++col) {
    ASSERT_EQ(screen.At(col, 25).ch, 219) << col;  // a plain band, no text
    // The band's colour is the foreground here, as character 219 makes up the band. Behind the
    // title text the same colour is the background, so text and band join without a seam.
    ASSERT_EQ(screen.At(col, 25).attr, Attribute(c.band, 0)) << col;
  }
  // Samples only columns without text: the name covers 36 to 43 on row 1, so 35 and 44 are its
  // direct neighbours.
  for (int row = 1; row <= 2; ++row)
    for (int col : {1, 20, 35, 44, 80}) {
      EXPECT_EQ(screen.At(col, row).ch, 219);
      EXPECT_EQ(screen.At(col, row).attr, Attribute(c.band, 0));
    }
  EXPECT_EQ(screen.RowText(1).substr(35, 8), "Tarvelin");
  EXPECT_EQ(screen.RowText(2).substr(36, 6), "v. 2.5");
  EXPECT_EQ(screen.At(36, 1).attr, Attribute(15, c.band));
  EXPECT_EQ(screen.At(37, 2).attr, Attribute(15, c.band));
  EXPECT_EQ(screen.CursorStartLine(), 0);
  EXPECT_EQ(screen.CursorEndLine(), 0);
}

TEST_P(MainMenuScreenTest, MenuShowsHeadingsAndItemsOverThePattern) {
  const MenuScreenCase& c = GetParam();
  ui::Screen& screen = TheScreen();
  screen.SetMonochrome(c.monochrome);
  MainMenuScreen();
  // Queued before the call, since MainMenu reads its keys from this queue. Esc gives 0, unlike the
  // nullopt of an empty queue.
  keys_->PushKey(ui::Key::Esc);
  EXPECT_EQ(MainMenu(), 0);

  std::string all;
  // Leaves out rows 1 and 2, so "Tarvelin" has to come from the menu's own heading and not from
  // the title band. The line feeds keep a text from matching across two rows.
  for (int row = 3; row <= 24; ++row) all += screen.RowText(row) + "\n";
  for (const char* text : {"Tarvelin", "Main Menu", "1   Send Fax", "2   Configuration File", "3   Instructions", "4   Quit"})
    EXPECT_NE(all.find(text), std::string::npos) << text;
  EXPECT_EQ(screen.At(1, 12).ch, 177);  // the pattern shows around the menu
  EXPECT_EQ(screen.At(80, 12).ch, 177);
  EXPECT_EQ(screen.RowText(25), std::string(80, static_cast<char>(219)));
}

INSTANTIATE_TEST_SUITE_P(Displays, MainMenuScreenTest,
                         ::testing::Values(MenuScreenCase{"Colour", false, 4, 1}, MenuScreenCase{"Monochrome", true, 0, 7}),
                         [](const ::testing::TestParamInfo<MenuScreenCase>& info) { return std::string(info.param.name); });

TEST_F(TitleScreenTest, MenuRemembersTheLastPickUntilTheScreenIsDrawnAgain) {
  MainMenuScreen();
  // End goes to item 4 and Up to item 3. The next call starts on 3, so Enter alone picks it again
  // and Down leads to 4. Drawing the screen anew puts the highlight back on item 1.
  keys_->PushKey(ui::Key::End);
  keys_->PushKey(ui::Key::Up);
  keys_->PushKey(ui::Key::Enter);
  EXPECT_EQ(MainMenu(), 3);
  keys_->PushKey(ui::Key::Enter);
  EXPECT_EQ(MainMenu(), 3);
  keys_->PushKey(ui::Key::Down);
  keys_->PushKey(ui::Key::Enter);
  EXPECT_EQ(MainMenu(), 4);
  MainMenuScreen();
  keys_->PushKey(ui::Key::Enter);
  EXPECT_EQ(MainMenu(), 1);
  EXPECT_EQ(MainMenu(), std::nullopt);  // no more keys
}

// The blanks separate the text from the item number in front of it, as in "1   Send Fax".
TEST(MainMenuItems, BeginWithThreeBlanks) {
  EXPECT_EQ(MainMenuItems(),
            (std::vector<std::string>{"   Send Fax", "   Configuration File", "   Instructions", "   Quit"}));
}

}  // namespace
}  // namespace tv::shell
