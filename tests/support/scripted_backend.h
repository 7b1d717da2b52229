// A screen backend for tests of the interactive screens: it hands out the
// scripted keys, then none (every later wait times out), and shows the
// screen as it stands at every key wait to an observer. Header-only, so that
// only the test programs that use it need the ui library.
#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "ui/screen.h"

namespace tv::testing {

class ScriptedBackend : public ui::Backend {
 public:
  // Called at every key wait with the screen last refreshed, nullptr before
  // the first refresh.
  using Observer = std::function<void(const ui::Screen*)>;

  ScriptedBackend(std::deque<ui::KeyPress> keys, Observer atEveryWait)
      : keys_(std::move(keys)), atEveryWait_(std::move(atEveryWait)) {}

  void Refresh(const ui::Screen& screen) override { screen_ = &screen; }
  std::optional<ui::KeyPress> ReadKey(int) override {
    atEveryWait_(screen_);
    if (keys_.empty()) return std::nullopt;
    const ui::KeyPress key = keys_.front();
    keys_.pop_front();
    return key;
  }
  bool Interactive() const override { return true; }

 private:
  std::deque<ui::KeyPress> keys_;
  Observer atEveryWait_;
  const ui::Screen* screen_ = nullptr;
};

}  // namespace tv::testing
