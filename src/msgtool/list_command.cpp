// list AREA: one line per message, in scan order.
#include "msgtool/area_access.h"
#include "msgtool/command_line.h"
#include "msgtool/commands.h"
#include "msgtool/help_text.h"
#include "msgtool/message_summary.h"
#include "msgtool/output_format.h"
#include "msgtool/tool_error.h"

namespace tv::msgtool {

int RunList(const Arguments& args, ToolStreams& io) {
  constexpr std::string_view kCommand = "list";
  const CommandLine line = ParseCommandLine(kCommand, args, {});
  if (line.WantsHelp()) {
    io.out << CommandHelp(kCommand);
    return kExitOk;
  }
  RequireOperands(kCommand, line, 1, "AREA");

  AreaSession session = OpenNamedArea(line.Operands()[0]);
  msgbase::MsgBase& base = session.Base();
  // Two scans, so that an area of any size is listed in little memory.
  MessageListTable table(io.charset);
  for (base.ScanFrom(1); base.ScanFound(); base.ScanNext()) {
    base.LoadHeader();
    table.Measure(SummaryOfLoaded(base));
  }
  io.out << table.Heading();
  if (!table.HasMessages()) return kExitOk;
  for (base.ScanFrom(1); base.ScanFound(); base.ScanNext()) {
    base.LoadHeader();
    io.out << table.Line(SummaryOfLoaded(base));
  }
  return kExitOk;
}

}  // namespace tv::msgtool
