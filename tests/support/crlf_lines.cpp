/*
 * Cuts text at CR LF pairs only; a lone CR or LF stays inside its line.
 */
#include "support/crlf_lines.h"

namespace tv::testing {

CrLfSplit SplitCrLf(std::string_view text) {
  CrLfSplit split;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string_view::npos; start = end + 2)
    split.lines.emplace_back(text.substr(start, end - start));
  // For "a\r\nb" this is "b", and lines holds just "a".
  split.unterminated = std::string(text.substr(start));
  return split;
}

std::vector<std::string> CrLfLines(std::string_view text) {
  CrLfSplit split = SplitCrLf(text);
  if (!split.unterminated.empty()) split.lines.push_back(split.unterminated + "<no CR LF>");
  return std::move(split.lines);
}

}  // namespace tv::testing
