#include "ui/escape_sequence.h"

#include <charconv>

namespace tv::ui {
namespace {

constexpr char kEsc = 0x1B;
// Longer than any key's sequence; a run of parameter bytes this long is no key.
constexpr std::size_t kLongestSequence = 32;

bool IsParameter(char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediate(char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinal(char c) { return c >= 0x40 && c <= 0x7E; }

std::optional<KeyPress> Press(Key key) { return KeyPress{key, 0}; }
std::optional<KeyPress> Typed(char c) { return KeyPress{Key::Char, c}; }

Key FunctionKey(int n) { return static_cast<Key>(static_cast<int>(Key::F1) + n - 1); }

// The first number of the parameters ("3" of "3;5"); 0 when there is none.
int FirstParameter(std::string_view parameters) {
  int value = 0;
  std::from_chars(parameters.data(), parameters.data() + parameters.size(), value);
  return value;
}

// VT220 "ESC [ n ~" keys; rxvt ends the same numbers in ^ $ @ when Ctrl or
// Shift is held.
std::optional<KeyPress> NumberedKey(int n) {
  switch (n) {
    case 1: case 7: return Press(Key::Home);
    case 2: return Press(Key::Insert);
    case 3: return Press(Key::Delete);
    case 4: case 8: return Press(Key::End);
    case 5: return Press(Key::PageUp);
    case 6: return Press(Key::PageDown);
    case 11: case 12: case 13: case 14: case 15: return Press(FunctionKey(n - 10));
    case 17: case 18: case 19: case 20: case 21: return Press(FunctionKey(n - 11));
    case 23: case 24: return Press(FunctionKey(n - 12));
    default: return std::nullopt;
  }
}

// Final letters that CSI and SS3 share (xterm sends either, by its mode).
std::optional<KeyPress> LetterKey(char final) {
  switch (final) {
    case 'A': return Press(Key::Up);
    case 'B': return Press(Key::Down);
    case 'C': return Press(Key::Right);
    case 'D': return Press(Key::Left);
    case 'H': return Press(Key::Home);
    case 'F': return Press(Key::End);
    case 'P': case 'Q': case 'R': case 'S': return Press(FunctionKey(final - 'P' + 1));
    default: return std::nullopt;
  }
}

std::optional<KeyPress> CsiKey(std::string_view parameters, char final) {
  switch (final) {
    case '~': case '^': case '$': case '@': return NumberedKey(FirstParameter(parameters));
    case 'Z': return Press(Key::ShiftTab);
    default: return LetterKey(final);
  }
}

// The numeric keypad in application mode sends "ESC O" and a letter.
std::optional<KeyPress> Ss3Key(char final) {
  if (final >= 'p' && final <= 'y') return Typed(static_cast<char>('0' + final - 'p'));
  switch (final) {
    case 'M': return Press(Key::Enter);
    case 'j': return Typed('*');
    case 'k': return Typed('+');
    case 'm': return Typed('-');
    case 'n': return Typed('.');
    case 'o': return Typed('/');
    case 'X': return Typed('=');
    default: return LetterKey(final);
  }
}

EscapeDecoding Complete(std::optional<KeyPress> key, std::size_t used) { return {true, key, used}; }

// The bytes so far begin a sequence: wait for more, or, when nothing more
// comes, drop them all.
EscapeDecoding Unfinished(std::string_view bytes, bool moreMayCome) {
  if (moreMayCome && bytes.size() < kLongestSequence) return {};
  return Complete(std::nullopt, bytes.size());
}

// "ESC [" or "ESC O", then parameter and (CSI only) intermediate bytes, then
// the final byte. A byte that fits nowhere ends the sequence as no key and
// is read anew.
EscapeDecoding DecodeControlSequence(std::string_view bytes, bool moreMayCome) {
  const bool csi = bytes[1] == '[';
  std::size_t at = 2;
  if (csi && bytes.size() > at && bytes[at] == '[') {  // the Linux console's F1-F5
    if (bytes.size() == at + 1) return Unfinished(bytes, moreMayCome);
    const char final = bytes[at + 1];
    const bool key = final >= 'A' && final <= 'E';
    return Complete(key ? Press(FunctionKey(final - 'A' + 1)) : std::nullopt, at + 2);
  }
  while (at < bytes.size() && IsParameter(bytes[at])) ++at;
  const std::string_view parameters = bytes.substr(2, at - 2);
  if (csi)
    while (at < bytes.size() && IsIntermediate(bytes[at]) && bytes[at] != '$') ++at;
  if (at == bytes.size()) return Unfinished(bytes, moreMayCome);
  const char final = bytes[at];
  if (final == '$' || IsFinal(final)) return Complete(csi ? CsiKey(parameters, final) : Ss3Key(final), at + 1);
  return Complete(std::nullopt, at);
}

}  // namespace

EscapeDecoding DecodeEscapeSequence(std::string_view bytes, bool moreMayCome) {
  if (bytes.empty() || bytes[0] != kEsc) return Complete(std::nullopt, bytes.empty() ? 0 : 1);
  if (bytes.size() == 1) return moreMayCome ? EscapeDecoding{} : Complete(Press(Key::Esc), 1);
  const char second = bytes[1];
  if (second == '[' || second == 'O') return DecodeControlSequence(bytes, moreMayCome);
  // Alt with a character: a key of its own that means nothing here.
  if (second > 0x20 && second < 0x7F) return Complete(std::nullopt, 2);
  return Complete(Press(Key::Esc), 1);  // another Esc or a control key: read anew
}

}  // namespace tv::ui
