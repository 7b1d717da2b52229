/*
 * Checks how a numbered menu is laid out, coloured and driven by keys. The tests queue keys on a
 * headless backend, call RunMenu() with a remembered item, and look at its result, the updated
 * choice and the cells left on the screen. MenuBoxOf() gives the box position, so the drawing
 * tests need no fixed coordinates. The keys have to be queued before RunMenu(), which takes them
 * from there.
 */
#include "ui/menu.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "ui/headless_backend.h"

namespace tv::ui {
namespace {

MenuDefinition SampleMenu() {
  MenuDefinition menu;
  menu.heading1 = "Tarvelin";
  menu.heading2 = "Main Menu";
  // The leading blanks leave room after the number that the menu puts in front: "1" and "   Send
  // Fax" are drawn as "1   Send Fax".
  menu.items = {"   Send Fax", "   Configuration File", "   Instructions", "   Quit"};
  menu.colours = {.frameFg = 15, .frameBg = 4, .headingFg = 14, .itemFg = 15, .highlightFg = 0, .highlightBg = 7};
  return menu;
}

// Columns count from 1 and string positions from 0, hence the col - 1.
std::string Slice(const Screen& screen, int row, int col, std::size_t length) {
  return screen.RowText(row).substr(static_cast<std::size_t>(col - 1), length);
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override { keys_ = &UseHeadless(screen_); }
  Screen screen_;
  HeadlessBackend* keys_ = nullptr;
};

TEST_F(MenuTest, DrawsHeadingsAndNumberedItemsWithTheChoiceHighlighted) {
  MenuDefinition menu = SampleMenu();
  MenuBox box = MenuBoxOf(menu);
  int choice = 3;
  keys_->PushKey(Key::Esc);
  ASSERT_EQ(RunMenu(screen_, menu, choice), 0);

  EXPECT_EQ(screen_.At(box.col1, box.row1).ch, 201);
  EXPECT_EQ(screen_.At(box.col2, box.row2).ch, 188);
  EXPECT_NE(screen_.RowText(box.row1 + 1).find("Tarvelin"), std::string::npos);
  EXPECT_NE(screen_.RowText(box.row1 + 2).find("Main Menu"), std::string::npos);
  const char* expected[] = {"1   Send Fax", "2   Configuration File", "3   Instructions", "4   Quit"};
  for (int k = 0; k < 4; ++k) {
    int row = box.firstItemRow + k;
    std::string text = screen_.RowText(row);
    std::size_t at = text.find(expected[k]);
    ASSERT_NE(at, std::string::npos) << expected[k];
    std::uint8_t attr = screen_.At(static_cast<int>(at) + 1, row).attr;
    // k counts from 0, so k == 2 is item 3, the remembered choice, and the only one in highlight
    // colours.
    EXPECT_EQ(attr, k == 2 ? Attribute(0, 7) : Attribute(15, 4)) << "item " << k + 1;
  }
  int headingCol = static_cast<int>(screen_.RowText(box.row1 + 1).find("Tarvelin")) + 1;
  EXPECT_EQ(screen_.At(headingCol, box.row1 + 1).attr, Attribute(14, 4));
  EXPECT_EQ(choice, 3);  // Esc leaves the remembered item alone
}

// The result is the picked item's number, 0 for Esc, or nullopt when the keys run out. choiceAfter
// is checked apart from it, because the choice also follows the highlight when nothing is picked.
struct KeyCase {
  const char* name;
  int startChoice;
  std::vector<KeyPress> keys;
  std::optional<int> result;
  int choiceAfter;
};

// What the case is about, for the test name and gtest's messages.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class MenuKeyTest : public MenuTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MenuKeyTest, PicksTheExpectedItem) {
  const KeyCase& c = GetParam();
  for (const KeyPress& k : c.keys) keys_->PushKey(k);
  int choice = c.startChoice;
  EXPECT_EQ(RunMenu(screen_, SampleMenu(), choice), c.result);
  EXPECT_EQ(choice, c.choiceAfter);
}

constexpr KeyPress K(Key key) { return KeyPress{key, 0}; }
constexpr KeyPress C(char ch) { return KeyPress{Key::Char, ch}; }

// The sample menu has four items, so '5' and '0' are ignored like 'x', and Enter still picks item
// 1. A start choice of 9 is replaced by 1. With Down and then Esc the result is 0, but the choice
// has moved from 1 to 2.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuKeyTest,
    ::testing::Values(
        KeyCase{"EnterPicksTheRememberedItem", 2, {K(Key::Enter)}, 2, 2},
        KeyCase{"DownMovesOn", 1, {K(Key::Down), K(Key::Down), K(Key::Enter)}, 3, 3},
        KeyCase{"DownWrapsToTheTop", 4, {K(Key::Down), K(Key::Enter)}, 1, 1},
        KeyCase{"UpWrapsToTheBottom", 1, {K(Key::Up), K(Key::Enter)}, 4, 4},
        KeyCase{"EndAndHome", 2, {K(Key::End), K(Key::Enter)}, 4, 4},
        KeyCase{"HomeGoesToTheFirst", 3, {K(Key::Home), K(Key::Enter)}, 1, 1},
        KeyCase{"NumberKeyPicksAtOnce", 1, {C('3')}, 3, 3},
        KeyCase{"NumberBeyondTheItemsIsIgnored", 1, {C('5'), C('0'), C('x'), K(Key::Enter)}, 1, 1},
        KeyCase{"OutOfRangeChoiceStartsAtTheFirst", 9, {K(Key::Enter)}, 1, 1},
        KeyCase{"EscKeepsTheHighlightedItem", 1, {K(Key::Down), K(Key::Esc)}, 0, 2},
        KeyCase{"NoMoreKeys", 2, {K(Key::Down)}, std::nullopt, 3}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(MenuTest, HighlightFollowsTheKeysAndStaysOnThePick) {
  MenuDefinition menu = SampleMenu();
  MenuBox box = MenuBoxOf(menu);
  int choice = 1;
  keys_->PushKey(Key::Down);
  keys_->PushKey(Key::Enter);
  ASSERT_EQ(RunMenu(screen_, menu, choice), 2);
  // The item's number stands three columns right of the frame's left edge; the last check of this
  // test confirms it by finding the "2" there.
  int col = box.col1 + 3;
  EXPECT_EQ(screen_.At(col, box.firstItemRow).attr, Attribute(15, 4));
  EXPECT_EQ(screen_.At(col, box.firstItemRow + 1).attr, Attribute(0, 7));
  EXPECT_EQ(Slice(screen_, box.firstItemRow + 1, col, 1), "2");
}

TEST_F(MenuTest, BoxIsCentredUnlessPlaced) {
  MenuDefinition menu = SampleMenu();
  MenuBox centred = MenuBoxOf(menu);
  // The middle of columns 1 to 80 is 40.5 and that of rows 1 to 25 is 13. The tolerance of 1
  // allows for a box whose size does not divide evenly.
  EXPECT_NEAR((centred.col1 + centred.col2) / 2.0, 40.5, 1.0);
  EXPECT_NEAR((centred.row1 + centred.row2) / 2.0, 13.0, 1.0);
  menu.col = 5;
  menu.row = 6;
  MenuBox placed = MenuBoxOf(menu);
  EXPECT_EQ(placed.col1, 5);
  EXPECT_EQ(placed.row1, 6);
  // From the top edge on row 6, the headings take rows 7 and 8 and one more row comes before the
  // items, hence 10.
  EXPECT_EQ(placed.firstItemRow, 10);
}

}  // namespace
}  // namespace tv::ui
