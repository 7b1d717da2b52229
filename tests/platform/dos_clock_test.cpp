/*
 * Checks the packing of a local time into a 32-bit stamp and back, the conversion of seconds since
 * 1970, and the test replacements for clock and delay. Expected stamps are literals, so packing
 * and unpacking are checked apart. Replacements and TZ outlast a single call, so each test that
 * sets them puts them back.
 */
#include "platform/dos_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace tv::platform {
namespace {

TEST(DosClockTest, PacksDateInTheHighWordAndTimeInTheLowWord) {
  struct Case {
    LocalDateTime time;
    std::uint32_t stamp;
  };
  // For 2024-03-05 13:47:58 the date word is 44 << 9 | 3 << 5 | 5 = 0x5865 and the time word 13 <<
  // 11 | 47 << 5 | 29 = 0x6DFD.
  const Case cases[] = {
      {{1980, 1, 1, 0, 0, 0}, 0x00210000u},
      {{2024, 3, 5, 13, 47, 58}, 0x58656DFDu},
      {{2024, 3, 5, 13, 47, 59}, 0x58656DFDu},  // seconds are kept in two-second steps
      {{2107, 12, 31, 23, 59, 59}, 0xFF9FBF7Du},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackStamp(c.time), c.stamp) << c.time.year;
    const LocalDateTime back = UnpackStamp(c.stamp);
    EXPECT_EQ(back.year, c.time.year);
    EXPECT_EQ(back.month, c.time.month);
    EXPECT_EQ(back.day, c.time.day);
    EXPECT_EQ(back.hour, c.time.hour);
    EXPECT_EQ(back.minute, c.time.minute);
    EXPECT_EQ(back.second, c.time.second / 2 * 2);
  }
  EXPECT_EQ(UnpackStamp(0x58656DFDu).weekday, 2);  // a Tuesday
}

TEST(DosClockTest, PackedWordsKeepEachFieldToItsBits) {
  EXPECT_EQ(PackDosDate(2003, 1, 2), (23 << 9) | (1 << 5) | 2);
  EXPECT_EQ(PackDosTime(23, 59, 58), (23 << 11) | (59 << 5) | 29);
  // A month of 16 does not spill into the year.
  EXPECT_EQ(PackDosDate(1980, 16, 1), 1);
}

TEST(DosClockTest, SecondsSince1970AreTurnedIntoLocalTime) {
  const char* zone = std::getenv("TZ");
  // Copied, because setenv may invalidate the pointer that getenv gave.
  const std::string previous = zone != nullptr ? zone : "";
  setenv("TZ", "UTC", 1);
  tzset();
  // 365 days and 3661 seconds after the epoch is 1 January 1971, 01:01:01, a Friday when Sunday is
  // 0.
  const LocalDateTime t = LocalTimeAt(365 * 86400 + 3661);
  EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second, t.weekday}),
            std::vector<int>({1971, 1, 1, 1, 1, 1, 5}));
  EXPECT_GT(SecondsNow(), 1700000000);
  if (zone != nullptr)
    setenv("TZ", previous.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(DosClockTest, YearsOutsideTheStampAreClamped) {
  // The year fills the top seven bits, counted from 1980: 1970 becomes 0 and 2200 becomes 127,
  // which is 2107.
  EXPECT_EQ(PackStamp({1970, 6, 1, 0, 0, 0}) >> 25, 0u);
  EXPECT_EQ(PackStamp({2200, 6, 1, 0, 0, 0}) >> 25, 127u);
}

TEST(DosClockTest, TestClockAndDelayReplaceTheRealOnes) {
  const LocalDateTime fixed{1999, 12, 31, 23, 59, 58, 5};
  SetClockForTesting(&fixed);
  EXPECT_EQ(Now().year, 1999);
  EXPECT_EQ(Now().weekday, 5);
  EXPECT_EQ(PackedStampNow(), PackStamp(fixed));
  SetClockForTesting(nullptr);
  EXPECT_GE(Now().year, 2024);

  std::vector<unsigned> waits;
  SetDelayForTesting([&](unsigned ms) { waits.push_back(ms); });
  DelayMilliseconds(100);
  DelayMilliseconds(7);
  // The recorder refers to the local vector, so it must go before that does.
  SetDelayForTesting(nullptr);
  DelayMilliseconds(1);  // the real delay again, not recorded
  EXPECT_EQ(waits, (std::vector<unsigned>{100, 7}));
}

}  // namespace
}  // namespace tv::platform
