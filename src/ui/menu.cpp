/*
 * Lays out, draws and runs a numbered menu. RunMenu gets the geometry from MenuBoxOf, draws the
 * box once, then loops: ShowHighlight repaints the items, a key is read, and the index moves or
 * the menu ends. The zero-based index drives the highlight, and choice follows it as a number from
 * 1. MenuBoxOf and the drawing helpers share the same line counts and margin, so these must be
 * changed together.
 */
#include "ui/menu.h"

#include <algorithm>

namespace tv::ui {
namespace {

constexpr int kHeadingLines = 2;
constexpr int kSeparatorLines = 1;
constexpr int kMargin = 2;  // blanks between the frame and the longest line

// " 1   Send Fax": the number, then the item text as given.
std::string NumberedItem(const MenuDefinition& menu, int index) {
  // The text follows the number directly, so any gap between them has to be part of the item.
  return std::to_string(index + 1) + menu.items[static_cast<std::size_t>(index)];
}

int InnerWidth(const MenuDefinition& menu) {
  std::size_t widest = std::max(menu.heading1.size(), menu.heading2.size());
  for (int i = 0; i < static_cast<int>(menu.items.size()); ++i) widest = std::max(widest, NumberedItem(menu, i).size());
  // The limit leaves two screen columns for the frame.
  return std::min(static_cast<int>(widest) + 2 * kMargin, kColumns - 2);
}

int ItemCount(const MenuDefinition& menu) { return static_cast<int>(menu.items.size()); }

void DrawItem(Screen& screen, const MenuDefinition& menu, const MenuBox& box, int index, bool highlighted) {
  const MenuColours& c = menu.colours;
  int fg = highlighted ? c.highlightFg : c.itemFg;
  int bg = highlighted ? c.highlightBg : c.frameBg;
  int row = box.firstItemRow + index;
  screen.Fill(box.col1 + 1, row, box.col2 - 1, row, ' ', fg, bg);
  std::string text = NumberedItem(menu, index);
  // Text may run into the right margin but not onto the frame: an inside width of 78 leaves room
  // for 76 characters.
  int room = box.col2 - box.col1 - 1 - kMargin;
  if (static_cast<int>(text.size()) > room) text.resize(static_cast<std::size_t>(std::max(room, 0)));
  screen.WriteAt(box.col1 + 1 + kMargin, row, text, fg, bg);
}

void DrawBox(Screen& screen, const MenuDefinition& menu, const MenuBox& box) {
  const MenuColours& c = menu.colours;
  OpenWindow(screen, box.col1, box.row1, box.col2, box.row2, menu.frameStyle, c.frameFg, c.frameBg);
  int centre = (box.col1 + box.col2 + 1) / 2;
  auto centred = [&](int row, const std::string& text) {
    int col = centre - static_cast<int>(text.size()) / 2;
    screen.WriteAt(std::max(col, box.col1 + 1), row, text, c.headingFg, c.frameBg);
  };
  centred(box.row1 + 1, menu.heading1);
  centred(box.row1 + 2, menu.heading2);
  int separator = box.row1 + 1 + kHeadingLines;
  // Without a frame there is no separator line, though MenuBoxOf still reserves its row.
  if (menu.frameStyle == kFrameNone) return;
  bool single = menu.frameStyle == kFrameSingle;
  std::uint8_t line = single ? 196 : 205, left = single ? 195 : 204, right = single ? 180 : 185;  // CP437 tees
  screen.Fill(box.col1, separator, box.col1, separator, left, c.frameFg, c.frameBg);
  screen.Fill(box.col1 + 1, separator, box.col2 - 1, separator, line, c.frameFg, c.frameBg);
  screen.Fill(box.col2, separator, box.col2, separator, right, c.frameFg, c.frameBg);
}

// Repaints every item, which also clears the old highlight without having to remember where it
// was.
void ShowHighlight(Screen& screen, const MenuDefinition& menu, const MenuBox& box, int index) {
  for (int i = 0; i < ItemCount(menu); ++i) DrawItem(screen, menu, box, i, i == index);
  screen.MoveCursor(box.col1 + 1 + kMargin, box.firstItemRow + index);
  screen.Refresh();
}

}  // namespace

// Centring splits the spare space evenly. A longest line of 20 gives width 26 and columns 28 to
// 53, with 27 free on either side; four items give height 9, rows 9 to 17, and items on rows 13 to
// 16.
MenuBox MenuBoxOf(const MenuDefinition& menu) {
  int width = InnerWidth(menu) + 2;
  int height = 2 + kHeadingLines + kSeparatorLines + ItemCount(menu);
  MenuBox box{};
  box.col1 = menu.col > 0 ? menu.col : (kColumns - width) / 2 + 1;
  box.row1 = menu.row > 0 ? menu.row : (kRows - height) / 2 + 1;
  box.col2 = std::min(box.col1 + width - 1, kColumns);
  box.row2 = std::min(box.row1 + height - 1, kRows);
  box.firstItemRow = box.row1 + 1 + kHeadingLines + kSeparatorLines;
  return box;
}

std::optional<int> RunMenu(Screen& screen, const MenuDefinition& menu, int& choice) {
  int count = ItemCount(menu);
  // An empty menu returns before anything is drawn, with choice unchanged; this also keeps count
  // from being zero in the remainders below.
  if (count == 0) return 0;
  int index = (choice >= 1 && choice <= count) ? choice - 1 : 0;
  MenuBox box = MenuBoxOf(menu);
  DrawBox(screen, menu, box);
  for (;;) {
    // Set before each key is read, so Enter, Esc and the end of input all leave the highlighted
    // item in choice.
    choice = index + 1;
    ShowHighlight(screen, menu, box, index);
    std::optional<KeyPress> key = screen.ReadKey();
    if (!key) return std::nullopt;
    switch (key->key) {
      // Adding count before the remainder keeps the value from going negative: with 4 items, Up
      // from index 0 gives 3.
      case Key::Up: index = (index + count - 1) % count; break;
      case Key::Down: index = (index + 1) % count; break;
      case Key::Home: case Key::PageUp: index = 0; break;
      case Key::End: case Key::PageDown: index = count - 1; break;
      case Key::Enter: return choice;
      case Key::Esc: return 0;
      case Key::Char:
        // One digit picks at once, so items from 10 on are reached by moving the highlight. A
        // digit above the item count is ignored.
        if (key->ch >= '1' && key->ch <= '9' && key->ch - '0' <= count) {
          index = key->ch - '1';
          choice = index + 1;
          // The loop is left without another pass, so the picked item is highlighted here first.
          ShowHighlight(screen, menu, box, index);
          return choice;
        }
        break;
      default: break;
    }
  }
}

}  // namespace tv::ui
