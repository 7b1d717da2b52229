// The --help texts of tarvelin-msg and of each of its commands.
#pragma once
#include <string>
#include <string_view>

namespace tv::msgtool {

std::string ToolHelp();

// The help of one command; empty for an unknown command.
std::string CommandHelp(std::string_view command);

}  // namespace tv::msgtool
