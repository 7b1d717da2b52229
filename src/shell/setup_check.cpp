/*
 * Collects the faults of a setup as lines of text, prints them, and derives the exit code from
 * whether there were any. SetupFaults loads the configuration and passes one Faults vector through
 * the checks, which append to it, so the order of the calls is the order of the report. Checks
 * that depend on a certain configuration line wait until the file is known to be long enough to
 * hold it.
 */
#include "shell/setup_check.h"

#include <iostream>
#include <memory>
#include <optional>

#include "batch/batch_line.h"
#include "batch/command_mapping.h"
#include "common/exit_codes.h"
#include "common/run_exit.h"
#include "common/text_helpers.h"
#include "config/config_check.h"
#include "config/config_file.h"
#include "config/fax_config.h"
#include "config/runner_settings.h"
#include "faxrun/recipient_vetting.h"
#include "msgbase/factory/area_place.h"
#include "msgbase/factory/make_msg_base.h"
#include "platform/dos_path.h"
#include "replies/reply_poster.h"

namespace tv::shell {
namespace {

// These numbers serve twice: they name the line in the report, and in SetupFaults they are the
// least file length at which the line's value is looked at.
constexpr int kAreaLine = 5;
constexpr int kConvertLine = 9;
constexpr int kSendLine = 11;

using Faults = std::vector<std::string>;

std::string OnLine(int line, const std::string& what) { return "Tarvelin.cfg " + config::LineName(line) + ": " + what; }

void CheckLines(const config::FaxConfig& cfg, int linesInFile, Faults& faults) {
  for (const config::ConfigFault& fault : config::ConfigFaults(cfg, linesInFile)) {
    // The reason of a missing line follows the file name directly; other faults get the name of
    // their line in front through OnLine.
    const bool missing = fault.exitCode == common::kExitConfigLineMissing;
    faults.push_back(missing ? "Tarvelin.cfg " + fault.reason : OnLine(fault.line, fault.reason));
  }
}

// Why a run could not write in the directory, or nothing.
std::optional<std::string> DirectoryFault(const std::string& dir) {
  const std::string shown = batch::HostDirectory(dir);
  if (!platform::IsDirectory(dir)) return "the directory " + shown + " does not exist";
  if (!platform::IsWritableDirectory(dir)) return "the directory " + shown + " is not writable";
  return std::nullopt;
}

void CheckDirectories(const config::FaxConfig& cfg, Faults& faults) {
  if (const auto fault = DirectoryFault(".")) faults.push_back("Tarvelin's own directory: " + *fault);
  const std::pair<int, const std::string*> lines[] = {{6, &cfg.FaxDir}, {7, &cfg.WorkDir}, {8, &cfg.BadMsgDir}};
  for (const auto& [line, dir] : lines) {
    if (common::TrimBoth(*dir).empty()) continue;  // Tarvelin's own directory
    if (const auto fault = DirectoryFault(*dir)) faults.push_back(OnLine(line, *fault));
  }
}

// What the area's own check finds, as tarvelin-msg check reads it.
std::vector<std::string> AreaProblems(msgbase::MsgBase& base) {
  std::vector<std::string> problems;
  for (const msgbase::AreaProblem& problem : base.CheckArea()) {
    const std::string where = problem.file.empty() ? "" : problem.file + " at byte " + std::to_string(problem.offset) + ": ";
    problems.push_back("the area is not sound: " + where + problem.what);
  }
  return problems;
}

// Goes from the text to the disk and stops at the first fault, since each test rests on the one
// before: without a base there is nothing to check, and without a sound designation no place to
// look for. Only the last step, the area's own check, can add several lines.
void CheckArea(const std::string& areaText, Faults& faults) {
  const std::unique_ptr<msgbase::MsgBase> base = msgbase::NewBoundMsgBase(areaText);
  if (!base) return faults.push_back(OnLine(kAreaLine, "no message-base type letter H, S, F, E or J"));
  if (const auto fault = msgbase::DesignationFault(areaText)) return faults.push_back(OnLine(kAreaLine, *fault));
  const msgbase::AreaPlace place = msgbase::PlaceOf(areaText);
  if (const std::string missing = msgbase::MissingDirectory(place); !missing.empty())
    return faults.push_back(OnLine(kAreaLine, "the directory " + batch::HostDirectory(missing) + " does not exist"));
  for (const std::string& problem : AreaProblems(*base)) faults.push_back(OnLine(kAreaLine, problem));
}

void CheckLists(const config::FaxConfig& cfg, Faults& faults) {
  for (const std::string& list : faxrun::ListsOfMethod(cfg.CheckMethod))
    if (const auto fault = faxrun::ListFileFault(list))
      faults.push_back(list + " (read under " + cfg.CheckMethod + "): " + *fault);
}

// Only the first word is looked up: for "conv -q in out" that is "conv", and the arguments are not
// judged. A blank command or kNone names no program and is no fault.
void CheckProgram(int line, const std::string& command, batch::ProgramFinder& programs, Faults& faults) {
  const std::vector<std::string> words = batch::SplitWords(command);
  if (words.empty() || command == config::kNone) return;
  if (!programs.Find(words.front()))
    faults.push_back(OnLine(line, "the program " + words.front() + " is not found (PATH is searched for a bare name)"));
}

}  // namespace

// The reply area of Tarvelin.ini, judged as a run judges it but read only,
// by the area's own check, never opened.
void CheckReplyArea(const std::string& replyArea, const std::string& faxArea, Faults& faults) {
  if (replyArea.empty()) return;
  const std::string what = std::string(config::kRunnerSettingsName) + " ";
  // The place has to be judged before the base is made: the pointer below is dereferenced without
  // a test for null, unlike in CheckArea.
  if (const auto fault = replies::ReplyAreaPlaceFault(replyArea, faxArea)) return faults.push_back(what + *fault);
  const std::unique_ptr<msgbase::MsgBase> base = msgbase::NewBoundMsgBase(replyArea);
  for (const std::string& problem : AreaProblems(*base))
    faults.push_back(what + "reply-area " + common::OnOneLine(replyArea) + ": " + problem);
}

// Tarvelin.ini, the fax queue's and the replies' settings, as the programs
// read them.
void CheckRunnerSettings(const config::FaxConfig& cfg, Faults& faults) {
  std::string error;
  const std::optional<config::RunnerSettings> settings = config::LoadRunnerSettings(error);
  if (!settings) return faults.push_back(error);
  CheckReplyArea(settings->replyArea, cfg.MsgBaseId, faults);
}

std::vector<std::string> SetupFaults() {
  // A configuration file that cannot be read is the whole report, as the checks below work on its
  // values.
  if (const auto fault = faxrun::ListFileFault(config::kConfigFileName))
    return {std::string(config::kConfigFileName) + " in " + batch::HostDirectory(".") + ": " + *fault};
  config::FaxConfig cfg;
  const int linesInFile = config::LoadConfigForRun(cfg);
  Faults faults;
  CheckLines(cfg, linesInFile, faults);
  CheckDirectories(cfg, faults);
  if (linesInFile >= kAreaLine) CheckArea(cfg.MsgBaseId, faults);
  if (linesInFile == config::kConfigLineCount) CheckLists(cfg, faults);
  batch::ProgramFinder programs;
  if (linesInFile >= kConvertLine) CheckProgram(kConvertLine, cfg.ConvertCommand, programs, faults);
  if (linesInFile >= kSendLine) CheckProgram(kSendLine, cfg.SendCommand, programs, faults);
  CheckRunnerSettings(cfg, faults);
  return faults;
}

int RunSetupCheck() {
  std::vector<std::string> faults;
  try {
    faults = SetupFaults();
  } catch (const common::RunExit& stop) {
    // The vector is assigned only when SetupFaults returns, so after a throw this message is the
    // only line and the closing line reads "1 problem found".
    faults.push_back(stop.message);
  }
  for (const std::string& fault : faults) std::cout << fault << '\n';
  if (faults.empty()) {
    std::cout << "The setup in " << batch::HostDirectory(".") << " is ready for a run\n";
    return 0;
  }
  std::cout << faults.size() << (faults.size() == 1 ? " problem" : " problems") << " found\n";
  return common::kExitSetupFaulty;
}

}  // namespace tv::shell
