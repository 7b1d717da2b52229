/*
 * Checks the curses backend without a real terminal. FakeTerminal sets the environment that
 * describes a terminal, catches the output in a temporary file and feeds the input from a pipe or
 * from /dev/null. A test starts a backend on it, refreshes a Screen or reads keys, calls Finish()
 * where output matters, and searches the caught bytes for text and escape sequences. The key and
 * colour conversions are plain functions and are tested directly.
 */
#include "ui/terminal_backend.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef NCURSES_WIDECHAR
// Has to come before curses.h, which declares its wide-character functions only when this is set.
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

namespace tv::ui {
namespace {

// Sets an environment variable (nullptr: unsets it) for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string first, because setenv() may make the pointer from getenv() invalid. An
    // empty old_ means the variable was not set, which is different from being set to nothing.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    // A variable that did not exist before is removed again and not left behind as an empty one.
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A terminal of the given type and size whose output goes to a file and
// whose input is empty, so the backend can run without a real terminal.
class FakeTerminal {
 public:
  // `typed` is what the keyboard sends, all of it at once; the keyboard
  // stays connected, so a read waits for more until its time is up.
  FakeTerminal(const char* term, const char* columns, const char* lines, const char* locale = "C.UTF-8",
               const std::string& typed = {})
      : term_("TERM", term), columns_("COLUMNS", columns), lines_("LINES", lines), locale_("LC_ALL", locale) {
    // The name is copied because a later setlocale() call may overwrite the string returned here.
    // The destructor needs it to put the locale back.
    if (const char* old = std::setlocale(LC_CTYPE, nullptr)) oldLocale_ = old;
    out_ = std::tmpfile();
    int ends[2];
    // With nothing typed the input is /dev/null, where a read meets the end of the file at once
    // and does not wait. A pipe that cannot be made falls back to the same.
    if (typed.empty() || pipe(ends) != 0) {
      in_ = std::fopen("/dev/null", "r");
      return;
    }
    in_ = fdopen(ends[0], "r");
    // The writing end is kept open until the destructor. Closing it here would give the reader an
    // end of file after the typed bytes, and waiting for more keys could not be tested.
    keyboard_ = ends[1];
    EXPECT_EQ(write(keyboard_, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  }
  ~FakeTerminal() {
    std::fclose(out_);
    std::fclose(in_);
    if (keyboard_ >= 0) close(keyboard_);
    std::setlocale(LC_CTYPE, oldLocale_.c_str());
  }
  // The backend works on files that this object closes, so it must be gone first. The tests get
  // this by declaring the TerminalStart after the FakeTerminal.
  TerminalStart Start() { return TerminalBackend::Start(out_, in_); }
  std::string Output() {
    std::fflush(out_);
    // Reads the whole file from its beginning and ends at its end, so output drawn later is added
    // after what is there. A test can therefore call this twice and compare.
    std::rewind(out_);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out_)) > 0;) text.append(buffer, n);
    return text;
  }

