/*
 * Drives the instructions viewer with keys queued in a headless backend and then reads the screen
 * it leaves behind. Keys must be queued before ShowInstructions, which returns only when its wait
 * or its browser has ended. A missing manual gives a short notice; a manual that is found opens in
 * a framed browser, whose text starts on row 2, column 2. Rows and columns count from 1, but
 * positions in a RowText string count from 0.
 */
#include "shell/instructions_viewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "ui/headless_backend.h"
#include "ui/screen.h"

namespace tv::shell {
namespace {

using tv::testing::WriteText;
using ui::Attribute;
using ui::TheScreen;

class InstructionsViewerTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    keys_ = &ui::UseHeadless(TheScreen());
    TheScreen().Clear();
  }
  void TearDown() override {
    TheScreen().SetBackend(nullptr);
    TempDirTest::TearDown();
  }

  // The prompt's 17 characters fill columns 32 to 48, so both ends are checked for colour, and
  // column 31 shows that nothing was painted before it.
  void ExpectPromptOnRow24() {
    const ui::Screen& screen = TheScreen();
    EXPECT_EQ(screen.RowText(24).substr(31, 17), "Press ESC to Exit");  // column 32
    EXPECT_EQ(screen.At(32, 24).attr, Attribute(15, 1));
    EXPECT_EQ(screen.At(48, 24).attr, Attribute(15, 1));
    EXPECT_EQ(screen.At(31, 24).ch, 176);
    EXPECT_EQ(screen.At(31, 24).attr, 0);
  }

  ui::HeadlessBackend* keys_ = nullptr;
};

TEST_F(InstructionsViewerTest, MissingFileShowsWhereItWasLookedForForTwoSeconds) {
  // The notice is expected from row 12, column 1, where this puts the cursor.
  TheScreen().MoveCursor(1, 12);
  // Two keys, to tell a wait that takes one key from one that empties the queue.
  keys_->PushChars("xy");
  ShowInstructions("Tarvelin.doc", (Dir() / "share/doc/tarvelin").string());

  const ui::Screen& screen = TheScreen();
  const std::string message = "Unable to find file: Tarvelin.doc.";
  EXPECT_EQ(screen.RowText(12).substr(0, message.size()), message);
  EXPECT_EQ(screen.At(1, 12).attr, Attribute(7, 0));
  // The message has 34 characters, so this looks at column 35.
  EXPECT_EQ(screen.At(static_cast<int>(message.size()) + 1, 12).ch, 176);  // the rest of the row stays black
  EXPECT_EQ(screen.At(static_cast<int>(message.size()) + 1, 12).attr, 0);
  const std::string looked = "Looked in: " + std::filesystem::current_path().string();
  const std::string installed = "      and: " + (Dir() / "share/doc/tarvelin").string();
  EXPECT_EQ(screen.RowText(13).substr(0, looked.size()), looked);
  EXPECT_EQ(screen.RowText(14).substr(0, installed.size()), installed);
  // Samples rows above and below the three lines of the notice, at both edges and in the middle.
  for (int row : {1, 11, 15, 25})
    for (int col : {1, 40, 80}) {
      EXPECT_EQ(screen.At(col, row).ch, 176);
      EXPECT_EQ(screen.At(col, row).attr, 0);
    }
  ExpectPromptOnRow24();
  EXPECT_EQ(keys_->KeyWaits(), std::vector<int>{2000});
  EXPECT_EQ(keys_->PendingKeys(), 1u);  // one key ends the wait and is consumed
}

