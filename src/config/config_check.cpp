/*
 * Judges a loaded configuration against the number of lines its file held, and stops the run at
 * the first fault. ConfigFaults only collects faults, touching neither screen nor log;
 * CheckConfigForRun takes the front of that list and picks the stop by its exit code. So the order
 * of collecting decides which fault the operator sees. The comparisons are exact and expect the
 * values as LoadConfigForRun leaves them, trimmed and upper-cased.
 */
#include "config/config_check.h"

#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "common/run_exit.h"
#include "common/text_helpers.h"
#include "config/config_editor.h"
#include "config/config_file.h"
#include "ui/screen.h"

namespace tv::config {
namespace {

using common::kExitCheckMethodBad;
using common::kExitConfigLineBad;
using common::kExitConfigLineMissing;
using common::kLowerMessageRow;
using common::kMessageDetailRow;
using common::kMessageRow;

constexpr int kHighestErrorLevel = 255;  // the highest exit code a program can give

constexpr const char* kEmptyFile = "Configuration File is empty";

[[noreturn]] void StopOnMissingLine(const ConfigFault& fault) {
  const std::string text = fault.line == 0 ? std::string(kEmptyFile) : "Configuration File " + fault.reason;
  common::StopRun(kExitConfigLineMissing, text, kMessageRow,
                  "ERROR 21 - " + text + "; it needs all " + std::to_string(kConfigLineCount) + " lines");
}

[[noreturn]] void StopOnBadLine(int line, const std::string& reason) {
  const std::string text = "ERROR in Configuration File, " + LineName(line);
  ui::TheScreen().WriteCentred(kMessageRow, text, ui::MessageColour(), 0);
  common::StopRun(kExitConfigLineBad, reason, kMessageDetailRow, "ERROR 22 - " + text + ": " + reason);
}

bool IsErrorLevel(const std::string& text) {
  // At most three digits reach TextToInt, so nothing can overflow: "255" passes, "256" fails on
  // the range, "0255" on its length and "-1" on its characters.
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

constexpr const char* kUnknownMethod = "not DEFAULT, LIMITED or PREFIX";

}  // namespace

std::string LineName(int line) {
  return "line " + std::to_string(line) + " (" + EditorFields()[static_cast<std::size_t>(line - 1)].label + ")";
}

std::vector<ConfigFault> ConfigFaults(const FaxConfig& config, int linesInFile) {
  std::vector<ConfigFault> faults;
  if (linesInFile == 0) return {{kExitConfigLineMissing, 0, kEmptyFile}};
  if (linesInFile < kConfigLineCount)
    faults.push_back({kExitConfigLineMissing, linesInFile + 1, "ends before " + LineName(linesInFile + 1)});
  for (const LineRule& rule : kLineRules)
    if (rule.line <= linesInFile && rule.isBad(config)) faults.push_back({kExitConfigLineBad, rule.line, rule.reason});
  if (linesInFile == kConfigLineCount && !IsCheckMethod(config.CheckMethod))
    faults.push_back({kExitCheckMethodBad, kConfigLineCount, kUnknownMethod});
  return faults;
}

void CheckConfigForRun(const FaxConfig& config, int linesInFile) {
  const std::vector<ConfigFault> faults = ConfigFaults(config, linesInFile);
  if (faults.empty()) return;
  const ConfigFault& first = faults.front();
  if (first.exitCode == kExitConfigLineMissing) StopOnMissingLine(first);
  if (first.exitCode == kExitConfigLineBad) StopOnBadLine(first.line, first.reason);
  StopOnUnknownCheckMethod();
}

void StopOnUnknownCheckMethod() {
  ui::TheScreen().WriteCentred(kLowerMessageRow, "ERROR in Configuration File", ui::MessageColour(), 0);
  common::StopRun(kExitCheckMethodBad, "Check chosen format for CHECKING", kLowerMessageRow,
                  "** ERROR in CHECKING Format");
}

}  // namespace tv::config
