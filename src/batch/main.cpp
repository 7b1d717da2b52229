// tarvelin-batch: runs the jobs of Rared.bat. This file only reads the
// command line and ends the process with the exit code.
#include <iostream>
#include <string>
#include <vector>

#include "batch/batch_session.h"
#include "batch/command_line.h"
#include "common/activity_log.h"
#include "common/run_exit.h"

namespace {

// A plain run falls to the default branch and keeps the mode SessionOptions starts with. An action
// that needs a session mode of its own must get a case here, or it would run as that default.
tv::batch::SessionOptions SessionOptionsOf(const tv::batch::CommandLine& line) {
  using tv::batch::Action;
  using tv::batch::SessionMode;
  tv::batch::SessionOptions options;
  switch (line.action) {
    case Action::kDryRun: options.mode = SessionMode::kDryRun; break;
    case Action::kStatus: options.mode = SessionMode::kStatus; break;
    case Action::kRemove: options.mode = SessionMode::kRemove; break;
    case Action::kHold: options.mode = SessionMode::kHold; break;
    case Action::kRelease: options.mode = SessionMode::kRelease; break;
    default: break;
  }
  options.json = line.json;
  options.file = line.file;
  return options;
}

// Help, version and usage errors are answered here without opening a session; the other actions go
// to RunSession.
int Run(const tv::batch::CommandLine& line) {
  using tv::batch::Action;
  switch (line.action) {
    case Action::kHelp:
      std::cout << tv::batch::HelpText();
      return tv::batch::kExitOk;
    case Action::kVersion:
      std::cout << "tarvelin-batch " << TARVELIN_VERSION << '\n';
      return tv::batch::kExitOk;
    case Action::kUsageError:
      std::cerr << "tarvelin-batch: " << line.error << '\n';
      return tv::batch::kExitUsage;
    default:
      return tv::batch::RunSession(SessionOptionsOf(line), std::cout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  std::string message;
  try {
    exitCode = Run(tv::batch::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc)));
  } catch (const tv::common::RunExit& stop) {
    exitCode = stop.exitCode;
    message = stop.message;
  }
  // Closing has its own try block because it must also happen after a stopped run, and can itself
  // end in a RunExit.
  try {
    if (tv::common::TheLog().IsOpen()) tv::common::TheLog().Close();
  } catch (const tv::common::RunExit& stop) {
    // The first failure keeps its code and message; a failed close shows only where the run left
    // none.
    if (exitCode == 0) exitCode = stop.exitCode;
    if (message.empty()) message = stop.message;
  }
  // Flushed first so that the report comes before the error message when both streams go to one
  // place.
  std::cout.flush();
  if (!message.empty()) std::cerr << "tarvelin-batch: " << message << '\n';
  return exitCode;
}
