// A line that a message base's line reader gave, with its wrap flag, as the
// reading tests compare them.
#pragma once
#include <ostream>
#include <string>

namespace tv::testing {

struct TextLine {
  std::string text;
  bool wrapped;
  friend bool operator==(const TextLine&, const TextLine&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const TextLine& line) {
  return out << '"' << line.text << '"' << (line.wrapped ? " wrapped" : "");
}

}  // namespace tv::testing
