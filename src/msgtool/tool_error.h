// How a command of tarvelin-msg fails: a ToolError carries the exit code and
// the one line the tool prints on standard error. Only main() turns it into
// the process's end.
#pragma once
#include <string>
#include <utility>

namespace tv::msgtool {

// Exit codes of tarvelin-msg.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,       // a create, save, delete or text file failed
  kExitUsage = 2,        // unknown command or option, missing or bad argument
  kExitBadArea = 3,      // the area text names no known message-base type
  kExitAreaMissing = 4,  // the area cannot be opened
  kExitNoMessage = 5,    // no message of that number in the area
  kExitUnsound = 6,      // check found something that does not hold
};

struct ToolError {
  int exitCode = kExitFailed;
  std::string message;
};

[[noreturn]] inline void Fail(int exitCode, std::string message) { throw ToolError{exitCode, std::move(message)}; }

}  // namespace tv::msgtool
