// The backend of the tests: a scripted key source and a log of the texts
// written; the screen itself is read back through Screen::At and RowText.
#pragma once
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "ui/screen.h"

namespace tv::ui {

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(bool interactive = true) : interactive_(interactive) {}

  void PushKey(KeyPress key) { keys_.push_back(key); }
  void PushKey(Key key) { keys_.push_back(KeyPress{key, 0}); }
  void PushChars(std::string_view chars);  // each byte as a Key::Char
  std::size_t PendingKeys() const { return keys_.size(); }

  const std::vector<WrittenText>& Written() const { return written_; }
  void ClearWritten() { written_.clear(); }
  // The time limit of every ReadKey so far, in order (-1: none).
  const std::vector<int>& KeyWaits() const { return keyWaits_; }
  bool Finished() const { return finished_; }

  void TextWritten(int col, int row, std::string_view text) override;
  // The next scripted key; nullopt once the script has run out.
  std::optional<KeyPress> ReadKey(int timeoutMs = -1) override;
  bool Interactive() const override { return interactive_; }
  void Finish() override { finished_ = true; }

 private:
  bool interactive_;
  bool finished_ = false;
  std::deque<KeyPress> keys_;
  std::vector<WrittenText> written_;
  std::vector<int> keyWaits_;
};

// Installs a fresh headless backend on the screen and returns it.
HeadlessBackend& UseHeadless(Screen& screen, bool interactive = true);

}  // namespace tv::ui