 private:
  ScopedEnv term_, columns_, lines_, locale_;
  std::string oldLocale_ = "C";
  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  int keyboard_ = -1;
};

TEST(TerminalBackendTest, KeysFromTheTerminal) {
  struct Case {
    // Needed because the same number may be a curses key code or a character; the code alone does
    // not tell which.
    bool functionKey;
    std::uint32_t code;
    KeyPress key;
  };
  const Case cases[] = {
      {true, KEY_UP, {Key::Up, 0}},          {true, KEY_DOWN, {Key::Down, 0}},
      {true, KEY_LEFT, {Key::Left, 0}},      {true, KEY_RIGHT, {Key::Right, 0}},
      {true, KEY_HOME, {Key::Home, 0}},      {true, KEY_END, {Key::End, 0}},
      {true, KEY_A1, {Key::Home, 0}},        {true, KEY_C1, {Key::End, 0}},
      {true, KEY_PPAGE, {Key::PageUp, 0}},   {true, KEY_NPAGE, {Key::PageDown, 0}},
      {true, KEY_IC, {Key::Insert, 0}},      {true, KEY_DC, {Key::Delete, 0}},
      {true, KEY_BACKSPACE, {Key::Backspace, 0}}, {true, KEY_BTAB, {Key::ShiftTab, 0}},
      {true, KEY_ENTER, {Key::Enter, 0}},    {true, static_cast<std::uint32_t>(KEY_F(1)), {Key::F1, 0}},
      {true, static_cast<std::uint32_t>(KEY_F(5)), {Key::F5, 0}},
      {true, static_cast<std::uint32_t>(KEY_F(10)), {Key::F10, 0}},
      {true, static_cast<std::uint32_t>(KEY_F(12)), {Key::F12, 0}},
      {false, '\t', {Key::Tab, 0}},          {false, '\r', {Key::Enter, 0}},
      {false, '\n', {Key::Enter, 0}},        {false, 0x1B, {Key::Esc, 0}},
      {false, 0x7F, {Key::Backspace, 0}},    {false, 0x08, {Key::Backspace, 0}},
      {false, 'a', {Key::Char, 'a'}},        {false, ' ', {Key::Char, ' '}},
      {false, '\\', {Key::Char, '\\'}},      {false, 0xDF, {Key::Char, '\xE1'}},  // sharp s
      {false, 0xE9, {Key::Char, '\x82'}},    // e acute
  };
  for (const Case& c : cases) {
    const auto key = DecodeTerminalKey(c.functionKey, c.code);
    ASSERT_TRUE(key.has_value()) << c.code;
    EXPECT_EQ(*key, c.key) << c.code;
  }
}

// Keys with no counterpart give nullopt and not some character. The euro sign is among them
// because code page 437 does not have it.
TEST(TerminalBackendTest, CodesThatMeanNothingAreNoKeys) {
  EXPECT_EQ(DecodeTerminalKey(true, static_cast<std::uint32_t>(KEY_F(13))), std::nullopt);
  EXPECT_EQ(DecodeTerminalKey(true, KEY_MOUSE), std::nullopt);
  EXPECT_EQ(DecodeTerminalKey(false, 0x01), std::nullopt);  // Ctrl-A
  EXPECT_EQ(DecodeTerminalKey(false, 0x20AC), std::nullopt);  // euro sign
}

// What the keyboard sends for Home, End, Delete and F10 in tmux and on the
// Linux console: some of these forms are missing from some terminal entries,
// and must still come as one key each, never as Esc and characters.
TEST(TerminalBackendTest, EscapeSequencesAreOneKeyWhateverTheTerminalType) {
  // Linux console F2 has two brackets. The unknown sequence ending in 99~ and the Esc directly
  // followed by 1 are swallowed whole, so after Insert only 7 and x arrive. The literal is split
  // before "1x" because 1 is a hex digit and would join the escape.
  const std::string typed = std::string("\x1b[1~\x1b[4~\x1b[3~\x1b[21~\x1b[24~\x1b[[B\x1b[99~") +
                            "\x1bOA\x1b[2~7\x1b" "1x";
  const std::vector<KeyPress> expected{{Key::Home, 0},  {Key::End, 0}, {Key::Delete, 0}, {Key::F10, 0},
                                       {Key::F12, 0},   {Key::F2, 0},  {Key::Up, 0},     {Key::Insert, 0},
                                       {Key::Char, '7'}, {Key::Char, 'x'}};
  for (const char* term : {"xterm-256color", "tmux-256color", "screen", "linux", "vt100"}) {
    FakeTerminal terminal(term, "80", "25", "C.UTF-8", typed);
    TerminalStart start = terminal.Start();
    // A terminal type that cannot be started here, for instance for lack of a terminal entry, ends
    // the test as skipped and gives the reason.
    if (!start.backend) GTEST_SKIP() << start.error;
    // The pipe stays open, so the loop below ends only when a read with a limit of 500 runs out
    // without a key.
    std::vector<KeyPress> keys;
    while (std::optional<KeyPress> key = start.backend->ReadKey(500)) keys.push_back(*key);
    EXPECT_EQ(keys, expected) << term;
  }
}

TEST(TerminalBackendTest, ALoneEscIsTheEscKey) {
  FakeTerminal terminal("xterm-256color", "80", "25", "C.UTF-8", "\x1b");
  TerminalStart start = terminal.Start();
  ASSERT_NE(start.backend, nullptr) << start.error;
  // Esc also begins the longer sequences, so it can be reported only once nothing has followed it.
  // The second read shows that no further key was made from it.
  EXPECT_EQ(start.backend->ReadKey(), (KeyPress{Key::Esc, 0}));
  EXPECT_EQ(start.backend->ReadKey(300), std::nullopt);
}

TEST(TerminalBackendTest, DosColoursInCursesNumbers) {
  // DOS has blue as 1 and red as 4, curses the other way round, so those two bits change places:
  // DOS 6 (brown) is curses 3 (yellow). The bright half adds 8, so DOS 12 becomes 8 + 1 = 9.
  const int expected[16] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN, COLOR_RED, COLOR_MAGENTA,
                            COLOR_YELLOW, COLOR_WHITE, 8 + COLOR_BLACK, 8 + COLOR_BLUE, 8 + COLOR_GREEN,
                            8 + COLOR_CYAN, 8 + COLOR_RED, 8 + COLOR_MAGENTA, 8 + COLOR_YELLOW, 8 + COLOR_WHITE};
  for (int colour = 0; colour < 16; ++colour) EXPECT_EQ(CursesColour(colour), expected[colour]) << colour;
}

