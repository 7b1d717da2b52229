/*
 * Draws the banner and the main-menu screen from one shared colour set, current, which RunColours
 * or MenuColours replaces. The drawing code reads whatever set is current, so the colours must be
 * chosen first. MainMenuScreen does this itself; TitleBanner does not. MainMenu then runs the menu
 * over that screen, with choice kept between calls.
 */
#include "shell/title_screen.h"

#include "ui/menu.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace tv::shell {
namespace {

constexpr const char* kProgramName = "Tarvelin";
constexpr const char* kVersionText = "v. 2.5";

constexpr std::uint8_t kShade = 177;  // medium shade
constexpr std::uint8_t kBlock = 219;  // full block

ColourSet current = RunColourSet(false);
int choice = 1;

bool Monochrome() { return ui::TheScreen().Monochrome(); }

}  // namespace

ColourSet RunColourSet(bool monochrome) {
  if (monochrome) return {.frame = 15, .band = 0, .pattern = 7, .bannerBackground = 0, .message = 15};
  return {.frame = 15, .band = 4, .pattern = 5, .bannerBackground = 1, .message = 14};
}

ColourSet MenuColourSet(bool monochrome) {
  if (monochrome) return {.frame = 15, .band = 0, .pattern = 7, .bannerBackground = 0, .message = 15};
  return {.frame = 15, .band = 4, .pattern = 1, .bannerBackground = 4, .message = 14};
}

void RunColours() { current = RunColourSet(Monochrome()); }
void MenuColours() { current = MenuColourSet(Monochrome()); }
const ColourSet& CurrentColours() { return current; }

// A run from the menu leaves the menu set current, so on a colour display its banner background is
// 4, where an unattended run has 1.
void TitleBanner() {
  ui::Screen& screen = ui::TheScreen();
  screen.Clear();
  ui::OpenWindow(screen, 2, 1, 80, 5, ui::kFrameDouble, current.frame, current.bannerBackground);
  screen.WriteCentred(2, kProgramName, current.message, current.bannerBackground);
  screen.WriteCentred(3, kVersionText, current.message, current.bannerBackground);
  screen.MoveCursor(1, 8);
  screen.Refresh();
}

void MainMenuScreen() {
  MenuColours();
  ui::Screen& screen = ui::TheScreen();
  screen.SetCursorShape(0, 0);
  screen.Fill(1, 1, ui::kColumns, 24, kShade, current.frame, current.pattern);
  // Drawn after the pattern because rows 1 and 2 overlap it. A full block shows just its
  // foreground, so the band colour goes there, and the texts below take it as their background to
  // blend in.
  screen.Fill(1, 1, ui::kColumns, 2, kBlock, current.band, 0);
  screen.Fill(1, 25, ui::kColumns, 25, kBlock, current.band, 0);
  screen.WriteCentred(1, kProgramName, current.frame, current.band);
  screen.WriteCentred(2, kVersionText, current.frame, current.band);
  screen.Refresh();
  choice = 1;
}

// Static, so the returned reference stays valid.
const std::vector<std::string>& MainMenuItems() {
  static const std::vector<std::string> items{"   Send Fax", "   Configuration File", "   Instructions", "   Quit"};
  return items;
}

std::optional<int> MainMenu() {
  ui::MenuDefinition menu;
  menu.heading1 = kProgramName;
  menu.heading2 = "Main Menu";
  menu.items = MainMenuItems();
  menu.colours = {.frameFg = current.frame,
                  .frameBg = current.band,
                  .headingFg = current.message,
                  .itemFg = current.frame,
                  .highlightFg = 0,
                  .highlightBg = 7};
  return ui::RunMenu(ui::TheScreen(), menu, choice);
}

}  // namespace tv::shell
