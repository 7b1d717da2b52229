// The 13 settings of Tarvelin.cfg, one instance for the process.
#pragma once
#include <string>
#include <string_view>

namespace tv::config {

inline constexpr const char* kConfigFileName = "Tarvelin.cfg";
// Lines 9 and 10: no conversion; the converted file keeps the exported name.
inline constexpr std::string_view kNone = "NONE";

struct FaxConfig {
  std::string OperatorName;    // line 1
  std::string BoardName;       // line 2
  std::string BoardPhone;      // line 3
  std::string BoardAddress;    // line 4
  std::string MsgBaseId;       // line 5: type letter + designation
  std::string FaxDir;          // line 6, ends in "\" or "/", or empty
  std::string WorkDir;         // line 7, the same
  std::string BadMsgDir;       // line 8, the same
  std::string ConvertCommand;  // line 9
  std::string ConvertedExt;    // line 10
  std::string SendCommand;     // line 11
  std::string SentErrorLevel;  // line 12
  std::string CheckMethod;     // line 13
};

FaxConfig& TheConfig();

}  // namespace tv::config
