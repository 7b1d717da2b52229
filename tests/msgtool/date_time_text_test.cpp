// Checking and forming the date and time texts of posted messages.
#include "msgtool/date_time_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tv::msgtool {
namespace {

TEST(DateTimeTextTest, DatesAreCheckedAndGivenHyphens) {
  // Slashes are accepted in place of hyphens, but both separators must be the same, so 12/19-26
  // fails. Each field needs exactly two digits, and month 00 or 13 and day 00 or 32 are out of
  // range.
  const struct {
    const char* text;
    std::optional<std::string> expected;
  } cases[] = {
      {"12-19-26", "12-19-26"},     {"01/02/99", "01-02-99"},   {"12-31-00", "12-31-00"},   {"13-01-26", std::nullopt},
      {"00-10-26", std::nullopt},   {"02-32-26", std::nullopt}, {"02-00-26", std::nullopt}, {"2-19-26", std::nullopt},
      {"12-19-2026", std::nullopt}, {"12/19-26", std::nullopt}, {"1a-19-26", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DateTextFrom(c.text), c.expected) << c.text;
}

TEST(DateTimeTextTest, TimesAreChecked) {
  // 23:59 is the last valid time; 24:00 and 12:60 each lie one step past a limit. Seconds are
  // refused, and so is an hour of one digit.
  const struct {
    const char* text;
    std::optional<std::string> expected;
  } cases[] = {
      {"00:00", "00:00"},     {"23:59", "23:59"},      {"24:00", std::nullopt},    {"12:60", std::nullopt},
      {"9:05", std::nullopt}, {"09-05", std::nullopt}, {"09:05:00", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeTextFrom(c.text), c.expected) << c.text;
}

TEST(DateTimeTextTest, ClockTimesBecomeTwoDigitFields) {
  platform::LocalDateTime when;
  when.year = 2026;
  when.month = 3;
  when.day = 7;
  when.hour = 9;
  when.minute = 5;
  EXPECT_EQ(DateTextOf(when), "03-07-26");
  EXPECT_EQ(TimeTextOf(when), "09:05");
  // The year is cut to its last two digits and padded, so 2000 must give "00" and not "0".
  when.year = 2000;
  EXPECT_EQ(DateTextOf(when), "03-07-00");
}

}  // namespace
}  // namespace tv::msgtool
