/*
 * Plays queued keys back first in, first out, and logs texts and key waits for a test to inspect.
 */
#include "ui/headless_backend.h"

#include <memory>

namespace tv::ui {

void HeadlessBackend::PushChars(std::string_view chars) {
  for (char ch : chars) keys_.push_back(KeyPress{Key::Char, ch});
}

void HeadlessBackend::TextWritten(int col, int row, std::string_view text) {
  written_.push_back(WrittenText{col, row, std::string(text)});
}

std::optional<KeyPress> HeadlessBackend::ReadKey(int timeoutMs) {
  // Logged even when no key is left.
  keyWaits_.push_back(timeoutMs);
  if (keys_.empty()) return std::nullopt;
  const KeyPress key = keys_.front();
  keys_.pop_front();
  return key;
}

HeadlessBackend& UseHeadless(Screen& screen, bool interactive) {
  auto backend = std::make_unique<HeadlessBackend>(interactive);
  // Taken before the move; it stays valid while the screen keeps this backend.
  HeadlessBackend& installed = *backend;
  screen.SetBackend(std::move(backend));
  return installed;
}

}  // namespace tv::ui
