// A vertical menu: a framed box with two heading lines over numbered items,
// one of them highlighted. The operator moves the highlight with the arrows,
// Home and End, and picks with Enter or with an item's number key.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "ui/screen.h"
#include "ui/window.h"

namespace tv::ui {

struct MenuColours {
  int frameFg = 15, frameBg = 4;       // frame and the box's inside
  int headingFg = 14;                  // heading lines, on frameBg
  int itemFg = 15;                     // items, on frameBg
  int highlightFg = 0, highlightBg = 7;
};

struct MenuDefinition {
  std::string heading1;
  std::string heading2;
  std::vector<std::string> items;  // numbered 1, 2, ... on screen
  int col = 0, row = 0;            // top-left corner of the box; 0 centres it
  int frameStyle = kFrameDouble;
  MenuColours colours;
};

// Where a menu's box lies on the screen.
struct MenuBox {
  int col1, row1, col2, row2;
  int firstItemRow;  // row of item 1; item k is on firstItemRow + k - 1
};
MenuBox MenuBoxOf(const MenuDefinition& menu);

// Draws the menu and lets the operator pick. `choice` holds the item
// highlighted first (out-of-range values start at item 1) and receives the
// item picked. Returns the picked number, 0 when Esc leaves the menu (the
// highlighted item stays in `choice`), nullopt when no key can ever come.
std::optional<int> RunMenu(Screen& screen, const MenuDefinition& menu, int& choice);

}  // namespace tv::ui
