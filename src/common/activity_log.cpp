/*
 * Keeps the activity log and builds the texts of its run stamp. StartActivityLog opens the one
 * shared log, then adds an empty line and the stamp; later lines go through AppendLine or
 * AppendLines, which need the log to be open. Each append goes to the current end of the file,
 * since another program may have written there in between.
 */
#include "common/activity_log.h"

#include "common/run_exit.h"
#include "common/text_helpers.h"

namespace tv::common {
namespace {

constexpr std::string_view kTitle = "Tarvelin Log";
constexpr std::size_t kTitleWidth = 72;

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

// Day of the week (0 = Sunday) of a Gregorian date.
int WeekdayOf(int year, int month, int day) {
  static constexpr int kMonthOffset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count as months of the year before, so a leap day shifts only the dates
  // after it. For 1 January 2000 the year becomes 1999 and the sum is 1999 + 499 - 19 + 4 + 0 + 1
  // = 2484, which leaves 6, a Saturday.
  if (month < 3) year -= 1;
  const int weekday = (year + year / 4 - year / 100 + year / 400 + kMonthOffset[month - 1] + day) % 7;
  // The remainder of a negative sum is negative in C++ and would index before the table of
  // weekdays.
  return weekday < 0 ? weekday + 7 : weekday;
}

}  // namespace

// Only a log that does not exist yet is created: one that exists but cannot
// be opened is an I/O error, never a reason to start it afresh.
void ActivityLog::Open() {
  if (file_.IsOpen()) return;
  // Append returns true only when it had to create the file, so an existing log gets no second
  // title.
  if (file_.Append(kLogFileName)) AppendLine(CentreText(kTitle, kTitleWidth, ' '));
}

void ActivityLog::AppendLine(std::string_view text) {
  if (!file_.IsOpen()) StopOnIoError(platform::kFileNotOpen, kLogFileName);
  file_.WriteLineAtEnd(ShortText(text));  // tarvelin-batch may append at the same time
}

void ActivityLog::AppendLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += "\r\n";
    text += ShortText(line);
  }
  if (!file_.IsOpen()) StopOnIoError(platform::kFileNotOpen, kLogFileName);
  // One call for all the lines keeps them together under one lock; WriteLineAtEnd adds the last CR
  // LF.
  file_.WriteLineAtEnd(text);
}

void ActivityLog::Close() { file_.Close(); }

ActivityLog& TheLog() {
  // Created at the first call and shared by all callers; the file itself stays closed until Open.
  static ActivityLog log;
  return log;
}

// The hour after midnight is written as 24: 0:05:09 gives "24:05:09 a.m.". Afternoon hours below
// ten get a leading blank, morning hours do not: 15:05:09 gives " 3:05:09 p.m.", 9:05:09 gives
// "9:05:09 a.m.".
std::string ClockTimeText(int hour, int minute, int second) {
  const std::string minutesSeconds = ":" + TwoDigits(minute) + ":" + TwoDigits(second);
  if (hour == 0) return "24" + minutesSeconds + " a.m.";
  if (hour < 12) return std::to_string(hour) + minutesSeconds + " a.m.";
  if (hour == 12) return "12" + minutesSeconds + " p.m.";
  std::string afternoon = std::to_string(hour - 12);
  if (afternoon.size() < 2) afternoon.insert(afternoon.begin(), ' ');
  return afternoon + minutesSeconds + " p.m.";
}

std::string DateLongText(const platform::LocalDateTime& t) {
  static constexpr const char* kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};
  static constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
  // A month out of range would index outside both the month names and the offsets of WeekdayOf, so
  // only day and year are written.
  if (t.month < 1 || t.month > 12) return std::to_string(t.day) + ", " + std::to_string(t.year);
  return std::string(kWeekdays[WeekdayOf(t.year, t.month, t.day)]) + " " + kMonths[t.month - 1] + " " +
         std::to_string(t.day) + ", " + std::to_string(t.year);
}

std::string RunStamp(const platform::LocalDateTime& t) {
  return "--- " + ClockTimeText(t.hour, t.minute, t.second) + "  " + DateLongText(t);
}

void StartActivityLog() {
  // Must come first, as AppendLine stops the program on a log that is not open. Opening an open
  // log does nothing, but every call adds another stamp.
  TheLog().Open();
  TheLog().AppendLine("");
  TheLog().AppendLine(RunStamp(platform::Now()));
}

}  // namespace tv::common
