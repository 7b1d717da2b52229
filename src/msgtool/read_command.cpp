// read AREA N: the header of one message and its text, line by line as the
// area's line reader delivers it.
#include <charconv>
#include <cstdint>
#include <string>

#include "msgtool/area_access.h"
#include "msgtool/command_line.h"
#include "msgtool/commands.h"
#include "msgtool/help_text.h"
#include "msgtool/message_summary.h"
#include "msgtool/output_format.h"
#include "msgtool/tool_error.h"

namespace tv::msgtool {
namespace {

constexpr std::string_view kCommand = "read";
constexpr OptionSpec kOptions[] = {{"width", true}};
constexpr std::uint16_t kDefaultWidth = 78;  // the width Tarvelin exports with
constexpr std::uint16_t kMaxWidth = 255;     // a line is a text of at most 255 characters

std::uint16_t WidthOption(const CommandLine& line) {
  const std::string* text = line.Value("width");
  if (text == nullptr) return kDefaultWidth;
  std::uint16_t width = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, width);
  if (error != std::errc() || stop != end || width < 1 || width > kMaxWidth) {
    FailUsage(kCommand, "--width needs a number from 1 to " + std::to_string(kMaxWidth));
  }
  return width;
}

}  // namespace

int RunRead(const Arguments& args, ToolStreams& io) {
  const CommandLine line = ParseCommandLine(kCommand, args, kOptions);
  if (line.WantsHelp()) {
    io.out << CommandHelp(kCommand);
    return kExitOk;
  }
  RequireOperands(kCommand, line, 2, "AREA N");
  const std::string& area = line.Operands()[0];
  const std::int32_t number = MessageNumberOperand(kCommand, line.Operands()[1]);
  const std::uint16_t width = WidthOption(line);

  AreaSession session = OpenNamedArea(area);
  msgbase::MsgBase& base = session.Base();
  RequireMessage(base, number, area);
  io.out << FormatMessageHeader(SummaryOfLoaded(base), io.charset) << "\n";

  // The last real line comes while AtTextEnd is still false; the call that
  // finds no text left returns an empty line and sets it.
  base.BeginTextRead();
  for (;;) {
    const std::string text = base.NextTextLine(width);
    if (text.empty() && base.AtTextEnd()) break;
    io.out << FormatTextLine(text, io.charset);
  }
  return kExitOk;
}

}  // namespace tv::msgtool
