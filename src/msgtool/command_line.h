// The arguments of one tarvelin-msg command: operands, options with a value
// ("--from NAME" or "--from=NAME") and options without one ("--echo").
// "--help" and "-h" are understood by every command; "--" ends the options.
#pragma once
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tv::msgtool {

struct OptionSpec {
  std::string_view name;  // without the leading "--"
  bool takesValue = false;
};

class CommandLine {
 public:
  bool WantsHelp() const { return help_; }
  const std::vector<std::string>& Operands() const { return operands_; }
  bool Has(std::string_view option) const;
  // The option's value, nullptr when it was not given.
  const std::string* Value(std::string_view option) const;

 private:
  friend CommandLine ParseCommandLine(std::string_view, const std::vector<std::string>&, std::span<const OptionSpec>);
  bool help_ = false;
  std::vector<std::string> operands_;
  std::map<std::string, std::string, std::less<>> values_;
  std::set<std::string, std::less<>> flags_;
};

// Parses the arguments after the command name. An unknown option, an option
// given twice or a missing value fails with a usage error naming `command`.
CommandLine ParseCommandLine(std::string_view command, const std::vector<std::string>& args,
                             std::span<const OptionSpec> options);

// A usage error of `command`: "post: what (see 'tarvelin-msg post --help')".
[[noreturn]] void FailUsage(std::string_view command, std::string_view what);

// Fails with a usage error unless the operand count is `count`; `names`
// spells them for the message ("AREA N").
void RequireOperands(std::string_view command, const CommandLine& line, std::size_t count, std::string_view names);

}  // namespace tv::msgtool
