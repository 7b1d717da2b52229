// The command line of tarvelin-batch and its help text.
#pragma once
#include <string>
#include <vector>

namespace tv::batch {

enum class Action { kRun, kDryRun, kHelp, kVersion, kUsageError };

struct CommandLine {
  Action action = Action::kRun;
  std::string error;  // kUsageError: what is wrong
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string HelpText();

}  // namespace tv::batch
