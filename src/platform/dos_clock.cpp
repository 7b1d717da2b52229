/*
 * Reads the system clock as local calendar time, converts such times to and from the packed DOS
 * stamp, and sleeps. Now returns the fixed time when one is set, else the system time by way of
 * SecondsNow and LocalTimeAt, and PackedStampNow packs whatever Now gives. The fixed time and the
 * delay hook are process-wide and held without a lock, so set them before other threads use the
 * clock.
 */
#include "platform/dos_clock.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <utility>

namespace tv::platform {
namespace {

// The packed stamp holds years 1980 to 2107 (seven bits).
constexpr int kFirstYear = 1980;
constexpr int kLastYear = kFirstYear + 127;

std::optional<LocalDateTime>& FixedClock() {
  static std::optional<LocalDateTime> fixed;
  return fixed;
}

DelayHook& DelayOverride() {
  static DelayHook hook;
  return hook;
}

// Day of the week (0 = Sunday) of a proleptic Gregorian date.
int WeekdayOf(int year, int month, int day) {
  // Shifts for a year counted from March, so that a leap day falls at its end. 1980-01-01 counts
  // as 1979: 1979 + 494 - 19 + 4 + 0 + 1 = 2459, and 2459 % 7 = 2, a Tuesday.
  static constexpr int kMonthOffset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 1 || month > 12) return 0;
  if (month < 3) year -= 1;
  return (year + year / 4 - year / 100 + year / 400 + kMonthOffset[month - 1] + day) % 7;
}

}  // namespace

LocalDateTime Now() {
  // SecondsNow goes on giving the real time while a fixed one is set.
  if (FixedClock()) return *FixedClock();
  return LocalTimeAt(SecondsNow());
}

std::int64_t SecondsNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

LocalDateTime LocalTimeAt(std::int64_t seconds) {
  const std::time_t at = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&at, &local);
  LocalDateTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = std::min(local.tm_sec, 59);  // a leap second still fits the stamp
  t.weekday = local.tm_wday;
  return t;
}

std::uint16_t PackDosDate(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - kFirstYear) & 0x7F) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
}

std::uint16_t PackDosTime(int hour, int minute, int second) {
  return static_cast<std::uint16_t>((hour & 0x1F) << 11 | (minute & 0x3F) << 5 | ((second / 2) & 0x1F));
}

std::uint32_t PackStamp(const LocalDateTime& t) {
  // Clamped first because PackDosDate only masks: year 2108 would wrap round to 1980, but here it
  // becomes 2107.
  const std::uint32_t date =
      PackDosDate(std::clamp(t.year, kFirstYear, kLastYear), std::clamp(t.month, 0, 15), std::clamp(t.day, 0, 31));
  const std::uint32_t time =
      PackDosTime(std::clamp(t.hour, 0, 31), std::clamp(t.minute, 0, 63), std::clamp(t.second, 0, 63));
  return date << 16 | time;
}

LocalDateTime UnpackStamp(std::uint32_t stamp) {
  const std::uint32_t date = stamp >> 16;
  const std::uint32_t time = stamp & 0xFFFF;
  LocalDateTime t;
  t.year = kFirstYear + static_cast<int>(date >> 9);
  t.month = static_cast<int>((date >> 5) & 0x0F);
  t.day = static_cast<int>(date & 0x1F);
  t.hour = static_cast<int>(time >> 11);
  t.minute = static_cast<int>((time >> 5) & 0x3F);
  t.second = static_cast<int>(time & 0x1F) * 2;
  // The stamp holds no weekday, so it is computed; stamp 0 has month 0, for which WeekdayOf
  // returns 0.
  t.weekday = WeekdayOf(t.year, t.month, t.day);
  return t;
}

std::uint32_t PackedStampNow() { return PackStamp(Now()); }

void DelayMilliseconds(unsigned ms) {
  if (DelayOverride()) {
    DelayOverride()(ms);
    return;
  }
  std::timespec wait{static_cast<std::time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // When a signal interrupts the sleep, nanosleep stores the time left in wait, so the next round
  // sleeps only the rest.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

void SetClockForTesting(const LocalDateTime* fixed) {
  if (fixed) {
    FixedClock() = *fixed;
  } else {
    FixedClock().reset();
  }
}

void SetDelayForTesting(DelayHook hook) { DelayOverride() = std::move(hook); }

}  // namespace tv::platform
