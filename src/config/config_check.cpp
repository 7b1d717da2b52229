#include "config/config_check.h"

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

// The lines 9 to 12 a run cannot use, in line order: when each is bad, and why.
struct LineRule {
  int line;
  bool (*isBad)(const FaxConfig&);
  const char* reason;
};

constexpr LineRule kLineRules[] = {
    {9, [](const FaxConfig& c) { return c.ConvertCommand.empty(); }, "empty; NONE means no conversion"},
    {10, [](const FaxConfig& c) { return c.ConvertedExt.empty() && c.ConvertCommand != kNone; },
     "empty; NONE means the converted file keeps the exported name"},
    {11, [](const FaxConfig& c) { return c.SendCommand.empty(); },
     "empty; every fax job needs a command that sends it"},
    {12, [](const FaxConfig& c) { return !c.SentErrorLevel.empty() && !IsErrorLevel(c.SentErrorLevel); },
     "not an error level from 0 to 255; empty means never delete"},
};

bool IsCheckMethod(const std::string& method) {
  return method == "DEFAULT" || method == "LIMITED" || method == "PREFIX";
}

}  // namespace

void CheckConfigForRun(const FaxConfig& config, int linesInFile) {
  if (linesInFile < kConfigLineCount) StopOnMissingLine(linesInFile);
  for (const LineRule& rule : kLineRules)
    if (rule.isBad(config)) StopOnBadLine(rule.line, rule.reason);
  if (!IsCheckMethod(config.CheckMethod)) StopOnUnknownCheckMethod();
}

void StopOnUnknownCheckMethod() {
  ui::TheScreen().WriteCentred(kCheckMethodRow, "ERROR in Configuration File", ui::MessageColour(), 0);
  common::StopRun(kExitCheckMethodBad, "Check chosen format for CHECKING", kCheckMethodRow,
                  "** ERROR in CHECKING Format");
}

}  // namespace tv::config
