/*
 * Checks loading a text file into lines and browsing those lines in a framed window. The tests
 * write a file into the temporary directory, load it by its bare name, then either compare the
 * lines or run the browser on a headless screen. Keys must be queued before Browse() is called,
 * with Esc among them, because Browse() reads that queue until Esc. The cells left on the screen,
 * the scroll position and the count of unread keys then show what happened.
 */
#include "ui/list_browser.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/dos_error.h"
#include "support/temp_dir.h"
#include "ui/headless_backend.h"

namespace tv::ui {
namespace {

using tv::testing::WriteText;

class ListBrowserTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The backend belongs to screen_, so this pointer is good only while that backend stays
    // installed.
    keys_ = &UseHeadless(screen_);
  }

  // "Line 1" ... "Line n", CR LF ends.
  void WriteNumberedFile(const char* name, int lines) {
    std::string text;
    for (int i = 1; i <= lines; ++i) text += "Line " + std::to_string(i) + "\r\n";
    WriteText(Dir() / name, text);
  }

  Screen screen_;
  HeadlessBackend* keys_ = nullptr;
};

TEST_F(ListBrowserTest, ReadsEveryKindOfLineEnd) {
  WriteText(Dir() / "ends.txt", std::string("crlf\r\nlf\ncr\rlast"));
  ListBrowser browser(screen_);
  ASSERT_EQ(browser.LoadFile("ends.txt"), LoadStatus::Loaded);
  EXPECT_EQ(browser.Lines(), (std::vector<std::string>{"crlf", "lf", "cr", "last"}));
}

TEST_F(ListBrowserTest, EmptyLinesCountAndCtrlZEndsTheFile) {
  // Of the three CR LF pairs after "one", the first ends that line and the other two make empty
  // lines. Ctrl-Z (0x1A) then ends the reading, so no fifth line appears.
  WriteText(Dir() / "z.txt", std::string("one\r\n\r\n\r\ntwo\r\n\x1A" "garbage\r\n", 21));
  ListBrowser browser(screen_);
  ASSERT_EQ(browser.LoadFile("z.txt"), LoadStatus::Loaded);
  EXPECT_EQ(browser.Lines(), (std::vector<std::string>{"one", "", "", "two"}));
}

TEST_F(ListBrowserTest, ExpandsTabsAndCutsLinesAt255) {
  WriteText(Dir() / "wide.txt", "a\tb\r\n" + std::string(300, 'x') + "\r\n");
  ListBrowser browser(screen_);
  ASSERT_EQ(browser.LoadFile("wide.txt"), LoadStatus::Loaded);
  ASSERT_EQ(browser.Lines().size(), 2u);
  // A tab runs to the next multiple of eight: after one character it becomes seven blanks, which
  // puts the b in column 9.
  EXPECT_EQ(browser.Lines()[0], "a       b");
  EXPECT_EQ(browser.Lines()[1], std::string(255, 'x'));
}

TEST_F(ListBrowserTest, FindsTheFileWhateverItsLetterCase) {
  // The name on disk is all lower case, so on a case-sensitive file system an exact match alone
  // would not find it.
  WriteText(Dir() / "tarvelin.doc", "found\r\n");
  ListBrowser browser(screen_);
  ASSERT_EQ(browser.LoadFile("Tarvelin.doc"), LoadStatus::Loaded);
  EXPECT_EQ(browser.Lines(), std::vector<std::string>{"found"});
}

TEST_F(ListBrowserTest, MissingFileCannotBeOpenedAndLeavesNoPendingError) {
  ListBrowser browser(screen_);
  EXPECT_EQ(browser.LoadFile("absent.doc"), LoadStatus::CannotOpen);
  EXPECT_TRUE(browser.Lines().empty());
  // A failed load has to use up its own I/O error, or a later check would report it for some other
  // operation.
  EXPECT_EQ(platform::PeekIoResult(), platform::kOk);
}

TEST_F(ListBrowserTest, StopsLoadingAtTheLineCap) {
  WriteNumberedFile("long.txt", 50);
  ListBrowser capped(screen_, 20);
  ASSERT_EQ(capped.LoadFile("long.txt"), LoadStatus::Partial);
  ASSERT_EQ(capped.Lines().size(), 20u);
  EXPECT_EQ(capped.Lines().back(), "Line 20");

  // Reaching the cap does not by itself mean Partial: with 50 lines and a cap of 50 nothing is
  // left over.
  ListBrowser exact(screen_, 50);
  EXPECT_EQ(exact.LoadFile("long.txt"), LoadStatus::Loaded);
  EXPECT_EQ(exact.Lines().size(), 50u);
}

