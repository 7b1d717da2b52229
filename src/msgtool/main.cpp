// tarvelin-msg: a command line over the message-base interface. This file
// only picks the command; each command lives in its own unit.
#include <unistd.h>

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "msgtool/commands.h"
#include "msgtool/help_text.h"
#include "msgtool/tool_error.h"

namespace {

using tv::msgtool::Arguments;
using tv::msgtool::ToolStreams;

// One row of the dispatch table; run receives the arguments without the command name and returns
// the process exit code.
struct Command {
  std::string_view name;
  int (*run)(const Arguments&, ToolStreams&);
};

constexpr Command kCommands[] = {
    {"create", tv::msgtool::RunCreate}, {"post", tv::msgtool::RunPost},     {"list", tv::msgtool::RunList},
    {"read", tv::msgtool::RunRead},     {"delete", tv::msgtool::RunDelete},
    {"check", tv::msgtool::RunCheck},
};

bool IsHelpWord(std::string_view arg) { return arg == "--help" || arg == "-h" || arg == "help"; }

int Dispatch(const Arguments& args, ToolStreams& io) {
  // Without a command the help goes to the error stream with the usage exit code, so a pipe
  // reading standard output gets nothing.
  if (args.empty()) {
    io.err << tv::msgtool::ToolHelp();
    return tv::msgtool::kExitUsage;
  }
  if (args[0] == "--version") {
    io.out << "tarvelin-msg " << TARVELIN_VERSION << "\n";
    return tv::msgtool::kExitOk;
  }
  if (IsHelpWord(args[0])) {
    const std::string help = args.size() > 1 ? tv::msgtool::CommandHelp(args[1]) : tv::msgtool::ToolHelp();
    // Help can be empty only for a named command, since the tool's own help has text; args[1]
    // therefore exists here.
    if (help.empty()) tv::msgtool::Fail(tv::msgtool::kExitUsage, "unknown command '" + args[1] + "'");
    io.out << help;
    return tv::msgtool::kExitOk;
  }
  for (const Command& command : kCommands) {
    // Names must match in full; for "delete AREA 5" the command receives AREA and 5.
    if (args[0] == command.name) return command.run(Arguments(args.begin() + 1, args.end()), io);
  }
  tv::msgtool::Fail(tv::msgtool::kExitUsage, "unknown command '" + args[0] + "' (see 'tarvelin-msg --help')");
}

}  // namespace

int main(int argc, char** argv) {
  // Prompting depends on standard input being a terminal, while the charset is chosen from
  // standard output, so redirecting one leaves the other's setting alone.
  ToolStreams io{std::cin, std::cout, std::cerr, tv::msgtool::OutputCharset(), isatty(STDIN_FILENO) != 0};
  try {
    return Dispatch(Arguments(argv + 1, argv + argc), io);
  } catch (const tv::msgtool::ToolError& error) {
    // Flushed first so that output already printed appears before the error when both streams go
    // to the same place.
    std::cout.flush();
    std::cerr << "tarvelin-msg: " << error.message << "\n";
    return error.exitCode;
  }
}
