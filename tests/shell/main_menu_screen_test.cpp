/*
 * Plays scripted keys into the menu loop and checks the screens shown on the way. RunWith puts a
 * ScriptedBackend on the global screen, whose callback adds a Snapshot to shots_ at each key wait;
 * the loop ends by throwing common::RunExit, whose code RunWith returns. The tests then index
 * shots_: entry 0 is the menu before the first key, entry n the screen after n keys. Waits that
 * find no key left are recorded too, so shots_ can be longer than the key list.
 */
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "common/run_exit.h"
#include "platform/dos_path.h"
#include "support/fax_run_files.h"
#include "support/scripted_backend.h"
#include "support/temp_dir.h"
#include "ui/menu.h"
#include "ui/screen.h"

namespace tv::shell {
namespace {

using tv::testing::ReadText;
using tv::testing::WriteText;
using ui::Key;
using ui::KeyPress;
using ui::TheScreen;

struct Snapshot {
  std::vector<std::string> rows;
  std::vector<std::uint8_t> attrs;
  int col = 0, row = 0;
  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// Cells are stored row by row, which the index arithmetic in AttrOf relies on.
Snapshot Take(const ui::Screen& screen) {
  Snapshot s;
  for (int row = 1; row <= ui::kRows; ++row) {
    s.rows.push_back(screen.RowText(row));
    for (int col = 1; col <= ui::kColumns; ++col) s.attrs.push_back(screen.At(col, row).attr);
  }
  s.col = screen.CursorColumn();
  s.row = screen.CursorRow();
  return s;
}

constexpr KeyPress K(Key key) { return KeyPress{key, 0}; }
constexpr KeyPress C(char ch) { return KeyPress{Key::Char, ch}; }

class MainMenuLoopTest : public tv::testing::TempDirTest {
 protected:
  void TearDown() override {
    // The backend's callback captures this fixture, so it must leave the global screen before the
    // fixture is destroyed.
    TheScreen().SetBackend(nullptr);
    TempDirTest::TearDown();
  }

  // Runs the menu loop over the keys until it ends; returns its exit code.
  int RunWith(std::deque<KeyPress> keys) {
    // The screen as it was at every key wait.
    auto record = [this](const ui::Screen* screen) {
      if (screen) shots_.push_back(Take(*screen));
    };
    TheScreen().SetBackend(std::make_unique<tv::testing::ScriptedBackend>(std::move(keys), record));
    try {
      RunMainMenu();
    } catch (const common::RunExit& exit) {
      return exit.exitCode;
    }
    ADD_FAILURE() << "the menu loop returned";
    return -1;
  }

  // Row of the menu's item `k` on the screen.
  int ItemRow(int k) {
    // Looks for the number and three blanks, as in "1   Send Fax", in the first snapshot, so
    // RunWith has to come first; 0 means no row matched.
    for (int row = 3; row <= 24; ++row)
      if (TextOf(shots_.front(), row).find(std::to_string(k) + "   ") != std::string::npos) return row;
    return 0;
  }
  static const std::string& TextOf(const Snapshot& s, int row) { return s.rows[static_cast<std::size_t>(row - 1)]; }
  static std::uint8_t AttrOf(const Snapshot& s, int col, int row) {
    // Screen positions count from 1: on 80 columns, column 34 of row 10 is index 9 * 80 + 33 =
    // 753.
    return s.attrs[static_cast<std::size_t>((row - 1) * ui::kColumns + col - 1)];
  }
  int ItemCol(int k) { return static_cast<int>(TextOf(shots_.front(), ItemRow(k)).find(std::to_string(k) + "   ")) + 1; }
  // Tests only the cell of the item's number, at its place in the first snapshot.
  bool Highlighted(const Snapshot& s, int k) { return AttrOf(s, ItemCol(k), ItemRow(k)) == ui::Attribute(0, 7); }

