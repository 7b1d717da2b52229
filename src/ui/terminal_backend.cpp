#include "ui/terminal_backend.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cwchar>

#include "ui/cp437.h"
#include "ui/escape_sequence.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

namespace tv::ui {
namespace {

// A lone Esc counts as the Esc key after this long. Long enough that the
// escape sequence of a function key arriving over a slow or busy line is
// not split into Esc and stray characters, short enough not to be felt.
constexpr int kEscapeDelayMs = 150;

// DOS colours 0 to 7 in curses numbers: DOS has blue at 1, curses at 4.
constexpr std::array<short, 8> kDosToCurses{COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                            COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// How a cell byte is drawn: a character, with A_ALTCHARSET where the
// locale cannot show the Unicode glyph and a line-drawing character stands in.
struct Glyph {
  wchar_t ch = L' ';
  attr_t extra = A_NORMAL;
};

// How a cell attribute is drawn.
struct Style {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  bool blank = false;  // foreground and background alike: nothing to see
};

enum class ColourMode { None, Eight, Sixteen };

bool Displayable(wchar_t ch) {
  if (ch < 0x80) return true;
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(bytes, ch, &state) != static_cast<std::size_t>(-1) && wcwidth(ch) == 1;
}

// The line-drawing stand-in of a byte whose glyph the locale cannot show;
// double lines become single ones. 0 when there is none.
chtype LineDrawingOf(std::uint8_t ch) {
  switch (ch) {
    case 179: case 186: return ACS_VLINE;
    case 196: case 205: return ACS_HLINE;
    case 218: case 201: case 213: case 214: return ACS_ULCORNER;
    case 191: case 187: case 183: case 184: return ACS_URCORNER;
    case 192: case 200: case 211: case 212: return ACS_LLCORNER;
    case 217: case 188: case 189: case 190: return ACS_LRCORNER;
    case 195: case 198: case 199: case 204: return ACS_LTEE;
    case 180: case 181: case 182: case 185: return ACS_RTEE;
    case 194: case 203: case 209: case 210: return ACS_TTEE;
    case 193: case 202: case 207: case 208: return ACS_BTEE;
    case 197: case 206: case 215: case 216: return ACS_PLUS;
    case 176: case 177: case 178: return ACS_CKBOARD;
    case 219: case 220: case 221: case 222: case 223: case 254: return ACS_BLOCK;
    case 7: case 249: case 250: return ACS_BULLET;
    case 4: return ACS_DIAMOND;
    case 16: case 26: return ACS_RARROW;
    case 17: case 27: return ACS_LARROW;
    case 24: case 30: return ACS_UARROW;
    case 25: case 31: return ACS_DARROW;
    case 156: return ACS_STERLING;
    case 227: return ACS_PI;
    case 241: return ACS_PLMINUS;
    case 242: return ACS_GEQUAL;
    case 243: return ACS_LEQUAL;
    case 248: return ACS_DEGREE;
    default: return 0;
  }
}

Glyph GlyphOf(std::uint8_t ch) {
  const auto unicode = static_cast<wchar_t>(Cp437ToUnicode(ch));
  if (Displayable(unicode)) return Glyph{unicode, A_NORMAL};
  if (const chtype line = LineDrawingOf(ch)) return Glyph{static_cast<wchar_t>(line & A_CHARTEXT), line & A_ATTRIBUTES};
  return Glyph{L'?', A_NORMAL};
}

// Pair numbers count down from white on black, which is pair 0 (the
// terminal's own colours, set to white on black), so that 8 colours fit the
// 64 pairs of the smaller terminals.
short PairOf(int fg, int bg, int colours) {
  return static_cast<short>(bg * colours + (colours - 1 - fg));
}

ColourMode SetUpColours() {
  if (!has_colors() || start_color() == ERR) return ColourMode::None;
  const bool sixteen = COLORS >= 16 && COLOR_PAIRS >= 256;
  if (!sixteen && (COLORS < 8 || COLOR_PAIRS < 64)) return ColourMode::None;
  const int colours = sixteen ? 16 : 8;
  assume_default_colors(CursesColour(colours - 1), COLOR_BLACK);
  for (int bg = 0; bg < colours; ++bg)
    for (int fg = 0; fg < colours; ++fg)
      if (const short pair = PairOf(fg, bg, colours); pair != 0)
        init_pair(pair, static_cast<short>(CursesColour(fg)), static_cast<short>(CursesColour(bg)));
  return sixteen ? ColourMode::Sixteen : ColourMode::Eight;
}

Style StyleOf(std::uint8_t attr, ColourMode mode) {
  const int fg = attr & 0x0F, bg = attr >> 4;
  Style style;
  style.blank = fg == bg;
  switch (mode) {
    case ColourMode::Sixteen:
      style.pair = PairOf(fg, bg, 16);
      break;
    case ColourMode::Eight:  // bright foregrounds through bold; bright backgrounds are dropped
      style.pair = PairOf(fg & 7, bg & 7, 8);
      if (fg & 8) style.attrs |= A_BOLD;
      break;
    case ColourMode::None:  // as on a monochrome adapter: light backgrounds reverse
      if ((bg & 7) > (fg & 7)) style.attrs |= A_REVERSE;
      if (fg & 8) style.attrs |= A_BOLD;
      break;
  }
  return style;
}

int CursorVisibility(const Screen& screen) {
  if (!screen.CursorVisible()) return 0;
  constexpr int kBlockLines = 4;  // a cursor this tall or taller is a block
  return screen.CursorEndLine() - screen.CursorStartLine() + 1 >= kBlockLines ? 2 : 1;
}

bool Usable(const char* capability) { return capability != nullptr && capability != reinterpret_cast<char*>(-1); }

// What a signal handler needs to give the terminal back without curses,
// whose calls are not safe there: the modes from before the start and the
// bytes that end ours (attributes, cursor, keypad, alternate screen).
struct SignalRestore {
  volatile std::sig_atomic_t active = 0;
  int fd = -1;
  bool haveModes = false;
  termios modes{};
  std::array<char, 256> bytes{};
  std::size_t length = 0;

  void Add(const char* capability) {
    if (!Usable(capability)) return;
    for (const char* c = capability; *c != '\0' && length < bytes.size(); ++c) bytes[length++] = *c;
  }
};

SignalRestore gSignalRestore;

void PrepareSignalRestore(int fd, bool haveModes, const termios& modes) {
  SignalRestore& r = gSignalRestore;
  r.active = 0;
  r.fd = fd;
  r.haveModes = haveModes;
  r.modes = modes;
  r.length = 0;
  r.Add(tigetstr("sgr0"));
  r.Add(tigetstr("cnorm"));
  r.Add(tigetstr("rmkx"));
  if (const char* cup = tigetstr("cup"); Usable(cup)) r.Add(tiparm(cup, LINES - 1, 0));
  r.Add(tigetstr("rmcup"));
  std::atomic_signal_fence(std::memory_order_seq_cst);  // everything above is in place before a handler sees it
  r.active = 1;
}

}  // namespace

struct TerminalBackend::Curses {
  SCREEN* screen = nullptr;
  ColourMode colours = ColourMode::None;
  int cursorBefore = ERR;  // the cursor's visibility before we started
  int cursorShown = -1;
  std::array<Glyph, 256> glyphs{};
  std::array<Style, 256> styles{};

