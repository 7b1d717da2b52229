// The activity log "Tarvelin.log" in the current directory: opened once at
// start-up for appending, every write one line ending in CR LF.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_clock.h"
#include "common/dos_text_file.h"

namespace tv::common {

inline constexpr const char* kLogFileName = "Tarvelin.log";

class ActivityLog {
 public:
  // Opens the log for appending; a new log gets the centred title line.
  // Failure to create it stops the program (StopOnIoError).
  void Open();
  // Appends text + CR LF; a write error stops the program.
  void AppendLine(std::string_view text);
  // Appends the lines together, in one write.
  void AppendLines(const std::vector<std::string>& lines);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  TextWriter file_;
};

ActivityLog& TheLog();

// "--- " + ClockTimeText + two blanks + DateLongText
std::string RunStamp(const platform::LocalDateTime& t);
std::string ClockTimeText(int hour, int minute, int second);
std::string DateLongText(const platform::LocalDateTime& t);

// Opens the log and writes an empty line and the run stamp.
void StartActivityLog();

}  // namespace tv::common
