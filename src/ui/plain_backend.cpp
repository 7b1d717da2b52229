#include "ui/plain_backend.h"

#include <iostream>

#include "ui/cp437.h"

namespace tv::ui {
namespace {

// Bytes that show as blanks: NUL, the space and the no-break space 255.
bool IsBlank(char ch) { return ch == ' ' || ch == '\0' || ch == '\xFF'; }

std::string_view WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

PlainBackend::PlainBackend(std::ostream& out) : out_(out) {}

PlainBackend::PlainBackend() : out_(std::cout) {}

void PlainBackend::TextWritten(int, int, std::string_view text) {
  const std::string_view line = WithoutTrailingBlanks(text);
  if (line.empty()) return;
  out_ << Cp437ToUtf8(line) << '\n';
  out_.flush();
}

std::optional<KeyPress> PlainBackend::ReadKey(int) { return std::nullopt; }

}  // namespace tv::ui
