// The command line of tarvelin-batch and its help text.
#pragma once
#include <string>
#include <vector>

namespace tv::batch {

enum class Action { kRun, kDryRun, kStatus, kRemove, kHold, kRelease, kHelp, kVersion, kUsageError };

struct CommandLine {
  Action action = Action::kRun;
  std::string error;  // kUsageError: what is wrong
  bool json = false;  // kStatus
  std::string file;   // kRemove
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string HelpText();

}  // namespace tv::batch
