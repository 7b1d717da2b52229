#include "config/config_check.h"

#include <optional>
#include <string>

#include "common/run_exit.h"
#include "common/text_helpers.h"
#include "config/config_editor.h"
#include "config/config_file.h"
#include "ui/screen.h"

namespace tv::config {
namespace {

constexpr int kMessageRow = 8;
constexpr int kReasonRow = 9;
constexpr int kCheckMethodRow = 10;
constexpr int kHighestErrorLevel = 255;  // the highest exit code a program can give

enum Line { kConvertLine = 9, kExtensionLine = 10, kSendLine = 11, kErrorLevelLine = 12 };

// "line 7 (Work Directory)": the number and the form's label of the line.
std::string LineName(int line) {
  return "line " + std::to_string(line) + " (" + EditorFields()[static_cast<std::size_t>(line - 1)].label + ")";
}

[[noreturn]] void StopOnMissingLine(int linesInFile) {
  const std::string text = linesInFile == 0 ? std::string("Configuration File is empty")
                                            : "Configuration File ends before " + LineName(linesInFile + 1);
  common::StopRun(kExitConfigLineMissing, text, kMessageRow,
                  "ERROR 21 - " + text + "; it needs all " + std::to_string(kConfigLineCount) + " lines");
}

[[noreturn]] void StopOnBadLine(int line, const std::string& reason) {
  const std::string text = "ERROR in Configuration File, " + LineName(line);
  ui::TheScreen().WriteCentred(kMessageRow, text, ui::MessageColour(), 0);
  common::StopRun(kExitConfigLineBad, reason, kReasonRow, "ERROR 22 - " + text + ": " + reason);
}

bool IsErrorLevel(const std::string& text) {
  const std::string level = common::TrimBoth(text);
  return !level.empty() && level.size() <= 3 && level.find_first_not_of("0123456789") == std::string::npos &&
         common::TextToInt(level) <= kHighestErrorLevel;
}

// What is wrong with one of the lines 9 to 12, if anything.
std::optional<std::string> FaultOfLine(const FaxConfig& config, int line) {
  switch (line) {
    case kConvertLine:
      if (config.ConvertCommand.empty()) return "empty; NONE means no conversion";
      break;
    case kExtensionLine:
      if (config.ConvertedExt.empty() && config.ConvertCommand != kNone)
        return "empty; NONE means the converted file keeps the exported name";
      break;
    case kSendLine:
      if (common::TrimBoth(config.SendCommand).empty()) return "empty; every fax job needs a command that sends it";
      break;
    case kErrorLevelLine:
      if (!config.SentErrorLevel.empty() && !IsErrorLevel(config.SentErrorLevel))
        return "not an error level from 0 to 255; empty means never delete";
      break;
    default:
      break;
  }
  return std::nullopt;
}

bool IsCheckMethod(const std::string& method) {
  return method == "DEFAULT" || method == "LIMITED" || method == "PREFIX";
}

}  // namespace

void CheckConfigForRun(const FaxConfig& config, int linesInFile) {
  if (linesInFile < kConfigLineCount) StopOnMissingLine(linesInFile);
  for (int line = kConvertLine; line <= kErrorLevelLine; ++line)
    if (const std::optional<std::string> fault = FaultOfLine(config, line)) StopOnBadLine(line, *fault);
  if (!IsCheckMethod(config.CheckMethod)) {
    // The vetting's own error for a checking method it does not know.
    ui::TheScreen().WriteCentred(kCheckMethodRow, "ERROR in Configuration File", ui::MessageColour(), 0);
    common::StopRun(kExitCheckMethodBad, "Check chosen format for CHECKING", kCheckMethodRow,
                    "** ERROR in CHECKING Format");
  }
}

}  // namespace tv::config