  void Close() {
    if (!screen) return;
    gSignalRestore.active = 0;
    set_term(screen);
    if (cursorBefore != ERR) curs_set(cursorBefore);
    endwin();
    delscreen(screen);
    screen = nullptr;
  }
  ~Curses() { Close(); }
};

TerminalStart TerminalBackend::Start(std::FILE* out, std::FILE* in) {
  std::setlocale(LC_CTYPE, "");
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return {nullptr, "TERM is not set: no terminal to show the screen on"};
  termios modesBefore{};
  const bool haveModes = tcgetattr(fileno(out), &modesBefore) == 0;
  auto curses = std::make_unique<Curses>();
  curses->screen = newterm(nullptr, out, in);
  if (curses->screen == nullptr) return {nullptr, std::string("Unknown terminal type \"") + term + "\""};
  if (!Usable(tigetstr("cup")))
    return {nullptr, std::string("The terminal \"") + term + "\" cannot place the cursor"};
  if (COLS < kColumns || LINES < kSmallestRows)
    return {nullptr, "Tarvelin needs a terminal of at least 80 columns and 24 rows (this one: " +
                         std::to_string(COLS) + "x" + std::to_string(LINES) + ")"};
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  set_escdelay(kEscapeDelayMs);
  curses->cursorBefore = curs_set(1);
  curses->colours = SetUpColours();
  for (int i = 0; i < 256; ++i) {
    curses->glyphs[static_cast<std::size_t>(i)] = GlyphOf(static_cast<std::uint8_t>(i));
    curses->styles[static_cast<std::size_t>(i)] = StyleOf(static_cast<std::uint8_t>(i), curses->colours);
  }
  PrepareSignalRestore(fileno(out), haveModes, modesBefore);
  return {std::unique_ptr<TerminalBackend>(new TerminalBackend(std::move(curses))), {}};
}

TerminalBackend::TerminalBackend(std::unique_ptr<Curses> curses) : curses_(std::move(curses)) {}

TerminalBackend::~TerminalBackend() { Finish(); }

bool TerminalBackend::HasColours() const { return curses_->colours != ColourMode::None; }

void TerminalBackend::Refresh(const Screen& screen) {
  shown_ = &screen;
  if (curses_->screen) Draw(screen);
}

// A terminal of 24 rows shows rows 1 to 24: every screen keeps row 25 for
// its background.
void TerminalBackend::Draw(const Screen& screen) {
  const int rows = std::min(LINES, kRows);
  for (int row = 1; row <= rows; ++row)
    for (int col = 1; col <= kColumns; ++col) {
      const Cell& cell = screen.At(col, row);
      const Style& style = curses_->styles[cell.attr];
      const Glyph glyph = style.blank ? Glyph{} : curses_->glyphs[cell.ch];
      const wchar_t text[2] = {glyph.ch, L'\0'};
      cchar_t drawn;
      setcchar(&drawn, text, style.attrs | glyph.extra, style.pair, nullptr);
      mvwadd_wch(stdscr, row - 1, col - 1, &drawn);  // the bottom right cell reports ERR, yet is drawn
    }
  wmove(stdscr, std::min(screen.CursorRow(), rows) - 1, screen.CursorColumn() - 1);
  const int visibility = CursorVisibility(screen);
  if (visibility != curses_->cursorShown) {
    curs_set(visibility);
    curses_->cursorShown = visibility;
  }
  wrefresh(stdscr);
}

std::optional<TerminalBackend::Code> TerminalBackend::NextCode(int waitMs) {
  if (!pending_.empty()) {
    const Code code = pending_.front();
    pending_.pop_front();
    return code;
  }
  wtimeout(stdscr, waitMs);
  wint_t code = 0;
  errno = 0;
  const int status = wget_wch(stdscr, &code);
  if (status == ERR) {
    interrupted_ = errno == EINTR;
    return std::nullopt;
  }
  return Code{status == KEY_CODE_YES, static_cast<std::uint32_t>(code)};
}

// After an ESC: the rest of its sequence, read with the short wait that
// tells a lone Esc from a sequence. Whatever is left over, or ended the
// sequence without being part of it, is read again as input of its own.
std::optional<KeyPress> TerminalBackend::ReadEscapeSequence() {
  std::string bytes(1, '\x1B');
  std::optional<Code> stop;
  EscapeDecoding decoded = DecodeEscapeSequence(bytes, true);
  while (!decoded.complete) {
    stop = NextCode(kEscapeDelayMs);
    const bool partOfIt = stop && !stop->functionKey && stop->code < 0x80;
    if (partOfIt) {
      bytes += static_cast<char>(stop->code);
      stop.reset();
    }
    decoded = DecodeEscapeSequence(bytes, partOfIt);
  }
  if (stop) pending_.push_front(*stop);
  for (std::size_t i = bytes.size(); i > decoded.used; --i)
    pending_.push_front(Code{false, static_cast<unsigned char>(bytes[i - 1])});
  return decoded.key;
}

std::optional<KeyPress> TerminalBackend::ReadKey(int timeoutMs) {
  if (!curses_->screen) return std::nullopt;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    int wait = -1;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    const std::optional<Code> code = NextCode(wait);
    if (!code) {
      // Interrupted by a signal: wait on. Otherwise the time is up or the
      // input has ended.
      if (interrupted_ && (timeoutMs < 0 || Clock::now() < deadline)) continue;
      return std::nullopt;
    }
    if (code->functionKey && code->code == KEY_RESIZE) {
      if (shown_) {
        clearok(curscr, TRUE);
        Draw(*shown_);
      }
    } else if (!code->functionKey && code->code == 0x1B) {
      if (auto key = ReadEscapeSequence()) return key;
    } else if (auto key = DecodeTerminalKey(code->functionKey, code->code)) {
      return key;
    }
    if (timeoutMs >= 0 && Clock::now() >= deadline) return std::nullopt;
  }
}

void TerminalBackend::Finish() {
  if (curses_) curses_->Close();
}

void RestoreTerminalAfterSignal() {
  const SignalRestore& r = gSignalRestore;
  if (!r.active) return;
  for (std::size_t done = 0; done < r.length;) {
    const ssize_t n = write(r.fd, r.bytes.data() + done, r.length - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (r.haveModes) tcsetattr(r.fd, TCSADRAIN, &r.modes);
}

std::optional<KeyPress> DecodeTerminalKey(bool functionKey, std::uint32_t code) {
  auto press = [](Key key) { return std::optional<KeyPress>(KeyPress{key, 0}); };
  if (functionKey) {
    const int fn = static_cast<int>(code);
    if (fn >= KEY_F(1) && fn <= KEY_F(12)) return press(static_cast<Key>(static_cast<int>(Key::F1) + fn - KEY_F(1)));
    switch (fn) {
      case KEY_UP: return press(Key::Up);
      case KEY_DOWN: return press(Key::Down);
      case KEY_LEFT: return press(Key::Left);
      case KEY_RIGHT: return press(Key::Right);
      case KEY_HOME: case KEY_A1: case KEY_FIND: return press(Key::Home);
      case KEY_END: case KEY_C1: case KEY_SELECT: return press(Key::End);
      case KEY_PPAGE: case KEY_A3: return press(Key::PageUp);
      case KEY_NPAGE: case KEY_C3: return press(Key::PageDown);
      case KEY_IC: return press(Key::Insert);
      case KEY_DC: return press(Key::Delete);
      case KEY_BACKSPACE: return press(Key::Backspace);
      case KEY_BTAB: return press(Key::ShiftTab);
      case KEY_ENTER: return press(Key::Enter);
      default: return std::nullopt;
    }
  }
  switch (code) {
    case '\t': return press(Key::Tab);
    case '\r': case '\n': return press(Key::Enter);
    case 0x1B: return press(Key::Esc);
    case 0x08: case 0x7F: return press(Key::Backspace);
    default: break;
  }
  if (code < 0x20) return std::nullopt;
  const auto byte = UnicodeToCp437(static_cast<char32_t>(code));
  if (!byte) return std::nullopt;
  return KeyPress{Key::Char, static_cast<char>(*byte)};
}

#if defined(__SANITIZE_ADDRESS__)
// A failed newterm leaves the screen ncurses prepared for it allocated,
// with nothing pointing at it; the program ends right after such a failure.
extern "C" const char* __lsan_default_suppressions() { return "leak:new_prescr\n"; }
#endif

int CursesColour(int dosColour) {
  const int base = kDosToCurses[static_cast<std::size_t>(dosColour & 7)];
  return (dosColour & 8) ? base + 8 : base;
}

}  // namespace tv::ui
