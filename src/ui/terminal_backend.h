// The backend of the interactive program: shows the model on the terminal
// through ncurses (wide-character build) and reads keys from it. CP437 cells
// become Unicode characters, the 16 DOS colours become colour pairs.
#pragma once
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "ui/screen.h"

namespace tv::ui {

class TerminalBackend;

inline constexpr int kSmallestRows = 24;

struct TerminalStart {
  std::unique_ptr<TerminalBackend> backend;  // set when the terminal is usable
  std::string error;                         // otherwise one line saying why
};

class TerminalBackend : public Backend {
 public:
  // Takes over the terminal that TERM names on the given streams. Refuses
  // (and leaves the terminal as it was) when TERM names no terminal this
  // system knows, the terminal cannot place the cursor, or it is smaller than
  // 80 columns by 24 rows. With 24 rows the screen's row 25, which every
  // screen leaves to its background, is not shown.
  static TerminalStart Start(std::FILE* out = stdout, std::FILE* in = stdin);
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  void Changed(const Screen& screen) override { Refresh(screen); }
  void Refresh(const Screen& screen) override;
  std::optional<KeyPress> ReadKey(int timeoutMs = -1) override;
  bool Interactive() const override { return true; }
  // Gives the terminal back: cursor as it was, colours and modes restored.
  void Finish() override;

  // Whether the terminal shows colours; without them the display counts as
  // monochrome.
  bool HasColours() const;

 private:
  struct Curses;  // the curses screen and the tables made for it

  // One code from curses: a function-key code (KEY_*) or a character.
  struct Code {
    bool functionKey;
    std::uint32_t code;
  };

  explicit TerminalBackend(std::unique_ptr<Curses> curses);
  void Draw(const Screen& screen);
  // The next code, from those read ahead first; waitMs < 0 waits for ever.
  std::optional<Code> NextCode(int waitMs);
  std::optional<KeyPress> ReadEscapeSequence();

  std::unique_ptr<Curses> curses_;
  const Screen* shown_ = nullptr;
  std::deque<Code> pending_;  // read ahead behind an escape sequence
  bool interrupted_ = false;  // the last wait for a code ended by a signal
};

// Gives a terminal that a TerminalBackend holds back as it was before the
// start: modes, cursor, attributes, keypad and the terminal's own screen.
// Safe to call from a signal handler (it only writes bytes prepared at the
// start and sets the saved modes); does nothing when no terminal is held.
void RestoreTerminalAfterSignal();

// The key that a terminal code stands for: function-key codes (KEY_*) when
// functionKey is set, else a Unicode character. nullopt for codes that mean
// nothing to the program (other control characters, characters outside
// code page 437, unknown function keys).
std::optional<KeyPress> DecodeTerminalKey(bool functionKey, std::uint32_t code);

// The curses colour number of a DOS colour 0 to 15 (red and blue swap
// places; 8 to 15 are the bright ones).
int CursesColour(int dosColour);

}  // namespace tv::ui