TEST_F(InstructionsViewerTest, WithoutOneInTarvelinsDirectoryTheInstalledManualIsShown) {
  std::filesystem::create_directories(Dir() / "share/doc/tarvelin");
  WriteText(Dir() / "share/doc/tarvelin/Tarvelin.doc", "THE INSTALLED MANUAL\r\n");
  keys_->PushKey(ui::Key::Esc);
  ShowInstructions("Tarvelin.doc", (Dir() / "share/doc/tarvelin").string());
  // Index 0 is the frame. The blank after the 20 letters shows that the line ends there, with no
  // carriage return drawn.
  EXPECT_EQ(TheScreen().RowText(2).substr(1, 21), "THE INSTALLED MANUAL ");
  EXPECT_NE(TheScreen().RowText(1).find(" Tarvelin.doc "), std::string::npos);

  // The installed manual is still in place, so this shows that the one in the working directory
  // goes first.
  WriteText(Dir() / "Tarvelin.doc", "THE BOARD'S OWN MANUAL\r\n");
  keys_->PushKey(ui::Key::Esc);
  ShowInstructions("Tarvelin.doc", (Dir() / "share/doc/tarvelin").string());
  EXPECT_EQ(TheScreen().RowText(2).substr(1, 23), "THE BOARD'S OWN MANUAL ");
}

TEST_F(InstructionsViewerTest, EmptyFileOpensAnEmptyBrowserThatEscCloses) {
  WriteText(Dir() / "Tarvelin.doc", "");
  // Down must do no harm with no lines to move over. The first Esc closes the browser and the
  // second stays pending, as checked below.
  keys_->PushKey(ui::Key::Down);
  keys_->PushKey(ui::Key::Esc);
  keys_->PushKey(ui::Key::Esc);
  ShowInstructions("Tarvelin.doc");

  EXPECT_EQ(keys_->PendingKeys(), 1u);
  const ui::Screen& screen = TheScreen();
  EXPECT_NE(screen.RowText(1).find(" Tarvelin.doc "), std::string::npos);
  EXPECT_EQ(screen.At(1, 1).attr, 0x31);
  EXPECT_EQ(screen.RowText(2).substr(1, 78), std::string(78, ' '));
  EXPECT_EQ(screen.At(2, 2).attr, 0x1F);
  ExpectPromptOnRow24();
  EXPECT_EQ(screen.RowText(25), std::string(80, static_cast<char>(176)));
  // The browser waits with -1 for its keys, unlike the notice for a missing file, which waits with
  // 2000.
  for (int wait : keys_->KeyWaits()) EXPECT_EQ(wait, -1);
}

TEST_F(InstructionsViewerTest, ShowsCrLfAndLfFilesAlike) {
  for (const char* ending : {"\r\n", "\n"}) {
    std::string text;
    // The empty second line must keep its row, which puts the third line on row 4.
    for (const char* line : {"TARVELIN", "", "What it does"}) text += std::string(line) + ending;
    WriteText(Dir() / "manual.doc", text);
    keys_->PushKey(ui::Key::Esc);
    ShowInstructions("manual.doc");
    const ui::Screen& screen = TheScreen();
    EXPECT_EQ(screen.RowText(2).substr(1, 9), "TARVELIN ");
    EXPECT_EQ(screen.RowText(3).substr(1, 5), "     ");
    EXPECT_EQ(screen.RowText(4).substr(1, 13), "What it does ");
    EXPECT_EQ(screen.RowText(2).find('\r'), std::string::npos);
  }
}

TEST_F(InstructionsViewerTest, LongFileIsShownAsFarAsItCouldBeLoaded) {
  std::string text;
  for (int i = 1; i <= 25000; ++i) text += "Line " + std::to_string(i) + "\r\n";
  WriteText(Dir() / "Tarvelin.doc", text);
  keys_->PushKey(ui::Key::End);
  keys_->PushKey(ui::Key::Esc);
  ShowInstructions("Tarvelin.doc");
  // The last text row of the window (row 22) holds the last line loaded.
  EXPECT_EQ(TheScreen().RowText(22).substr(1, 11), "Line 20000 ");
  EXPECT_NE(TheScreen().RowText(23).find("Line 19980 of 20000"), std::string::npos);
}

}  // namespace
}  // namespace tv::shell
