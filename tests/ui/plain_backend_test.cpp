/*
 * Checks the backend that turns screen writes into plain lines on a stream. Each test draws
 * through a Screen and compares the stream's text, which follows the order of the writes and not
 * their rows.
 */
#include "ui/plain_backend.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tv::ui {
namespace {

class PlainBackendTest : public ::testing::Test {
 protected:
  void SetUp() override { screen.SetBackend(std::make_unique<PlainBackend>(out)); }
  // Declared before screen so that it is destroyed after it: the backend held by screen writes to
  // this stream.
  std::ostringstream out;
  Screen screen;
};

TEST_F(PlainBackendTest, EveryTextWrittenIsOneLine) {
  screen.WriteCentred(2, "Tarvelin", 14, 1);
  screen.WriteCentred(3, "v. 2.5", 14, 1);
  screen.WriteAt(8, 8, "17", 7, 0);
  screen.MoveCursor(1, 9);
  screen.WriteAtCursor("Prefix.lst missing", 7, 0);
  screen.WriteCentred(12, "Finished", 15, 0);
  EXPECT_EQ(out.str(), "Tarvelin\nv. 2.5\n17\nPrefix.lst missing\nFinished\n");
}

TEST_F(PlainBackendTest, TrailingBlanksAreDroppedAndBlankWritesPrintNothing) {
  // The leading blank is kept; only the one at the end goes.
  screen.WriteCentred(10, " Limited.lst File Missing ", 14, 0);
  screen.WriteAt(1, 1, "   ", 7, 0);
  screen.WriteAt(1, 1, "", 7, 0);
  // NUL characters count as blanks here, so five of them print nothing.
  screen.WriteAtCursor(std::string(5, '\0'), 7, 0);
  screen.Fill(1, 1, 80, 24, 177, 15, 1);
  screen.Clear();
  EXPECT_EQ(out.str(), " Limited.lst File Missing\n");
}

TEST_F(PlainBackendTest, PrintsOnlyWhatFitsOnTheScreen) {
  screen.WriteAt(75, 1, "0123456789", 7, 0);
  screen.WriteAt(1, 30, "off the screen", 7, 0);
  EXPECT_EQ(out.str(), "012345\n");  // columns 75 to 80
}

TEST_F(PlainBackendTest, CodePageTextIsPrintedInUtf8) {
  // The literal is split after \xE1 because the e that follows is a hex digit and would be read as
  // part of the escape.
  screen.WriteAt(1, 1, "Stra\xE1" "e \xC9\xCD\xBB \xB0", 7, 0);
  EXPECT_EQ(out.str(), "Stra\xC3\x9F" "e \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x96\x91\n");
}

TEST_F(PlainBackendTest, NoKeyEverComesAndNothingWaits) {
  EXPECT_FALSE(screen.CurrentBackend()->Interactive());
  EXPECT_EQ(screen.ReadKey(), std::nullopt);
  EXPECT_EQ(screen.ReadKey(2000), std::nullopt);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace tv::ui
