// check AREA: reports, with file and byte offset, what does not hold in the
// area's files; writes nothing. Notes (habits of other software that every
// reader handles) are shown but leave the area sound.
#include <memory>

#include "msgtool/area_access.h"
#include "msgtool/command_line.h"
#include "msgtool/commands.h"
#include "msgtool/help_text.h"
#include "msgtool/tool_error.h"

namespace tv::msgtool {
namespace {

std::string Counted(std::size_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

int RunCheck(const Arguments& args, ToolStreams& io) {
  constexpr std::string_view kCommand = "check";
  const CommandLine line = ParseCommandLine(kCommand, args, {});
  if (line.WantsHelp()) {
    io.out << CommandHelp(kCommand);
    return kExitOk;
  }
  RequireOperands(kCommand, line, 1, "AREA");
  const std::string& area = line.Operands()[0];

  std::unique_ptr<msgbase::MsgBase> base = BindNamedArea(area);
  const msgbase::AreaReport report = base->CheckArea();
  for (const msgbase::AreaProblem& problem : report) {
    if (!problem.file.empty()) io.out << problem.file << " at byte " << problem.offset << ": ";
    if (problem.severity == msgbase::Severity::Note) io.out << "note: ";
    io.out << problem.what << "\n";
  }
  const std::size_t faults = msgbase::CountOf(report, msgbase::Severity::Fault);
  const std::size_t notes = msgbase::CountOf(report, msgbase::Severity::Note);
  if (faults == 0)
    io.out << "Area " << area << " is sound" << (notes > 0 ? " (" + Counted(notes, "note") + ")" : "") << "\n";
  else
    io.out << Counted(faults, "problem") << " in area " << area << (notes > 0 ? ", " + Counted(notes, "note") : "")
           << "\n";
  return faults == 0 ? kExitOk : kExitUnsound;
}

}  // namespace tv::msgtool