  std::vector<Snapshot> shots_;
};

TEST_F(MainMenuLoopTest, QuitEndsWithExitCodeZeroAndAClearScreen) {
  EXPECT_EQ(RunWith({C('4')}), 0);
  // One wait only: the digit picks the item without Enter.
  ASSERT_EQ(shots_.size(), 1u);
  EXPECT_TRUE(Highlighted(shots_[0], 1));
  for (int row = 1; row <= ui::kRows; ++row) EXPECT_EQ(TheScreen().RowText(row), std::string(80, ' '));
  EXPECT_EQ(TheScreen().At(40, 12).attr, ui::Attribute(7, 0));
}

TEST_F(MainMenuLoopTest, QuitByArrowsAndEnter) {
  EXPECT_EQ(RunWith({K(Key::End), K(Key::Enter)}), 0);
  ASSERT_EQ(shots_.size(), 2u);
  EXPECT_TRUE(Highlighted(shots_[1], 4));
}

TEST_F(MainMenuLoopTest, EscAndNoMoreKeysDoNotHang) {
  EXPECT_EQ(RunWith({K(Key::Esc), K(Key::Esc)}), 0);
  EXPECT_EQ(shots_.size(), 3u);  // the menu came back after each Esc
  EXPECT_EQ(shots_[0], shots_[2]);
}

bool ShowsViewerMessage(const Snapshot& s) {
  for (const std::string& row : s.rows)
    if (row.find("Unable to find file: Tarvelin.doc.") != std::string::npos) return true;
  return false;
}

TEST_F(MainMenuLoopTest, InstructionsReturnToTheMenuExactlyAsItWas) {
  // No Tarvelin.doc: the viewer's message waits for a key, then the menu is
  // back with the highlight on Instructions, which Enter picks again.
  EXPECT_EQ(RunWith({K(Key::Down), K(Key::Down), K(Key::Enter), C(' '), K(Key::Enter)}), 0);
  // Five keys lead to shots 0 to 5; the message in shot 5 finds no key left, gives way to the menu
  // in shot 6, and the loop ends there.
  ASSERT_EQ(shots_.size(), 7u);
  const Snapshot& before = shots_[2];  // highlight on Instructions, Enter next
  EXPECT_TRUE(Highlighted(before, 3));
  EXPECT_TRUE(ShowsViewerMessage(shots_[3]));
  EXPECT_EQ(shots_[4], before);
  EXPECT_TRUE(ShowsViewerMessage(shots_[5]));
  EXPECT_EQ(shots_[6], before);
}

// A Hudson board without messages and the lists of the default checking.
void WriteEmptyBoard(const std::filesystem::path& dir) {
  // WORK and BAD are the names WriteConfig puts into Tarvelin.cfg, and fax is its default fax
  // directory.
  for (const char* sub : {"msgbase", "fax", "WORK", "BAD"}) std::filesystem::create_directory(dir / sub);
  tv::testing::WriteConfig("H001" + (dir / "msgbase").string() + "/");
  WriteText("Secure.lst", "");
  WriteText("numbers.bad", "");
}

TEST_F(MainMenuLoopTest, SendFaxWaitsForEscUnderTheMenuBannerThenRestoresTheMenu) {
  WriteEmptyBoard(Dir());
  EXPECT_EQ(RunWith({C('1'), C('x'), K(Key::Enter), K(Key::F10), K(Key::Esc)}), 0);
  // Shot 0 is the menu, 1 to 4 the finished run before x, Enter, F10 and Esc, and 5 the menu
  // again.
  ASSERT_EQ(shots_.size(), 6u);
  for (std::size_t i = 1; i <= 4; ++i) {  // every key but Esc leaves the run's screen as it is
    const Snapshot& run = shots_[i];
    EXPECT_EQ(run, shots_[1]) << i;
    EXPECT_EQ(TextOf(run, 10).substr(33, 13), "Finished.....") << "column 34";
    EXPECT_EQ(AttrOf(run, 34, 10), ui::Attribute(14, 0));
    EXPECT_EQ(TextOf(run, 11).substr(23, 32), "Press Esc to Return to Main Menu") << "column 24";
    EXPECT_EQ(AttrOf(run, 24, 11), ui::Attribute(15, 0));
    EXPECT_EQ(AttrOf(run, 2, 1), ui::Attribute(15, 4)) << "the banner keeps the menu colours";
    EXPECT_EQ(AttrOf(run, 36, 2), ui::Attribute(14, 4));
    EXPECT_EQ(run.col, 1);
    EXPECT_EQ(run.row, 15);
  }
  EXPECT_EQ(shots_[5], shots_[0]) << "the menu comes back as it was";
}

TEST_F(MainMenuLoopTest, ConfigurationFileSavesAndReturnsToTheMenu) {
  EXPECT_EQ(RunWith({C('2'), C('S'), C('y'), C('s'), C('o'), C('p'), K(Key::F10), C('4')}), 0);
  // A lower bound, as only the first menu, the form and the last menu matter here.
  ASSERT_GE(shots_.size(), 3u);
  const Snapshot& form = shots_[1];
  EXPECT_NE(TextOf(form, 2).find("Make Config File for Tarvelin"), std::string::npos);
  const Snapshot& after = shots_.back();
  // The highlight has moved from item 1 to item 2, so only the texts can be compared below, not
  // whole snapshots.
  EXPECT_TRUE(Highlighted(after, 2));
  // Apart from the highlight the menu is as it was before.
  for (int row = 1; row <= ui::kRows; ++row) EXPECT_EQ(TextOf(after, row), TextOf(shots_.front(), row)) << row;
  std::string cfg = ReadText(platform::HostPath("Tarvelin.cfg"));
  // Seven characters are the five typed letters with their CR LF.
  EXPECT_EQ(cfg.substr(0, 7), "Sysop\r\n");
}

}  // namespace
}  // namespace tv::shell
