/*
 * Checks date and time texts typed by a user and writes them in the one form the message base
 * takes, and makes the same forms from a clock reading. Both ways end in TwoDigitText, so the
 * results have a fixed width.
 */
#include "msgtool/date_time_text.h"

namespace tv::msgtool {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The two-digit number at `pos`, or -1 when the two characters are not digits.
int TwoDigits(std::string_view text, std::size_t pos) {
  // The caller must have checked the length, since both positions are read without a test.
  if (!IsDigit(text[pos]) || !IsDigit(text[pos + 1])) return -1;
  return (text[pos] - '0') * 10 + (text[pos + 1] - '0');
}

// Takes a value of 0 or more and keeps its last two digits: 2026 gives "26" and 7 gives "07".
std::string TwoDigitText(int value) {
  const int lastTwo = value % 100;
  return {static_cast<char>('0' + lastTwo / 10), static_cast<char>('0' + lastTwo % 10)};
}

}  // namespace

std::optional<std::string> DateTextFrom(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  const char separator = text[2];
  // Both separators must be the same, so 07/04-26 is refused while 07/04/26 becomes 07-04-26.
  if ((separator != '-' && separator != '/') || text[5] != separator) return std::nullopt;
  const int month = TwoDigits(text, 0);
  const int day = TwoDigits(text, 3);
  const int year = TwoDigits(text, 6);
  // The lower bounds also catch the -1 of TwoDigits; the year needs its own test because 00 is
  // valid. Days are not matched to the month.
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0) return std::nullopt;
  return TwoDigitText(month) + "-" + TwoDigitText(day) + "-" + TwoDigitText(year);
}

std::optional<std::string> TimeTextFrom(std::string_view text) {
  if (text.size() != 5 || text[2] != ':') return std::nullopt;
  const int hour = TwoDigits(text, 0);
  const int minute = TwoDigits(text, 3);
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
  return TwoDigitText(hour) + ":" + TwoDigitText(minute);
}

std::string DateTextOf(const platform::LocalDateTime& when) {
  return TwoDigitText(when.month) + "-" + TwoDigitText(when.day) + "-" + TwoDigitText(when.year);
}

std::string TimeTextOf(const platform::LocalDateTime& when) {
  return TwoDigitText(when.hour) + ":" + TwoDigitText(when.minute);
}

}  // namespace tv::msgtool
