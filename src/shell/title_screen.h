// The program's look: the colour sets, the title banner every fax run shows
// first, and the main-menu screen with its menu.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tv::shell {

struct ColourSet {
  int frame;             // frame and title-band text
  int band;              // menu bands, band text background
  int pattern;           // background of the menu screen's shade pattern
  int bannerBackground;  // inside of the title banner
  int message;           // banner title, status and error messages
};

// The two sets for a display kind.
ColourSet RunColourSet(bool monochrome);
ColourSet MenuColourSet(bool monochrome);

// Makes the run set (or the menu set) current for the display detected.
void RunColours();
void MenuColours();
const ColourSet& CurrentColours();

// Clears the screen, draws the banner box on rows 1 to 5 with "Tarvelin"
// and "v. 2.5", and leaves the cursor at column 1, row 8.
void TitleBanner();

// Sets the menu colours, draws the patterned screen with its bands, and
// resets the remembered choice to the first item.
void MainMenuScreen();

// Shows the main menu with the remembered choice highlighted and returns the
// item picked (1 to 4), remembered for the next call; 0 when Esc left the
// menu without a pick, nullopt when no key can ever come.
std::optional<int> MainMenu();

// The item texts of the main menu, in order.
const std::vector<std::string>& MainMenuItems();

}  // namespace tv::shell
