/*
 * Builds the command lines of a batch job by cutting a template at its "^" marks and joining the
 * pieces with file names and the fax number. Positions are 1-based throughout, with 0 for "not
 * found", and Chars and UpperAt turn out-of-range positions into empty results, so the expanders
 * need few checks of their own.
 */
#include "faxrun/command_template.h"

#include "common/text_helpers.h"

namespace tv::faxrun {
namespace {

constexpr char kMark = '^';
constexpr char kConvertedMark = 'O';
constexpr std::string_view kNoExtension = "NONE";

// 1-based position of the first occurrence, 0 when there is none.
std::size_t FirstPos(char c, std::string_view text) {
  const std::size_t at = text.find(c);
  return at == std::string_view::npos ? 0 : at + 1;
}

// Characters `from` to `to` (1-based, inclusive); empty when from > to.
std::string_view Chars(std::string_view text, std::size_t from, std::size_t to) {
  // A mark in column 1 asks for characters 1 to 0; this test returns empty before the unsigned
  // subtraction below could wrap.
  if (from < 1 || from > to || from > text.size()) return {};
  return text.substr(from - 1, std::min(to, text.size()) - from + 1);
}

// The character at a 1-based position, upper-cased; 0 beyond the text.
char UpperAt(std::string_view text, std::size_t pos) {
  if (pos < 1 || pos > text.size()) return 0;
  const char c = text[pos - 1];
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string_view SendValue(char letter, std::string_view fileValue, std::string_view number) {
  if (letter == 'F') return fileValue;
  if (letter == 'P') return number;
  return {};
}

}  // namespace

std::string ExpandSendTemplate(std::string_view sendTemplate, std::string_view fileValue, std::string_view number,
                               SendJobKind kind) {
  const std::size_t c1 = FirstPos(kMark, sendTemplate);
  if (c1 == 0) return common::ShortText(sendTemplate);
  const std::size_t c2 = common::LastCharPos(kMark, sendTemplate);
  const std::size_t length = sendTemplate.size();

  std::string line(Chars(sendTemplate, 1, c1 - 1));
  line += SendValue(UpperAt(sendTemplate, c1 + 1), fileValue, number);
  // "SEND ^F ^P" has c1 = 6, c2 = 9 and length 10: the blank at 8 is copied between the values,
  // and as c2 + 2 = 11 is past the end, a Plain job gets its blank. Marks between the first and
  // last stay as text, and a single mark never adds the blank.
  if (c2 > c1) {
    line += Chars(sendTemplate, c1 + 2, c2 - 1);
    line += SendValue(UpperAt(sendTemplate, c2 + 1), fileValue, number);
    if (c2 + 2 <= length)
      line += Chars(sendTemplate, c2 + 2, length);
    else if (kind == SendJobKind::Plain)
      line += ' ';
  } else {
    line += Chars(sendTemplate, c1 + 2, length);
  }
  return common::ShortText(line);
}

std::string ExpandConvertTemplate(std::string_view convertTemplate, std::string_view fileName,
                                  std::string_view convertedName) {
  const std::size_t c1 = FirstPos(kMark, convertTemplate);
  if (c1 == 0) return common::ShortText(convertTemplate);
  const std::size_t q = common::NthCharPos(kMark, convertTemplate, 2);
  const std::size_t length = convertTemplate.size();

  std::string line(Chars(convertTemplate, 1, c1 - 1));
  line += fileName;
  // q is 1-based, so index q is the character after the second mark. In "CONV ^F ^O" q is 9 and
  // index 9 holds the "O". A lower-case "o" does not match and is copied with its mark.
  if (q < length && convertTemplate[q] == kConvertedMark) {
    line += Chars(convertTemplate, c1 + 2, q - 1);
    line += convertedName;
    line += Chars(convertTemplate, q + 2, length);
  } else {
    line += Chars(convertTemplate, c1 + 2, length);
  }
  return common::ShortText(line);
}

std::string ConvertedNameOf(std::string_view fileName, std::string_view convertedExt) {
  // The comparison is exact, so "none" would count as an extension.
  if (convertedExt == kNoExtension) return std::string(fileName);
  return common::ShortText(std::string(fileName.substr(0, fileName.find('.'))) + "." + std::string(convertedExt));
}

}  // namespace tv::faxrun
