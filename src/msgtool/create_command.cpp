// create AREA: an empty area, never over one that holds messages.
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <vector>
#include <cstdint>
#include <string>

#include "msgbase/error_text.h"
#include "msgbase/factory/area_place.h"
#include "msgbase/factory/make_msg_base.h"
#include "msgtool/area_access.h"
#include "msgtool/command_line.h"
#include "msgtool/commands.h"
#include "msgtool/help_text.h"
#include "msgtool/tool_error.h"

namespace tv::msgtool {
namespace {

constexpr std::string_view kCommand = "create";
constexpr OptionSpec kOptions[] = {{"max-messages", true}, {"keep-days", true}};

std::uint16_t WordOption(const CommandLine& line, std::string_view option) {
  const std::string* text = line.Value(option);
  if (text == nullptr) return 0;
  std::uint16_t value = 0;
  const char* end = text->data() + text->size();
  const auto [stop, error] = std::from_chars(text->data(), end, value);
  if (error != std::errc() || stop != end) {
    FailUsage(kCommand, "--" + std::string(option) + " needs a number from 0 to 65535");
  }
  return value;
}

// Creating an area empties its files, and in a shared base (Hudson) those of
// every area in it; so an area whose base opens and holds messages is left
// alone, and so is one that exists but cannot be opened.
void RefuseToReplace(const std::string& area, msgbase::MsgBase& bound) {
  const bool exists = bound.AreaExists();
  msgbase::MadeMsgBase probe = msgbase::MakeMsgBase(area);
  if (probe.status != msgbase::MakeStatus::Opened) {
    if (exists) {
      Fail(kExitFailed, "area " + area + " exists but cannot be opened (" + msgbase::DescribeError(probe.openError) +
                            "); it is not replaced");
    }
    return;
  }
  AreaSession session(std::move(probe.base));
  msgbase::MsgBase& base = session.Base();
  base.ScanFrom(1);
  if (base.ScanFound() || base.MessageCount() > 0) {
    Fail(kExitFailed, "area " + area + " already exists and its message base holds messages; it is not replaced");
  }
}

// Creating writes several files; one that fails part way leaves none of
// them: every file that was not there before goes again.
void RemoveFilesMadeSince(const msgbase::AreaPlace& place, const std::vector<std::string>& before) {
  for (const std::string& file : msgbase::FilesIn(place)) {
    if (std::binary_search(before.begin(), before.end(), file)) continue;
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
}

}  // namespace

int RunCreate(const Arguments& args, ToolStreams& io) {
  const CommandLine line = ParseCommandLine(kCommand, args, kOptions);
  if (line.WantsHelp()) {
    io.out << CommandHelp(kCommand);
    return kExitOk;
  }
  RequireOperands(kCommand, line, 1, "AREA");
  const std::string& area = line.Operands()[0];
  const std::uint16_t maxMessages = WordOption(line, "max-messages");
  const std::uint16_t keepDays = WordOption(line, "keep-days");

  std::unique_ptr<msgbase::MsgBase> base = BindNamedArea(area);
  const msgbase::AreaPlace place = msgbase::PlaceOf(area);
  if (const std::string missing = msgbase::MissingDirectory(place); !missing.empty()) {
    Fail(kExitFailed, "cannot create area " + area + ": the directory " + missing + " does not exist; make it first");
  }
  const std::vector<std::string> before = msgbase::FilesIn(place);  // opening to look may make files too
  try {
    RefuseToReplace(area, *base);
    const msgbase::ErrorCode result = base->CreateArea(maxMessages, keepDays);
    if (result != 0) {
      Fail(kExitFailed, "cannot create area " + area + ": " + msgbase::DescribeError(result) + " while making its files in " +
                            place.Directory() + "; nothing was left behind");
    }
  } catch (const ToolError&) {
    RemoveFilesMadeSince(place, before);
    throw;
  }
  io.out << "Created area " << area << "\n";
  return kExitOk;
}

}  // namespace tv::msgtool