TEST(TerminalBackendTest, RefusesWithoutATerminalType) {
  // TERM is removed altogether, and the message has to name it so that the user knows what to set.
  ScopedEnv term("TERM", nullptr);
  TerminalStart start = TerminalBackend::Start();
  EXPECT_EQ(start.backend, nullptr);
  EXPECT_NE(start.error.find("TERM"), std::string::npos) << start.error;
}

TEST(TerminalBackendTest, RefusesAnUnknownTerminalType) {
  FakeTerminal terminal("no-such-terminal-type", "80", "25");
  TerminalStart start = terminal.Start();
  EXPECT_EQ(start.backend, nullptr);
  EXPECT_NE(start.error.find("no-such-terminal-type"), std::string::npos) << start.error;
}

TEST(TerminalBackendTest, RefusesATerminalSmallerThan80By24) {
  // 79x25 is short of columns only and 80x23 of rows only, so each limit is tested by itself. The
  // message must also give the size that was found, such as "(this one: 79x25)".
  const char* sizes[][2] = {{"79", "25"}, {"80", "23"}, {"79", "24"}, {"40", "10"}};
  for (const auto& size : sizes) {
    FakeTerminal terminal("xterm-256color", size[0], size[1]);
    TerminalStart start = terminal.Start();
    EXPECT_EQ(start.backend, nullptr) << size[0] << "x" << size[1];
    EXPECT_NE(start.error.find("at least 80 columns and 24 rows"), std::string::npos) << start.error;
    EXPECT_NE(start.error.find(std::string("(this one: ") + size[0] + "x" + size[1] + ")"), std::string::npos)
        << start.error;
  }
}

TEST(TerminalBackendTest, On24RowsShowsRows1To24) {
  FakeTerminal terminal("xterm-256color", "80", "24");
  TerminalStart start = terminal.Start();
  ASSERT_NE(start.backend, nullptr) << start.error;
  Screen screen;
  screen.WriteAt(1, 24, "row twenty-four", 7, 0);
  screen.WriteAt(1, 25, "row twenty-five", 7, 0);
  // The cursor is on the row that a 24-row terminal cannot show; the refresh must still draw the
  // other rows.
  screen.MoveCursor(1, 25);
  start.backend->Refresh(screen);
  start.backend->Finish();
  const std::string out = terminal.Output();
  EXPECT_NE(out.find("row twenty-four"), std::string::npos);
  EXPECT_EQ(out.find("row twenty-five"), std::string::npos);
}

TEST(TerminalBackendTest, ShowsCodePageCellsAsUnicode) {
  FakeTerminal terminal("xterm-256color", "80", "25");
  TerminalStart start = terminal.Start();
  ASSERT_NE(start.backend, nullptr) << start.error;
  EXPECT_TRUE(start.backend->HasColours());
  EXPECT_TRUE(start.backend->Interactive());
  Screen screen;
  screen.Fill(1, 3, 80, 3, 177, 15, 1);
  // In code page 437 these bytes are a double-line corner, line and corner, a sharp s, a light
  // shade and a full block. They must come out as the matching Unicode characters, with the 177 of
  // the fill as a medium shade.
  screen.WriteAt(1, 1, "\xC9\xCD\xBB Stra\xE1" "e \xB0\xDB", 14, 4);
  screen.WriteAt(75, 25, "Ende!", 7, 0);  // up to the bottom right cell
  start.backend->Refresh(screen);
  EXPECT_EQ(start.backend->ReadKey(), std::nullopt);  // input has ended: no key can come
  start.backend->Finish();
  start.backend->Refresh(screen);  // after Finish: nothing more, and no harm
  const std::string out = terminal.Output();
  EXPECT_NE(out.find("\u2554\u2550\u2557 Stra\u00DFe \u2591\u2588"), std::string::npos);
  EXPECT_NE(out.find("\u2592\u2592\u2592\u2592"), std::string::npos);
  EXPECT_NE(out.find("Ende!"), std::string::npos);
}

