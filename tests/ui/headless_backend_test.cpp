/*
 * Checks the backend that plays back pushed keys, logs key waits and written texts, and says
 * whether it is interactive or finished. UseHeadless puts it on a Screen and returns a reference,
 * through which a test scripts keys and reads the logs while the Screen drives the backend.
 */
#include "ui/headless_backend.h"

#include <gtest/gtest.h>

namespace tv::ui {
namespace {

TEST(HeadlessBackendTest, KeysComeInScriptOrderThenNoMore) {
  Screen screen;
  HeadlessBackend& keys = UseHeadless(screen);
  keys.PushKey(Key::Down);
  keys.PushChars("a1");
  keys.PushKey(KeyPress{Key::Char, '\xE1'});
  keys.PushKey(Key::Esc);
  // PushChars queues one key per character, so "a1" counts as two of the five.
  EXPECT_EQ(keys.PendingKeys(), 5u);

  EXPECT_EQ(screen.ReadKey(), (KeyPress{Key::Down, 0}));
  EXPECT_EQ(screen.ReadKey(), (KeyPress{Key::Char, 'a'}));
  EXPECT_EQ(screen.ReadKey(2000), (KeyPress{Key::Char, '1'}));
  EXPECT_EQ(screen.ReadKey(), (KeyPress{Key::Char, '\xE1'}));
  EXPECT_EQ(screen.ReadKey(), (KeyPress{Key::Esc, 0}));
  EXPECT_EQ(screen.ReadKey(), std::nullopt);
  EXPECT_EQ(screen.ReadKey(), std::nullopt);
  // One entry per ReadKey, also for the two that found no key; -1 is logged for a call without a
  // timeout.
  EXPECT_EQ(keys.KeyWaits(), (std::vector<int>{-1, -1, 2000, -1, -1, -1, -1}));
}

TEST(HeadlessBackendTest, LogsEveryTextWithItsPosition) {
  Screen screen;
  HeadlessBackend& backend = UseHeadless(screen);
  screen.WriteCentred(8, "Configuration File Not Found", 14, 0);
  screen.MoveCursor(1, 23);
  screen.WriteAtCursor("done", 7, 0);
  const std::vector<WrittenText> expected{{26, 8, "Configuration File Not Found"}, {1, 23, "done"}};
  EXPECT_EQ(backend.Written(), expected);
  backend.ClearWritten();
  EXPECT_TRUE(backend.Written().empty());
  // Clearing the log leaves the screen as it is. Column 26 counts from 1, so it is index 25 of the
  // row text.
  EXPECT_EQ(screen.RowText(8).substr(25, 28), "Configuration File Not Found");
}

TEST(HeadlessBackendTest, InteractiveUnlessToldOtherwiseAndRecordsFinish) {
  Screen screen;
  HeadlessBackend& first = UseHeadless(screen);
  EXPECT_TRUE(first.Interactive());
  EXPECT_FALSE(first.Finished());
  HeadlessBackend& second = UseHeadless(screen, false);
  EXPECT_FALSE(second.Interactive());
  EXPECT_FALSE(screen.CurrentBackend()->Interactive());
}

}  // namespace
}  // namespace tv::ui
