/*
 * Moves the 13 settings between Tarvelin.cfg and a FaxConfig, with kLines as the one map from line
 * to member for reading, clearing and writing. Both loads share ReadLines: the one for a run then
 * normalises the values, while the one for the editor takes an absent file as empty settings.
 * SaveConfig changes the caller's settings as well, so that memory holds what is written.
 */
#include "config/config_file.h"

#include <array>
#include <string>

#include "common/dos_text_file.h"
#include "common/exit_codes.h"
#include "common/run_exit.h"
#include "common/text_helpers.h"

namespace tv::config {
namespace {

// The settings in the order of the file's lines.
using Setting = std::string FaxConfig::*;
// The position here is the line number less one, so moving an entry would read existing files into
// the wrong settings. An entry too few still compiles and leaves a null member pointer at the end.
constexpr std::array<Setting, kConfigLineCount> kLines = {
    &FaxConfig::OperatorName,   &FaxConfig::BoardName,    &FaxConfig::BoardPhone,     &FaxConfig::BoardAddress,
    &FaxConfig::MsgBaseId,      &FaxConfig::FaxDir,       &FaxConfig::WorkDir,        &FaxConfig::BadMsgDir,
    &FaxConfig::ConvertCommand, &FaxConfig::ConvertedExt, &FaxConfig::SendCommand,    &FaxConfig::SentErrorLevel,
    &FaxConfig::CheckMethod,
};

void CheckIo(platform::DosError error) {
  if (error != platform::kOk) common::StopOnIoError(error, kConfigFileName);
}

// Reads the 13 lines as they stand; missing lines are empty. Returns how
// many of them the file holds.
int ReadLines(common::TextReader& file, FaxConfig& config) {
  int present = 0;
  for (Setting setting : kLines) {
    // Asked before each read, because a line past the end reads as empty, just like an empty line
    // in the file; only this count tells them apart.
    if (!file.AtEnd()) ++present;
    config.*setting = file.ReadLine();
  }
  file.Close();
  return present;
}

// A directory is used by appending file names, so it must end in a
// separator: "\" is added unless it ends in "\" or "/" already. Empty stays
// empty, Tarvelin's own directory; "\" would be the root.
std::string DirectorySetting(std::string_view value) {
  const std::string trimmed = common::TrimRight(value);
  if (trimmed.empty()) return {};
  if (common::EndsInSeparator(trimmed)) return common::ShortText(trimmed);
  return common::WithTrailingBackslash(value);
}

std::string ConversionSetting(std::string_view value) {
  const std::string trimmed = common::TrimBoth(value);
  return trimmed.empty() ? std::string(kNone) : common::UpperCase(trimmed);
}

}  // namespace

int LoadConfigForRun(FaxConfig& config) {
  common::TextReader file;
  if (file.Open(kConfigFileName) != platform::kOk) {
    common::StopRun(common::kExitConfigMissing, "Configuration File Not Found", common::kMessageRow, "ERROR 1 - Configuration File not found");
  }
  const int present = ReadLines(file, config);
  for (Setting setting : kLines) config.*setting = common::TrimRight(config.*setting);
  config.ConvertCommand = common::UpperCase(config.ConvertCommand);
  config.ConvertedExt = common::UpperCase(config.ConvertedExt);
  config.CheckMethod = common::UpperCase(common::TrimBoth(config.CheckMethod));
  return present;
}

void LoadConfigForEditor(FaxConfig& config) {
  // Absence is settled before Open, so CheckIo stops only on an existing file that cannot be
  // opened.
  if (!common::PathExists(kConfigFileName)) {
    for (Setting setting : kLines) (config.*setting).clear();
    return;
  }
  common::TextReader file;
  CheckIo(file.Open(kConfigFileName));
  ReadLines(file, config);
  config.ConvertCommand = common::TrimRight(config.ConvertCommand);
}

void SaveConfig(FaxConfig& config) {
  for (Setting setting : kLines) config.*setting = common::ShortText(config.*setting);
  config.FaxDir = DirectorySetting(config.FaxDir);
  config.WorkDir = DirectorySetting(config.WorkDir);
  config.BadMsgDir = DirectorySetting(config.BadMsgDir);
  config.ConvertCommand = ConversionSetting(config.ConvertCommand);
  config.ConvertedExt = ConversionSetting(config.ConvertedExt);
  config.SentErrorLevel = common::TrimBoth(config.SentErrorLevel);
  config.CheckMethod = common::UpperCase(common::TrimBoth(config.CheckMethod));

  common::TextWriter file;
  file.Create(kConfigFileName);
  // Empty settings are written too, since a setting is known only by its position.
  for (Setting setting : kLines) file.WriteLine(config.*setting);
  file.Close();
}

int LoadConfigForRun() { return LoadConfigForRun(TheConfig()); }
void LoadConfigForEditor() { LoadConfigForEditor(TheConfig()); }
void SaveConfig() { SaveConfig(TheConfig()); }

}  // namespace tv::config