TEST(TerminalBackendTest, DrawsTheSixteenColours) {
  FakeTerminal terminal("xterm-256color", "80", "25");
  TerminalStart start = terminal.Start();
  ASSERT_NE(start.backend, nullptr) << start.error;
  Screen screen;
  screen.WriteAt(1, 5, "yellow on red", 14, 4);
  start.backend->Refresh(screen);
  start.backend->Finish();
  const std::string out = terminal.Output();
  const auto text = out.find("yellow on red");
  ASSERT_NE(text, std::string::npos);
  // Only the output ahead of the text is searched, since colours take effect on what is written
  // after them.
  const std::string before = out.substr(0, text);
  EXPECT_NE(before.rfind("\x1b[93m"), std::string::npos);  // bright yellow foreground
  EXPECT_NE(before.rfind("\x1b[41m"), std::string::npos);  // red background
}

TEST(TerminalBackendTest, WithoutUnicodeLinesAreDrawnWithTheTerminalsLineCharacters) {
  // The C locale has no UTF-8, so the backend must find another way to show box characters.
  FakeTerminal terminal("xterm-256color", "80", "25", "C");
  TerminalStart start = terminal.Start();
  ASSERT_NE(start.backend, nullptr) << start.error;
  Screen screen;
  screen.WriteAt(1, 1, "\xC9\xCD\xBB Stra\xE1" "e", 15, 1);
  start.backend->Refresh(screen);
  start.backend->Finish();
  const std::string out = terminal.Output();
  EXPECT_EQ(out.find("\xE2\x95"), std::string::npos);  // no UTF-8 box drawing
  // Corners and line, in the line-drawing set of the terminal.
  const auto lines = out.find("lqk");
  ASSERT_NE(lines, std::string::npos);
  const auto lineSet = out.rfind("\x1b(0", lines);
  ASSERT_NE(lineSet, std::string::npos);
  // ESC ( 0 switches to the line-drawing set and ESC ( B back to text. The last switch back must
  // lie before the last switch to lines, or the terminal would show the letters lqk themselves.
  const auto textSet = out.rfind("\x1b(B", lines);
  EXPECT_TRUE(textSet == std::string::npos || textSet < lineSet);
  // The sharp s has no form in this locale and becomes a question mark, while the letters around
  // it stay.
  EXPECT_NE(out.find("Stra?e"), std::string::npos);
}

TEST(TerminalBackendTest, FinishGivesBackTheScreenAndTheCursor) {
  FakeTerminal terminal("xterm-256color", "80", "25");
  TerminalStart start = terminal.Start();
  ASSERT_NE(start.backend, nullptr) << start.error;
  Screen screen;
  screen.HideCursor();
  start.backend->Refresh(screen);
  const std::string drawn = terminal.Output();
  EXPECT_NE(drawn.find("\x1b[?25l"), std::string::npos);  // cursor hidden while the menu shows
  start.backend->Finish();
  start.backend->Finish();  // twice is harmless
  // Cuts off what was there before Finish(), so the sequences looked for below can only come from
  // finishing.
  const std::string after = terminal.Output().substr(drawn.size());
  EXPECT_NE(after.find("\x1b[?25h"), std::string::npos);   // cursor visible again
  EXPECT_NE(after.find("\x1b[?1049l"), std::string::npos);  // the terminal's own screen is back
}

TEST(TerminalBackendTest, TerminalWithoutColoursCountsAsMonochrome) {
  // This type is an xterm whose terminal entry has no colours; it must still start, and only
  // report that it has none.
  FakeTerminal terminal("xterm-mono", "80", "25");
  TerminalStart start = terminal.Start();
  ASSERT_NE(start.backend, nullptr) << start.error;
  EXPECT_FALSE(start.backend->HasColours());
}

}  // namespace
}  // namespace tv::ui
