// Escape sequences from the keyboard. A terminal sends a function key as
// ESC followed by a CSI ("ESC [", parameter bytes 0x30-0x3F, intermediate
// bytes 0x20-0x2F, one final byte 0x40-0x7E) or SS3 ("ESC O", one final
// byte) sequence; the Linux console sends F1-F5 as "ESC [ [ A" to "E". A
// sequence is always taken as one key, whatever the terminal entry lists:
// the VT220, xterm and rxvt forms of the cursor and editing keys and F1-F12
// are known, any other complete sequence stands for no key at all, never for
// Esc followed by its characters.
#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

#include "ui/keys.h"

namespace tv::ui {

struct EscapeDecoding {
  bool complete = false;        // false: the bytes so far begin a sequence
  std::optional<KeyPress> key;  // when complete: the key, nullopt for none
  std::size_t used = 0;         // when complete: the bytes it took; the rest is input of its own
};

// Decodes the bytes that follow a key press of ESC (bytes[0] is ESC).
// moreMayCome: more bytes can still arrive; when false, what has come is all
// there is (a lone ESC is then the Esc key, a sequence cut short no key).
EscapeDecoding DecodeEscapeSequence(std::string_view bytes, bool moreMayCome);

}  // namespace tv::ui
