// The system clock and a delay, as DOS programs see them.
#pragma once
#include <cstdint>
#include <functional>

namespace tv::platform {

struct LocalDateTime {
  int year = 1980, month = 1, day = 1;  // four-digit year, 1-12, 1-31
  int hour = 0, minute = 0, second = 0;
  int weekday = 0;  // 0 = Sunday
};

LocalDateTime Now();

// Seconds since 1970-01-01 00:00 UTC, and the local time of such a count:
// the times the fax queue keeps.
std::int64_t SecondsNow();
LocalDateTime LocalTimeAt(std::int64_t seconds);

// MS-DOS packed date-time: date in the high word (years since 1980 in bits
// 9-15, month 5-8, day 0-4), time in the low word (hour 11-15, minute 5-10,
// seconds / 2 in 0-4).
std::uint32_t PackStamp(const LocalDateTime& t);  // fields clamped to their ranges
// The two words one field at a time; each field is kept to its bits.
std::uint16_t PackDosDate(int year, int month, int day);
std::uint16_t PackDosTime(int hour, int minute, int second);
LocalDateTime UnpackStamp(std::uint32_t stamp);
std::uint32_t PackedStampNow();

void DelayMilliseconds(unsigned ms);

// Tests replace the delay (to count or sum the waits instead of sleeping);
// nullptr restores the real one.
using DelayHook = std::function<void(unsigned ms)>;
void SetDelayForTesting(DelayHook hook);

// Tests replace the clock with a fixed time; nullptr restores the real one.
void SetClockForTesting(const LocalDateTime* fixed);

}  // namespace tv::platform
