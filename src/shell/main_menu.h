// The interactive mode: the main menu and the actions behind its items.
#pragma once

namespace tv::shell {

// Draws the main-menu screen and loops on the menu: 1 sends the faxes
// waiting, 2 opens the configuration editor, 3 the instructions, each
// returning to the menu exactly as it was; 4 quits. Quit (or a terminal
// that can give no more keys) clears the screen, releases the save slot and
// ends the run by throwing common::RunExit{0}; the program entry restores
// the terminal and closes the log. A fatal error of a run ends the program
// too, its message left on the terminal. Never returns normally.
[[noreturn]] void RunMainMenu();

}  // namespace tv::shell
