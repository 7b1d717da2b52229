/*
 * Sorts the arguments of a command into operands, flags and option values, guided by the table of
 * options the command passes in. ParseCommandLine fills a CommandLine in one pass from left to
 * right, and commands then query it through Has and Value. Errors leave through FailUsage, which
 * does not return, so the code after a failed test can rely on the test having held. Operand
 * counts are checked separately by RequireOperands, which lets a command answer a help request
 * first.
 */
#include "msgtool/command_line.h"

#include <algorithm>

#include "msgtool/tool_error.h"

namespace tv::msgtool {
namespace {

// The result points into the caller's table, so it is valid only as long as that table.
const OptionSpec* FindOption(std::span<const OptionSpec> options, std::string_view name) {
  const auto it =
      std::find_if(options.begin(), options.end(), [name](const OptionSpec& option) { return option.name == name; });
  return it == options.end() ? nullptr : &*it;
}

}  // namespace

void FailUsage(std::string_view command, std::string_view what) {
  Fail(kExitUsage,
       std::string(command) + ": " + std::string(what) + " (see 'tarvelin-msg " + std::string(command) + " --help')");
}

bool CommandLine::Has(std::string_view option) const {
  return flags_.find(option) != flags_.end() || values_.find(option) != values_.end();
}

// The pointer refers to the stored text and must not outlive this object. An option given as
// "--name=" yields an empty string, not nullptr.
const std::string* CommandLine::Value(std::string_view option) const {
  const auto it = values_.find(option);
  return it == values_.end() ? nullptr : &it->second;
}

CommandLine ParseCommandLine(std::string_view command, const std::vector<std::string>& args,
                             std::span<const OptionSpec> options) {
  CommandLine line;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument count as operands, and so does everything after "--".
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      line.operands_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Help does not stop the parsing, so a later unknown option still fails.
    if (arg == "--help" || arg == "-h") {
      line.help_ = true;
      continue;
    }
    if (arg.rfind("--", 0) != 0) FailUsage(command, "unknown option '" + arg + "'");

    const std::size_t equals = arg.find('=');
    // For "--from=Ann" the '=' is at 6, so 4 characters from position 2 give "from". Only the
    // first '=' splits, so a value may contain more of them.
    const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionSpec* option = FindOption(options, name);
    if (option == nullptr) FailUsage(command, "unknown option '--" + name + "'");
    if (line.Has(name)) FailUsage(command, "option '--" + name + "' given twice");

    if (!option->takesValue) {
      if (equals != std::string::npos) FailUsage(command, "option '--" + name + "' takes no value");
      line.flags_.insert(name);
    } else if (equals != std::string::npos) {
      line.values_.emplace(name, arg.substr(equals + 1));
    } else if (i + 1 < args.size()) {
      // The next argument is taken as the value whatever it looks like, even "--help" or "--"; the
      // increment keeps the loop from reading it again.
      line.values_.emplace(name, args[++i]);
    } else {
      FailUsage(command, "option '--" + name + "' needs a value");
    }
  }
  return line;
}

void RequireOperands(std::string_view command, const CommandLine& line, std::size_t count, std::string_view names) {
  if (line.Operands().size() == count) return;
  const std::string want = "expects " + std::string(names);
  if (line.Operands().size() < count) FailUsage(command, "missing argument: " + want);
  FailUsage(command, "too many arguments: " + want);
}

}  // namespace tv::msgtool
