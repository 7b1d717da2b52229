// check AREA: reports, with file and byte offset, what does not hold in the
// area's files; writes nothing.
#include <memory>

#include "msgtool/area_access.h"
#include "msgtool/command_line.h"
#include "msgtool/commands.h"
#include "msgtool/help_text.h"
#include "msgtool/tool_error.h"

namespace tv::msgtool {

// Prints the problems in the order CheckArea reports them, then a closing line with their count.
// Apart from help, kExitOk is returned only for an empty report.
int RunCheck(const Arguments& args, ToolStreams& io) {
  constexpr std::string_view kCommand = "check";
  const CommandLine line = ParseCommandLine(kCommand, args, {});
  // Help is answered before the operands are counted, so "check --help" works without an AREA.
  if (line.WantsHelp()) {
    io.out << CommandHelp(kCommand);
    return kExitOk;
  }
  RequireOperands(kCommand, line, 1, "AREA");
  const std::string& area = line.Operands()[0];

  std::unique_ptr<msgbase::MsgBase> base = BindNamedArea(area);
  const msgbase::AreaReport report = base->CheckArea();
  for (const msgbase::AreaProblem& problem : report) {
    // A problem that names no file is printed without an offset, which would mean nothing on its
    // own.
    if (!problem.file.empty()) io.out << problem.file << " at byte " << problem.offset << ": ";
    io.out << problem.what << "\n";
  }
  if (report.empty()) {
    io.out << "Area " << area << " is sound\n";
    return kExitOk;
  }
  io.out << report.size() << (report.size() == 1 ? " problem" : " problems") << " in area " << area << "\n";
  return kExitUnsound;
}

}  // namespace tv::msgtool
