// Keys as the widgets see them, whatever backend delivered them.
#pragma once
#include <cstdint>

namespace tv::ui {

enum class Key : std::uint8_t {
  Char,  // a printable character, in KeyPress::ch
  Enter, Esc, Tab, ShiftTab, Backspace, Delete, Insert,
  Up, Down, Left, Right, Home, End, PageUp, PageDown,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

struct KeyPress {
  Key key = Key::Char;
  char ch = 0;
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

}  // namespace tv::ui
