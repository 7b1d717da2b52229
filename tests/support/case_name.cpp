/*
 * Notes a gap and writes its underscore only before the next kept character.
 */
#include "support/case_name.h"

#include <cctype>

namespace tv::testing {

std::string IdentifierOf(std::string_view text) {
  constexpr std::size_t kLongest = 40;
  std::string name;
  bool gap = false;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      // So "-a, b!" becomes "a_b", with no underscore at either end.
      if (gap && !name.empty()) name += '_';
      name += c;
      gap = false;
    } else {
      gap = true;
    }
    if (name.size() >= kLongest) break;
  }
  return name.empty() ? std::string("empty") : name;
}

}  // namespace tv::testing
