/*
 * Turns Fido file names and the stored date-time text into numbers and fixed-width text, and back
 * into the written date form. Every function works only on its arguments and keeps no state, so
 * the calls need no order. Numbers pass through one reader, which serves file names and control
 * lines alike. Dates are first cut apart by the position of their separators, and a separate,
 * stricter check then judges whether the result can be a real date.
 */
#include "msgbase/fido/fido_records.h"

#include <algorithm>
#include <array>
#include <limits>

#include "msgbase/header_helpers.h"

namespace tv::msgbase::fido {
namespace {

// Leading zeros do not count towards the width of a number.
std::string_view WithoutLeadingZeros(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// Eight digits fill 32 bits exactly, so the loop cannot overflow. Zeros are dropped first, which
// lets "000000001F" pass as 31.
std::optional<std::uint32_t> HexValue(std::string_view digits) {
  digits = WithoutLeadingZeros(digits);
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

// Ten digits reach at most 9999999999, which 64 bits hold; the caller applies the 32-bit range.
std::optional<std::int64_t> DecimalValue(std::string_view digits) {
  digits = WithoutLeadingZeros(digits);
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Characters `from` to `from + count - 1` (1-based) of the text, blanks where
// the text is shorter, so that every field keeps its width.
std::string Chars(std::string_view text, std::size_t from, std::size_t count) {
  std::string part;
  for (std::size_t i = from - 1; i < from - 1 + count; ++i) part += i < text.size() ? text[i] : ' ';
  return part;
}

// 0 stands for an unknown name and becomes month "00", which IsDateTimeSound refuses.
int MonthOfName(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kNames = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  const std::string upper = UpperText(name);
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (upper == kNames[i]) return static_cast<int>(i) + 1;
  }
  return 0;
}

std::string BlanksToZeros(std::string text) {
  for (char& c : text) {
    if (c == ' ') c = '0';
  }
  return text;
}

}  // namespace

// One NUL anywhere in the field is enough, whatever bytes follow it.
std::vector<HeaderTextField> UnterminatedFields(std::span<const std::uint8_t, kHeaderSize> header) {
  std::vector<HeaderTextField> unterminated;
  for (const HeaderTextField& field : kHeaderTextFields) {
    const auto bytes = header.subspan(static_cast<std::size_t>(field.offset), static_cast<std::size_t>(field.width));
    if (std::find(bytes.begin(), bytes.end(), 0) == bytes.end()) unterminated.push_back(field);
  }
  return unterminated;
}

bool IsTemporaryName(std::string_view fileName) {
  return fileName.size() == kTempNameChars && std::all_of(fileName.begin(), fileName.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

std::optional<std::int32_t> ReadSignedNumber(std::string_view part) {
  while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
  bool negative = false;
  if (!part.empty() && (part.front() == '+' || part.front() == '-')) {
    negative = part.front() == '-';
    part.remove_prefix(1);
  }
  if (!part.empty() && part.front() == '$') {
    // "+$1F" reads as 31, but "-$1F" is refused.
    if (negative) return std::nullopt;
    const auto hex = HexValue(part.substr(1));
    if (!hex) return std::nullopt;
    // The bits are kept as they are, so "$FFFFFFFF" gives -1.
    return static_cast<std::int32_t>(*hex);
  }
  const auto decimal = DecimalValue(part);
  if (!decimal) return std::nullopt;
  // Negated in 64 bits before the range test, so that -2147483648 is still accepted.
  const std::int64_t value = negative ? -*decimal : *decimal;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

// Different names can give one number: "7.MSG", "0007.MSG" and "$7.MSG" are all 7. A name without
// a dot is read whole.
std::optional<std::int32_t> MessageNumberOfName(std::string_view fileName) {
  return ReadSignedNumber(fileName.substr(0, fileName.find('.')));
}

bool ReadDateTimeText(std::string_view stored, std::string& dateText, std::string& timeText) {
  const std::string s = PadRight(stored, ' ', kDateTimeChars);
  auto at = [&s](std::size_t position) { return s[position - 1]; };

  std::string day, monthName, year, time;
  // Must come before the next test, which would also match this form and take the time one
  // position too early.
  if (at(3) == ' ' && at(11) == ' ') {
    day = Chars(s, 1, 2), monthName = Chars(s, 4, 3), year = Chars(s, 8, 2), time = Chars(s, 12, 5);
  } else if (at(3) == ' ') {
    day = Chars(s, 1, 2), monthName = Chars(s, 4, 3), year = Chars(s, 8, 2), time = Chars(s, 11, 5);
  } else if (at(4) == ' ') {
    // In "Mon  1 Jan 89 12:34" the day is " 1", which BlanksToZeros turns into "01".
    day = Chars(s, 5, 2), monthName = Chars(s, 8, 3), year = Chars(s, 12, 2), time = Chars(s, 15, 5);
  } else if (at(3) == '-') {
    timeText = BlanksToZeros(Chars(s, 12, 5));
    // "15-01-1989" gives "01-" + "15-" + "89"; the century is dropped.
    dateText = BlanksToZeros(Chars(s, 4, 3) + Chars(s, 1, 3) + Chars(s, 9, 2));
    return true;
  } else {
    return false;
  }
  const std::string month = PadLeft(NumberText(MonthOfName(monthName)), '0', 2);
  timeText = BlanksToZeros(time);
  dateText = BlanksToZeros(month + "-" + day + "-" + year);
  // IsDateTimeSound indexes both texts without checking their length and relies on these sizes.
  return dateText.size() == 8 && timeText.size() == 5;
}

bool IsDateTimeSound(std::string_view stored) {
  std::string date, time;
  if (!ReadDateTimeText(stored, date, time)) return false;
  const auto inRange = [](std::string_view text, std::size_t at, int low, int high) {
    const char tens = text[at], ones = text[at + 1];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return false;
    const int value = (tens - '0') * 10 + (ones - '0');
    return value >= low && value <= high;
  };
  // The separators count too: a blank field passes the reader as "00-00-00" and "00000" but fails
  // here. Days are not matched to months, so 02-31 passes.
  return date[2] == '-' && date[5] == '-' && time[2] == ':' && inRange(date, 0, 1, 12) && inRange(date, 3, 1, 31) &&
         inRange(date, 6, 0, 99) && inRange(time, 0, 0, 23) && inRange(time, 3, 0, 59);
}

// "01-15-89" puts "15" first and "89" last; the two closing blanks bring the time to offset 155,
// kDateTimeTime.
std::string DateTimeDatePart(std::string_view dateText) {
  const std::string monthName = MonthAbbrev(NumberOf(Chars(dateText, 1, 2)));
  return Chars(dateText, 4, 2) + " " + monthName + " " + Chars(dateText, 7, 2) + "  ";
}

// "12:34" becomes "12:34:00", while a text that already has seconds keeps them because the added
// ":00" is cut off.
std::string DateTimeTimePart(std::string_view timeText) {
  return (std::string(timeText) + ":00").substr(0, 8);
}

}  // namespace tv::msgbase::fido
