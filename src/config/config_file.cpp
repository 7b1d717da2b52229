#include "config/config_file.h"

#include <array>
#include <cstdint>
#include <string>

#include "common/run_exit.h"
#include "common/text_helpers.h"
#include "platform/dos_file.h"

namespace tv::config {
namespace {

constexpr int kLineCount = 13;
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kCtrlZ = 26;  // end of a DOS text file, when an editor left one
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kNone = "NONE";

// The settings in the order of the file's lines.
using Setting = std::string FaxConfig::*;
constexpr std::array<Setting, kLineCount> kLines = {
    &FaxConfig::OperatorName,   &FaxConfig::BoardName,    &FaxConfig::BoardPhone,     &FaxConfig::BoardAddress,
    &FaxConfig::MsgBaseId,      &FaxConfig::FaxDir,       &FaxConfig::WorkDir,        &FaxConfig::BadMsgDir,
    &FaxConfig::ConvertCommand, &FaxConfig::ConvertedExt, &FaxConfig::SendCommand,    &FaxConfig::SentErrorLevel,
    &FaxConfig::CheckMethod,
};

void CheckIo(platform::DosError error) {
  if (error != platform::kOk) common::StopOnIoError(error, kConfigFileName);
}

// Reads the lines of an open DOS text file through a small buffer. A line
// ends at CR LF, LF or CR and is cut to 255 characters; Ctrl-Z ends the text.
class TextLineReader {
 public:
  explicit TextLineReader(platform::DosFile& file) : file_(file) {}

  // False at the end of the text (the line is then empty).
  bool ReadLine(std::string& line) {
    line.clear();
    char c = 0;
    if (!NextChar(c)) return false;
    while (c != kCarriageReturn && c != kLineFeed) {
      if (line.size() < common::kMaxText) line += c;
      if (!NextChar(c)) return true;
    }
    if (c == kCarriageReturn && PeekChar(c) && c == kLineFeed) NextChar(c);
    return true;
  }

 private:
  bool PeekChar(char& c) {
    if (next_ == filled_ && !Fill()) return false;
    c = static_cast<char>(buffer_[next_]);
    if (c == kCtrlZ) {
      ended_ = true;
      return false;
    }
    return true;
  }

  bool NextChar(char& c) {
    if (!PeekChar(c)) return false;
    ++next_;
    return true;
  }

  bool Fill() {
    if (ended_) return false;
    std::size_t got = 0;
    CheckIo(file_.Read(buffer_.data(), buffer_.size(), got));
    next_ = 0;
    filled_ = got;
    ended_ = got == 0;
    return !ended_;
  }

  platform::DosFile& file_;
  std::array<std::uint8_t, 512> buffer_{};
  std::size_t next_ = 0, filled_ = 0;
  bool ended_ = false;
};

// Reads the 13 lines as they stand; missing lines are empty.
void ReadLines(platform::DosFile& file, FaxConfig& config) {
  TextLineReader reader(file);
  for (Setting setting : kLines) reader.ReadLine(config.*setting);
  CheckIo(file.Close());
}

std::string ConversionSetting(std::string_view value) {
  const std::string trimmed = common::TrimBoth(value);
  return trimmed.empty() ? std::string(kNone) : common::UpperCase(trimmed);
}

}  // namespace

void LoadConfigForRun(FaxConfig& config) {
  platform::DosFile file;
  if (file.Open(kConfigFileName, platform::kReadOnlyDenyNone) != platform::kOk) {
    common::StopRun(1, "Configuration File Not Found", 8, "ERROR 1 - Configuration File not found");
  }
  ReadLines(file, config);
  for (Setting setting : kLines) config.*setting = common::TrimRight(config.*setting);
  config.ConvertCommand = common::UpperCase(config.ConvertCommand);
  config.ConvertedExt = common::UpperCase(config.ConvertedExt);
  config.CheckMethod = common::UpperCase(common::TrimBoth(config.CheckMethod));
}

void LoadConfigForEditor(FaxConfig& config) {
  if (!common::PathExists(kConfigFileName)) {
    for (Setting setting : kLines) (config.*setting).clear();
    return;
  }
  platform::DosFile file;
  CheckIo(file.Open(kConfigFileName, platform::kReadOnlyDenyNone));
  ReadLines(file, config);
  config.ConvertCommand = common::TrimRight(config.ConvertCommand);
}

void SaveConfig(FaxConfig& config) {
  for (Setting setting : kLines) config.*setting = common::ShortText(config.*setting);
  config.FaxDir = common::WithTrailingBackslash(config.FaxDir);
  config.WorkDir = common::WithTrailingBackslash(config.WorkDir);
  config.BadMsgDir = common::WithTrailingBackslash(config.BadMsgDir);
  config.ConvertCommand = ConversionSetting(config.ConvertCommand);
  config.ConvertedExt = ConversionSetting(config.ConvertedExt);
  config.SentErrorLevel = common::TrimBoth(config.SentErrorLevel);
  config.CheckMethod = common::UpperCase(common::TrimBoth(config.CheckMethod));

  std::string text;
  for (Setting setting : kLines) text += config.*setting + std::string(kLineEnd);
  platform::DosFile file;
  CheckIo(file.Create(kConfigFileName));
  CheckIo(file.Write(text.data(), text.size()));
  CheckIo(file.Close());
}

void LoadConfigForRun() { LoadConfigForRun(TheConfig()); }
void LoadConfigForEditor() { LoadConfigForEditor(TheConfig()); }
void SaveConfig() { SaveConfig(TheConfig()); }

}  // namespace tv::config
