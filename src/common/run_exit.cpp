/*
 * Ends a run by throwing RunExit, so destructors on the way up still run and close what they hold.
 * StopRun reports on the screen and in the log before it throws, while StopOnIoError touches
 * neither and carries its text in the exception. The exit code and the text of an I/O failure are
 * both derived from the same DOS error number.
 */
#include "common/run_exit.h"

#include <string>

#include "common/activity_log.h"
#include "common/exit_codes.h"
#include "ui/screen.h"

namespace tv::common {
namespace {

// How the DOS run-time names the errors an unchecked file operation can meet.
std::string_view DosErrorName(platform::DosError error) {
  switch (error) {
    case platform::kInvalidFunction: return "invalid function";
    case platform::kFileNotFound: return "file not found";
    case platform::kPathNotFound: return "path not found";
    case platform::kTooManyOpenFiles: return "too many open files";
    case platform::kAccessDenied: return "file access denied";
    case platform::kInvalidHandle: return "invalid file handle";
    case platform::kNotEnoughMemory: return "not enough memory";
    case platform::kInvalidAccess: return "invalid file access code";
    case platform::kNotSameDevice: return "not same device";
    case platform::kSharingViolation: return "sharing violation";
    case platform::kLockViolation: return "lock violation";
    case platform::kFileExists: return "file exists";
    case platform::kDiskRead: return "disk read error";
    case platform::kDiskWrite: return "disk write error";
    case platform::kFileNotOpen: return "file not open";
    default: return "";
  }
}

}  // namespace

void StopRun(int exitCode, std::string_view screenText, int row, std::string_view logLine) {
  if (!screenText.empty()) ui::TheScreen().WriteCentred(row, screenText, ui::MessageColour(), 0);
  // The run can stop before the log has been opened, and then the line is dropped.
  if (!logLine.empty() && TheLog().IsOpen()) TheLog().AppendLine(logLine);
  // The message stays empty because it is reserved for I/O failures.
  throw RunExit{exitCode, std::string()};
}

std::string IoErrorText(platform::DosError error) {
  std::string text = "I/O error " + std::to_string(error);
  const std::string_view name = DosErrorName(error);
  // An error without a name in DosErrorName is shown by its number alone, without empty brackets.
  if (!name.empty()) text += " (" + std::string(name) + ")";
  return text;
}

void StopOnIoError(platform::DosError error, std::string_view what) {
  throw RunExit{IoErrorExitCode(error), IoErrorText(error) + " on " + std::string(what)};
}

int IoErrorExitCode(platform::DosError error) {
  const int code = kIoExitBase + error;
  // Error 5 gives 105 and error 155 still gives 255. From 156 on the sum no longer fits in the
  // eight bits of a process exit status, where 256 would read as 0, success, so the fallback is
  // used.
  return code < 256 ? code : kIoExitFallback;
}

}  // namespace tv::common