TEST_F(ListBrowserTest, DrawsTitleLinesAndColours) {
  WriteNumberedFile("doc.txt", 3);
  ListBrowser browser(screen_);
  browser.SetTitle("doc.txt");
  ASSERT_EQ(browser.LoadFile("doc.txt"), LoadStatus::Loaded);
  keys_->PushKey(Key::Esc);
  browser.Browse();

  // 201 and 188 are the upper left and lower right double-line corners of code page 437. The frame
  // thus takes rows 1 to 23 and leaves rows 2 to 22 for text.
  EXPECT_EQ(screen_.At(1, 1).ch, 201);
  EXPECT_EQ(screen_.At(1, 1).attr, 0x31);
  EXPECT_EQ(screen_.At(80, 23).ch, 188);
  std::string top = screen_.RowText(1);
  std::size_t at = top.find(" doc.txt ");
  ASSERT_NE(at, std::string::npos);
  // find() counts from 0, columns count from 1, and the match starts with a blank, so at + 2 is
  // the column of the title's first letter.
  EXPECT_EQ(screen_.At(static_cast<int>(at) + 2, 1).attr, 0x3E);
  EXPECT_EQ(screen_.RowText(2).substr(1, 6), "Line 1");
  EXPECT_EQ(screen_.At(2, 2).attr, 0x1F);
  EXPECT_EQ(screen_.RowText(4).substr(1, 6), "Line 3");
  EXPECT_EQ(screen_.RowText(5).substr(1, 78), std::string(78, ' '));
  EXPECT_EQ(screen_.At(80, 2).attr, 0x34);  // scroll bar
  EXPECT_EQ(screen_.At(40, 24).ch, ' ');    // row 24 is not the browser's
}

struct ScrollCase {
  const char* name;
  std::vector<Key> keys;
  std::size_t top;
};

// What the case is about, for the test name and gtest's messages.
void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }

class ListBrowserScrollTest : public ListBrowserTest, public ::testing::WithParamInterface<ScrollCase> {};

// 100 lines in a window of 21 text rows: the last page starts at line 80.
TEST_P(ListBrowserScrollTest, ScrollsWithTheKeys) {
  const ScrollCase& c = GetParam();
  WriteNumberedFile("doc.txt", 100);
  ListBrowser browser(screen_);
  ASSERT_EQ(browser.LoadFile("doc.txt"), LoadStatus::Loaded);
  for (Key k : c.keys) keys_->PushKey(k);
  keys_->PushKey(Key::Esc);
  keys_->PushKey(Key::Down);  // after Esc: never read
  browser.Browse();
  EXPECT_EQ(browser.TopLine(), c.top);
  EXPECT_EQ(keys_->PendingKeys(), 1u);
  EXPECT_EQ(screen_.RowText(2).substr(1, 9), ("Line " + std::to_string(c.top + 1) + "    ").substr(0, 9));
}

// 100 lines less 21 rows gives 79 as the highest top line. Repeated PageDown goes 21, 42, 63, then
// 79 instead of 84, and stays there.
INSTANTIATE_TEST_SUITE_P(
    Keys, ListBrowserScrollTest,
    ::testing::Values(ScrollCase{"Nothing", {}, 0}, ScrollCase{"Down", {Key::Down, Key::Down}, 2},
                      ScrollCase{"UpAtTheTop", {Key::Up}, 0}, ScrollCase{"PageDown", {Key::PageDown}, 21},
                      ScrollCase{"PageDownStopsAtTheLastPage", {Key::PageDown, Key::PageDown, Key::PageDown, Key::PageDown, Key::PageDown}, 79},
                      ScrollCase{"PageUp", {Key::PageDown, Key::PageDown, Key::PageUp}, 21},
                      ScrollCase{"End", {Key::End}, 79}, ScrollCase{"DownAtTheEnd", {Key::End, Key::Down}, 79},
                      ScrollCase{"Home", {Key::End, Key::Home}, 0}),
    [](const ::testing::TestParamInfo<ScrollCase>& info) { return std::string(info.param.name); });

TEST_F(ListBrowserTest, ScrollsSidewaysOverLongLines) {
  WriteText(Dir() / "wide.txt", std::string(100, 'a') + std::string(100, 'b') + "\r\n");
  ListBrowser browser(screen_);
  ASSERT_EQ(browser.LoadFile("wide.txt"), LoadStatus::Loaded);
  for (int i = 0; i < 12; ++i) keys_->PushKey(Key::Right);
  keys_->PushKey(Key::Esc);
  browser.Browse();
  // Twelve presses at eight columns each make 96, which leaves four a's in view before the b's
  // start.
  EXPECT_EQ(browser.LeftColumn(), 96u);
  EXPECT_EQ(screen_.RowText(2).substr(1, 6), "aaaabb");
}

TEST_F(ListBrowserTest, EmptyFileBrowsesUntilEsc) {
  WriteText(Dir() / "empty.txt", "");
  ListBrowser browser(screen_);
  ASSERT_EQ(browser.LoadFile("empty.txt"), LoadStatus::Loaded);
  EXPECT_TRUE(browser.Lines().empty());
  keys_->PushKey(Key::PageDown);
  // With no lines there is no last page to go to, so the top line must stay at 0 and not go below
  // it.
  keys_->PushKey(Key::End);
  keys_->PushKey(Key::Esc);
  browser.Browse();
  EXPECT_EQ(keys_->PendingKeys(), 0u);
  EXPECT_EQ(browser.TopLine(), 0u);
}

}  // namespace
}  // namespace tv::ui
