// The lines of a text whose lines end in CR LF, as the log, the list files
// and Tarvelin.cfg are written.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tv::testing {

struct CrLfSplit {
  std::vector<std::string> lines;  // without their CR LF
  std::string unterminated;        // what follows the last CR LF; empty when the text ends in one
};

CrLfSplit SplitCrLf(std::string_view text);

// The lines without their CR LF; a last line without one is given with
// "<no CR LF>" appended.
std::vector<std::string> CrLfLines(std::string_view text);

}  // namespace tv::testing
