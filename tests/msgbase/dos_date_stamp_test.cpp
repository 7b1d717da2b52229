/*
 * Checks the conversions between date and time texts, separate date fields and packed 32-bit DOS
 * stamps. Most expected stamps come from the local helper, so the packing under test is compared
 * with separate arithmetic. Texts go in as month-day-year and hour:minute, and stamps come back
 * out as fields or as text with seconds.
 */
#include "msgbase/dos_date_stamp.h"

#include <gtest/gtest.h>

#include "msgbase/header_helpers.h"
#include "platform/dos_clock.h"

namespace tv::msgbase {
namespace {

// Packs a date and time the DOS way: date in the high word, time in the low.
std::uint32_t Stamp(int year, int month, int day, int hour, int minute, int second) {
  // The year takes the bits from 9 up, the month bits 5 to 8 and the day bits 0 to 4. March 5,
  // 1994 gives 14 << 9 | 3 << 5 | 5, which is 0x1C65. Nothing is masked here, so callers must pass
  // fields that fit.
  const std::uint32_t date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  // Seconds are kept in steps of two, so 58 is stored as 29 and an odd second would lose one.
  const std::uint32_t time = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | time;
}

TEST(DosDateStampTest, TwoDigitYearsAboveSeventyNineAreNineteenHundreds) {
  EXPECT_EQ(FullYear(79), 2079);
  EXPECT_EQ(FullYear(80), 1980);
  EXPECT_EQ(FullYear(99), 1999);
  EXPECT_EQ(FullYear(0), 2000);
}

TEST(DosDateStampTest, PacksDateAndTimeTexts) {
  struct Case {
    const char* date;
    const char* time;
    std::uint32_t stamp;
  };
  for (const Case& c : {Case{"03-05-94", "12:34", Stamp(1994, 3, 5, 12, 34, 0)},
                        Case{"12-31-79", "23:59", Stamp(2079, 12, 31, 23, 59, 0)},
                        Case{"01-01-80", "00:00", Stamp(1980, 1, 1, 0, 0, 0)},
                        Case{"12-20-26", "05:06", Stamp(2026, 12, 20, 5, 6, 0)}}) {
    EXPECT_EQ(DosStampOfText(c.date, c.time), c.stamp) << c.date << " " << c.time;
  }
  EXPECT_EQ(DosStampOfText("12-31-99", "23:59"), static_cast<std::uint32_t>(platform::PackDosDate(1999, 12, 31)) << 16 |
                                                      platform::PackDosTime(23, 59, 0));
  // Parts that are not numbers (or missing) count as 0: year 2000, the rest 0.
  EXPECT_EQ(DosStampOfText("", "xx:yy"), static_cast<std::uint32_t>(20 << 9) << 16);
  EXPECT_EQ(DosStampOfText("", ""), static_cast<std::uint32_t>(platform::PackDosDate(2000, 0, 0)) << 16);
}

TEST(DosDateStampTest, PartsOfTextKeepTheFieldsAndUnpackGivesThemBack) {
  const DateTimeParts parts = PartsOfDateText("12-31-99", "23:59");
  EXPECT_EQ(parts.year, 1999);
  EXPECT_EQ(parts.month, 12);
  EXPECT_EQ(parts.day, 31);
  EXPECT_EQ(parts.hour, 23);
  EXPECT_EQ(parts.minute, 59);
  EXPECT_EQ(parts.second, 0);
  // The second must be even to come back unchanged: 59 would be stored as the same 29 as 58.
  const DateTimeParts back = UnpackDosStamp(Stamp(2003, 1, 7, 4, 5, 58));
  EXPECT_EQ(back.year, 2003);
  EXPECT_EQ(back.month, 1);
  EXPECT_EQ(back.day, 7);
  EXPECT_EQ(back.hour, 4);
  EXPECT_EQ(back.minute, 5);
  EXPECT_EQ(back.second, 58);
  // A month of 16 does not spill into the year.
  EXPECT_EQ(PackDosStamp({1980, 16, 1, 0, 0, 0}), 1u << 16);
}

TEST(StampTextTest, FormatsPackedDateAndTime) {
  EXPECT_EQ(StampDateText(Stamp(2003, 1, 7, 0, 0, 0)), "01-07-03");
  EXPECT_EQ(StampDateText(Stamp(1999, 12, 31, 23, 59, 58)), "12-31-99");
  EXPECT_EQ(StampTimeText(Stamp(1999, 12, 31, 23, 59, 58)), "23:59:58");
  EXPECT_EQ(StampTimeText(Stamp(2003, 1, 7, 4, 5, 6)), "04:05:06");
}

}  // namespace
}  // namespace tv::msgbase
