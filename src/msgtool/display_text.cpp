/*
 * Turns message bytes into printable text and counts the columns it takes, and picks the character
 * set for standard output. OutputCharset makes the choice that ShowText receives as its charset.
 */
#include "msgtool/display_text.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstring>

#include "ui/cp437.h"

namespace tv::msgtool {
namespace {

constexpr unsigned char kTab = 9;
constexpr unsigned char kDel = 127;
constexpr unsigned char kFirstHighByte = 128;

bool IsControl(unsigned char c) { return (c < 32 && c != kTab) || c == kDel; }

// Adding 64 maps 1 to 'A' and 27 to '['. 127 would land outside ASCII at 191, so it gets the
// customary '?'.
char CaretLetter(unsigned char c) { return c == kDel ? '?' : static_cast<char>(c + 64); }

}  // namespace

ShownText ShowText(std::string_view bytes, Charset charset) {
  ShownText shown;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsControl(c)) {
      shown.text += '^';
      shown.text += CaretLetter(c);
      shown.width += 2;
    } else if (c >= kFirstHighByte && charset == Charset::Cp437AsUtf8) {
      ui::AppendUtf8(shown.text, ui::Cp437ToUnicode(c));
      // The character may take several bytes but fills one column, so the width cannot be read
      // from text.size().
      shown.width += 1;
    } else {
      shown.text += ch;
      shown.width += 1;
    }
  }
  return shown;
}

Charset OutputCharset() {
  if (isatty(STDOUT_FILENO) == 0) return Charset::Board;
  // This must run before nl_langinfo, which reports on the current locale; a program starts in the
  // "C" locale until it adopts the user's.
  if (std::setlocale(LC_CTYPE, "") == nullptr) return Charset::Board;
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  return utf8 ? Charset::Cp437AsUtf8 : Charset::Board;
}

}  // namespace tv::msgtool
