// delete AREA N: deletes one message.
#include <cstdint>
#include <string>

#include "msgbase/error_text.h"
#include "msgtool/area_access.h"
#include "msgtool/command_line.h"
#include "msgtool/commands.h"
#include "msgtool/help_text.h"
#include "msgtool/tool_error.h"

namespace tv::msgtool {

int RunDelete(const Arguments& args, ToolStreams& io) {
  constexpr std::string_view kCommand = "delete";
  const CommandLine line = ParseCommandLine(kCommand, args, {});
  if (line.WantsHelp()) {
    io.out << CommandHelp(kCommand);
    return kExitOk;
  }
  RequireOperands(kCommand, line, 2, "AREA N");
  const std::string& area = line.Operands()[0];
  // Parsed before the area is opened, so a bad number ends as a usage error without touching any
  // message base.
  const std::int32_t number = MessageNumberOperand(kCommand, line.Operands()[1]);

  AreaSession session = OpenNamedArea(area);
  msgbase::MsgBase& base = session.Base();
  // DeleteMessage takes no number and acts on the current message, so this call must come first;
  // it also loads the header of the message that HasDeleted is asked about.
  RequireMessage(base, number, area);
  // Ezycom keeps a deleted message, marked, in its place.
  if (base.HasDeleted()) {
    Fail(kExitNoMessage, "message " + std::to_string(number) + " in area " + area + " is already deleted");
  }
  // A nonzero code becomes a ToolError, so the confirmation below is printed only after the delete
  // reported success.
  const msgbase::ErrorCode result = base.DeleteMessage();
  if (result != 0) {
    Fail(kExitFailed,
         "cannot delete message " + std::to_string(number) + " from area " + area + ": " + msgbase::DescribeError(result));
  }
  io.out << "Deleted message " << number << " from area " << area << "\n";
  return kExitOk;
}

}  // namespace tv::msgtool
