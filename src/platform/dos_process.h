// Starting programs the way tarvelin-batch runs them: never through a shell,
// standard input from /dev/null, in a given directory.
#pragma once
#include <string>
#include <vector>

#include "platform/dos_error.h"

namespace tv::platform {

// A program ended by a signal counts as this error level.
inline constexpr int kSignalledErrorLevel = 255;

// Runs `hostProgram` with `arguments` (argv[1] onwards) in `hostWorkDir` and
// waits for it. The program's exit code becomes `errorLevel`. An error is
// returned when the program could not be started at all. `environment`
// holds "NAME=value" entries that replace this process's own setting of
// that name for the program.
DosError RunProgram(const std::string& hostProgram, const std::vector<std::string>& arguments,
                    const std::string& hostWorkDir, int& errorLevel,
                    const std::vector<std::string>& environment = {});

// A regular file that this process may execute.
bool IsExecutableFile(const std::string& hostPath);

// The directories of the PATH environment variable, in order. Empty
// entries are left out: a program is never taken from the current
// directory unless PATH names it.
std::vector<std::string> ExecutableSearchPath();

}  // namespace tv::platform
