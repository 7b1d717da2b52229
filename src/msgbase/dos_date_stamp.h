// The date stamps of the formats: the "MM-DD-YY" and "HH:MM" texts of the
// interface to and from the MS-DOS packed date-time (date word high, time
// word low; the layout is platform/dos_clock.h's). Two-digit years above 79
// are 19YY, the others 20YY.
#pragma once
#include <cstdint>
#include <string_view>

namespace tv::msgbase {

struct DateTimeParts {
  std::uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

inline constexpr int kCenturyPivot = 79;
int FullYear(int twoDigitYear);

// The parts of "MM-DD-YY" and "HH:MM"; a part that is missing or not a
// number counts as 0, the seconds are 0.
DateTimeParts PartsOfDateText(std::string_view dateText, std::string_view timeText);

// Each field kept to its bits (a month of 16 does not spill into the year).
std::uint32_t PackDosStamp(const DateTimeParts& parts);
DateTimeParts UnpackDosStamp(std::uint32_t stamp);

// PackDosStamp(PartsOfDateText(dateText, timeText)).
std::uint32_t DosStampOfText(std::string_view dateText, std::string_view timeText);

}  // namespace tv::msgbase
