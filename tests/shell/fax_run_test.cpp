/*
 * Runs the fax run inside the test process on an empty board and checks what it leaves on the
 * screen. SetUp builds the board, puts a headless backend behind the shared screen and opens the
 * shared log; the tests then call the unattended or the menu run and look at the screen cells, the
 * recorded writes and the keys left over. Screen and log outlive a test, so TearDown must give
 * both back.
 */
#include "shell/fax_run.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/activity_log.h"
#include "shell/title_screen.h"
#include "support/fax_run_files.h"
#include "support/scripted_backend.h"
#include "support/temp_dir.h"
#include "ui/headless_backend.h"
#include "ui/screen.h"

namespace tv::shell {
namespace {

using tv::testing::ReadText;
using tv::testing::WriteText;
using ui::Attribute;
using ui::TheScreen;

// An empty Hudson board with the lists of the default checking.
class FaxRunStepsTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* dir : {"msgbase", "fax", "work", "bad"}) std::filesystem::create_directory(dir);
    tv::testing::WriteConfig("H001msgbase\\");
    WriteText("Secure.lst", "");
    WriteText("numbers.bad", "");
    // Borrowed: the backend belongs to the screen, so keys_ is of use only until another backend
    // is set.
    keys_ = &ui::UseHeadless(TheScreen());
    common::TheLog().Open();
  }
  void TearDown() override {
    common::TheLog().Close();
    TheScreen().SetBackend(nullptr);
    TempDirTest::TearDown();
  }

  // Columns count from 1. "Finished....." has 13 characters, and 13 / 2 is 6, so it starts in
  // column 34.
  static int CentredColumn(std::string_view text) { return 40 - static_cast<int>(text.size()) / 2; }
  // Searches the record of writes rather than the screen, so it also finds text that was cleared
  // or written over later. Row, column and the whole text must agree.
  bool WasWritten(int row, const std::string& text) const {
    for (const ui::WrittenText& written : keys_->Written())
      if (written.row == row && written.col == CentredColumn(text) && written.text == text) return true;
    return false;
  }

  ui::HeadlessBackend* keys_ = nullptr;
};

TEST_F(FaxRunStepsTest, UnattendedRunEndsWithFinishedOnRow12) {
  FaxRun();
  EXPECT_FALSE(std::filesystem::exists("work/rared.tmp"));  // exported, batched and retired
  EXPECT_TRUE(WasWritten(10, "Making RARED.BAT. . ."));  // the batch step ran on the work list
  const int col = CentredColumn("Finished");
  // RowText counts from 0 and columns from 1: "Finished" starts in column 36, which is index 35.
  EXPECT_EQ(TheScreen().RowText(12).substr(static_cast<std::size_t>(col - 1), 8), "Finished");
  EXPECT_EQ(TheScreen().At(col, 12).attr, Attribute(15, 0));
  EXPECT_EQ(TheScreen().CursorColumn(), 1);
  EXPECT_EQ(TheScreen().CursorRow(), 15);
}

TEST_F(FaxRunStepsTest, MenuRunClearsTheBatchStepsRowBeforeFinished) {
  // The batch step writes "Making RARED.BAT. . ." on row 10; at the wait for
  // Esc the row holds "Finished....." alone.
  std::string finishedRow;
  // Takes the place of the headless backend, so keys_ must not be used in this test from here on.
  // The callback copies row 10 during the run, before the menu is put back over it.
  TheScreen().SetBackend(std::make_unique<tv::testing::ScriptedBackend>(
      std::deque<ui::KeyPress>{{ui::Key::Esc, 0}}, [&](const ui::Screen*) { finishedRow = TheScreen().RowText(10); }));
  MenuFaxRun();
  // The blanks and the 13 characters make up the full 80 columns (33 + 13 + 34), so any remnant of
  // the longer batch text would fail.
  EXPECT_EQ(finishedRow, std::string(33, ' ') + "Finished....." + std::string(34, ' '));
}

TEST_F(FaxRunStepsTest, MenuRunWaitsForEscAndGivesTheMenuBack) {
  MainMenuScreen();
  const std::vector<std::string> menuRows = [] {
    std::vector<std::string> rows;
    for (int row = 1; row <= ui::kRows; ++row) rows.push_back(TheScreen().RowText(row));
    return rows;
  }();
  const std::uint8_t menuAttr = TheScreen().At(1, 1).attr;
  // Three keys that must not end the wait, then Esc, then a y that has to stay unread; that y is
  // the one pending key expected below.
  keys_->PushChars("x\r ");
  keys_->PushKey(ui::Key::Esc);
  keys_->PushChars("y");

  MenuFaxRun();
  EXPECT_TRUE(WasWritten(10, "Making RARED.BAT. . ."));
  EXPECT_TRUE(WasWritten(10, "Finished....."));
  EXPECT_TRUE(WasWritten(11, "Press Esc to Return to Main Menu"));
  EXPECT_EQ(keys_->PendingKeys(), 1u) << "keys before Esc are ignored, none after it is read";
  for (int row = 1; row <= ui::kRows; ++row) EXPECT_EQ(TheScreen().RowText(row), menuRows[row - 1]) << row;
  EXPECT_EQ(TheScreen().At(1, 1).attr, menuAttr);
}

}  // namespace
}  // namespace tv::shell
