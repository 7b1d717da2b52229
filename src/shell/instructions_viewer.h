// The instructions viewer: the operator's manual in a scrolling browser.
#pragma once
#include <string_view>

namespace tv::shell {

inline constexpr const char* kInstructionsFileName = "Tarvelin.doc";

// Blacks out the screen, shows "Press ESC to Exit" on row 24 and browses
// the file until Esc. A file that cannot be opened gives one line at the
// cursor, left for two seconds or until a key. The caller restores the
// screen afterwards.
void ShowInstructions(std::string_view fileName);

}  // namespace tv::shell
