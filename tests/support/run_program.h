// Runs a built program as a process in the current directory, standard input
// from /dev/null, and collects what it printed and its exit code.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace tv::testing {

struct ProgramRun {
  int exitCode = -1;  // -1 when it could not be started or did not exit
  std::string out;
  std::string err;
};

// `environment` holds "NAME=value" entries; each replaces this process's own
// setting of that name.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment = {});

// Starts a program in the current directory without waiting for it,
// standard input from /dev/null, standard output and error into `outFile`;
// its process id, or -1 when it could not be started.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& outFile);
// The exit code of a started program; -1 when it did not exit normally.
int WaitForProgram(pid_t pid);

// "tarvelin /A" in the current directory; its exit code (a test failure
// when the program did not exit normally).
int RunUnattended();

}  // namespace tv::testing
