/*
 * Converts between date and time texts, their numeric parts and the packed 32-bit stamp;
 * DosStampOfText chains the two steps from text to stamp.
 */
#include "msgbase/dos_date_stamp.h"

#include "msgbase/header_helpers.h"
#include "platform/dos_clock.h"

namespace tv::msgbase {
namespace {

// Characters `at` and `at + 1` (0-based) of a text read as a number.
int TwoDigitsAt(std::string_view text, std::size_t at) {
  // The length test comes first because substr throws when it starts past the end.
  return at < text.size() ? NumberOf(text.substr(at, 2)) : 0;
}

}  // namespace

// The pivot itself belongs to the later century: 79 becomes 2079 and 80 becomes 1980.
int FullYear(int twoDigitYear) { return twoDigitYear > kCenturyPivot ? 1900 + twoDigitYear : 2000 + twoDigitYear; }

DateTimeParts PartsOfDateText(std::string_view dateText, std::string_view timeText) {
  DateTimeParts parts;
  parts.year = static_cast<std::uint16_t>(FullYear(TwoDigitsAt(dateText, 6)));
  parts.month = static_cast<std::uint16_t>(TwoDigitsAt(dateText, 0));
  parts.day = static_cast<std::uint16_t>(TwoDigitsAt(dateText, 3));
  parts.hour = static_cast<std::uint16_t>(TwoDigitsAt(timeText, 0));
  parts.minute = static_cast<std::uint16_t>(TwoDigitsAt(timeText, 3));
  return parts;
}

std::uint32_t PackDosStamp(const DateTimeParts& parts) {
  const std::uint32_t date = platform::PackDosDate(parts.year, parts.month, parts.day);
  // 12-25-95 and 14:30 give date word 0x1F99 and time word 0x73C0, together 0x1F9973C0.
  return date << 16 | platform::PackDosTime(parts.hour, parts.minute, parts.second);
}

DateTimeParts UnpackDosStamp(std::uint32_t stamp) {
  const platform::LocalDateTime t = platform::UnpackStamp(stamp);
  // The braces below do not allow an implicit narrowing from int, hence the cast.
  const auto word = [](int value) { return static_cast<std::uint16_t>(value); };
  return {word(t.year), word(t.month), word(t.day), word(t.hour), word(t.minute), word(t.second)};
}

std::uint32_t DosStampOfText(std::string_view dateText, std::string_view timeText) {
  return PackDosStamp(PartsOfDateText(dateText, timeText));
}

}  // namespace tv::msgbase
