// The instructions viewer: the operator's manual in a scrolling browser.
#pragma once
#include <string>
#include <string_view>

namespace tv::shell {

inline constexpr const char* kInstructionsFileName = "Tarvelin.doc";
// Where the installation puts the manual (share/doc/tarvelin below the
// install prefix the programs were built for).
inline constexpr const char* kInstalledDocDir = TARVELIN_DOC_DIR;

// Blacks out the screen, shows "Press ESC to Exit" on row 24 and browses
// the file: the one in the current directory (Tarvelin's own), or else the
// one in `installedDocDir`, until Esc. When neither can be opened, one line
// at the cursor names the file and the next two the directories it was
// looked for in, left for two seconds or until a key. The caller restores the screen
// afterwards.
void ShowInstructions(std::string_view fileName, const std::string& installedDocDir = kInstalledDocDir);

}  // namespace tv::shell
