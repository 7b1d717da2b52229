// How a run ends. Nothing below the program entry exits the process: a fatal
// run error or an unchecked I/O failure throws RunExit, and the entry closes
// the log, restores the terminal and returns the exit code.
#pragma once
#include <string>
#include <string_view>

#include "platform/dos_error.h"

namespace tv::common {

struct RunExit {
  int exitCode = 0;
  std::string message;  // for an I/O failure: one line for standard error
};

// A fatal run error: `screenText` centred on `row` in MessageColour on black
// (skipped when empty), `logLine` appended to the activity log (skipped when
// empty), then RunExit with the exit code.
[[noreturn]] void StopRun(int exitCode, std::string_view screenText, int row, std::string_view logLine);

// An unchecked I/O error on `what` (a file name): stops the program with an
// exit code that identifies the DOS error, and no log line.
[[noreturn]] void StopOnIoError(platform::DosError error, std::string_view what);

// "I/O error 5 (file access denied)": the error as StopOnIoError names it.
std::string IoErrorText(platform::DosError error);

// Exit codes of I/O failures: 100 + the DOS error number, kept below 256.
int IoErrorExitCode(platform::DosError error);

}  // namespace tv::common
