/*
 * Checks the 80 by 25 character screen model: writing, filling, clipping, the cursor, saved slots
 * and what the backend is told. Most checks read cells back through At() and RowText(), with
 * columns and rows counted from 1. A backend is installed only where the test is about keys,
 * notifications or the texts passed on, as the model works without one. Colours are compared as
 * one attribute byte holding background and foreground.
 */
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/headless_backend.h"

namespace tv::ui {
namespace {

// Counts what the screen tells its backend.
class CountingBackend : public Backend {
 public:
  // The counters live in the test and are held by reference, so the finish count can still be read
  // after the screen has replaced this backend.
  CountingBackend(int& changes, int& refreshes, int& finishes)
      : changes_(changes), refreshes_(refreshes), finishes_(finishes) {}
  void Changed(const Screen&) override { ++changes_; }
  void Refresh(const Screen&) override { ++refreshes_; }
  std::optional<KeyPress> ReadKey(int) override { return KeyPress{Key::F10, 0}; }
  bool Interactive() const override { return true; }
  void Finish() override { ++finishes_; }

 private:
  int& changes_;
  int& refreshes_;
  int& finishes_;
};

// Both columns are included: 36 to 43 takes eight characters from string position 35.
std::string Columns(const Screen& screen, int row, int col1, int col2) {
  return screen.RowText(row).substr(static_cast<std::size_t>(col1 - 1), static_cast<std::size_t>(col2 - col1 + 1));
}

TEST(ScreenTest, StartsAndClearsToBlanksInLightGreyOnBlack) {
  Screen screen;
  for (int row = 1; row <= kRows; ++row)
    for (int col = 1; col <= kColumns; ++col) {
      ASSERT_EQ(screen.At(col, row).ch, ' ');
      ASSERT_EQ(screen.At(col, row).attr, 0x07);
    }
  // Covers row 25 as well, to show that clearing reaches the last row and resets the colours along
  // with the characters.
  screen.Fill(1, 1, 80, 25, 219, 4, 1);
  screen.MoveCursor(10, 12);
  screen.Clear();
  EXPECT_EQ(screen.RowText(1), std::string(80, ' '));
  EXPECT_EQ(screen.RowText(25), std::string(80, ' '));
  EXPECT_EQ(screen.At(80, 25).attr, 0x07);
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 1);
}

TEST(ScreenTest, WriteCentredStartsAtColumnFortyLessHalfTheLength) {
  struct Case {
    std::size_t length;
    int firstColumn;
    int lastColumn;
  };
  // The first column is 40 less half the length, rounded down: length 9 gives 40 - 4 = 36. From
  // length 80 on that would be 0 or less, so the text starts at column 1 instead and is cut after
  // column 80.
  const Case cases[] = {
      {1, 40, 40}, {2, 39, 40}, {8, 36, 43}, {9, 36, 44}, {32, 24, 55},
      {78, 1, 78}, {79, 1, 79}, {80, 1, 80}, {81, 1, 80}, {255, 1, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Screen screen;
    std::string text;
    // Letters without blanks let the searches below find the text's true ends, and the changing
    // letters show up a shifted text.
    for (std::size_t i = 0; i < c.length; ++i) text += static_cast<char>('A' + i % 26);
    screen.WriteCentred(12, text, 14, 0);
    const std::string row = screen.RowText(12);
    const auto first = row.find_first_not_of(' ');
    const auto last = row.find_last_not_of(' ');
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(static_cast<int>(first) + 1, c.firstColumn);
    EXPECT_EQ(static_cast<int>(last) + 1, c.lastColumn);
    // Comparing with the beginning of the text shows that a long text loses its end and never its
    // first characters.
    EXPECT_EQ(row.substr(first, last - first + 1), text.substr(0, last - first + 1));
    EXPECT_EQ(screen.At(c.firstColumn, 12).attr, 0x0E);
    // The rows above and below stay blank, so a text that is too long does not wrap.
    EXPECT_EQ(screen.RowText(11), std::string(80, ' '));
    EXPECT_EQ(screen.RowText(13), std::string(80, ' '));
  }
}

TEST(ScreenTest, WriteCentredOfTheProgramsMessages) {
  Screen screen;
  screen.WriteCentred(12, "Finished", 15, 0);
  screen.WriteCentred(11, "Press Esc to Return to Main Menu", 15, 0);
  EXPECT_EQ(Columns(screen, 12, 36, 43), "Finished");
  EXPECT_EQ(screen.At(35, 12).ch, ' ');
  EXPECT_EQ(Columns(screen, 11, 24, 55), "Press Esc to Return to Main Menu");
  EXPECT_EQ(screen.At(36, 12).attr, 0x0F);
}

TEST(ScreenTest, WriteAtKeepsOnlyWhatLandsOnTheScreen) {
  Screen screen;
  HeadlessBackend& backend = UseHeadless(screen);
  screen.WriteAt(75, 3, "ABCDEFGHIJ", 7, 0);
  // The five letters fall on columns -2 to 2. A, B and C are lost, and D and E land on columns 1
  // and 2.
  screen.WriteAt(-2, 4, "ABCDE", 7, 0);
  screen.WriteAt(81, 5, "lost", 7, 0);
  screen.WriteAt(1, 0, "lost", 7, 0);
  screen.WriteAt(1, 26, "lost", 7, 0);
  screen.WriteAt(1, 25, "bottom", 7, 0);
  EXPECT_EQ(Columns(screen, 3, 75, 80), "ABCDEF");
  EXPECT_EQ(Columns(screen, 4, 1, 3), "DE ");
  EXPECT_EQ(screen.RowText(5), std::string(80, ' '));
  EXPECT_EQ(Columns(screen, 25, 1, 6), "bottom");
  // Reading outside the screen is allowed too: a row gives an empty string and a cell gives a
  // blank.
  EXPECT_EQ(screen.RowText(0), "");
  EXPECT_EQ(screen.RowText(26), "");
  EXPECT_EQ(screen.At(0, 1).ch, ' ');
  EXPECT_EQ(screen.At(81, 1).ch, ' ');
  // The backend hears only of the visible part.
  const std::vector<WrittenText> expected{{75, 3, "ABCDEF"}, {1, 4, "DE"}, {1, 25, "bottom"}};
  EXPECT_EQ(backend.Written(), expected);
}

// Texts that overwrite each other on the screen are all kept, in order.
TEST(ScreenTest, RecordsTheTextsWrittenUntilTakenOver) {
  Screen screen;
  screen.WriteAt(1, 1, "before", 7, 0);
  screen.StartRecordingTexts();
  screen.WriteCentred(10, "first", 14, 0);
  screen.MoveCursor(1, 10);
  screen.WriteAtCursor("12", 14, 0);
  screen.WriteCentred(10, "second", 14, 0);
  // "before" is missing because recording had not started. The columns are those the texts really
  // began at: 40 - 2 = 38 for "first" and 40 - 3 = 37 for "second".
  const std::vector<WrittenText> expected{{38, 10, "first"}, {1, 10, "12"}, {37, 10, "second"}};
  EXPECT_EQ(screen.TakeWrittenTexts(), expected);
  // Taking the texts also ends the recording, so this write is not collected.
  screen.WriteAt(1, 1, "after", 7, 0);
  EXPECT_TRUE(screen.TakeWrittenTexts().empty());
}

TEST(ScreenTest, WriteAtOverwritesWithoutClearingTheRest) {
  Screen screen;
  screen.WriteAt(1, 8, "Message 12345", 14, 1);
  // Column 9 holds the 1 of "12345". Only that cell gets the new character and colours, and its
  // neighbour keeps 0x1E.
  screen.WriteAt(9, 8, "7", 15, 0);
  EXPECT_EQ(Columns(screen, 8, 1, 13), "Message 72345");
  EXPECT_EQ(screen.At(9, 8).attr, 0x0F);
  EXPECT_EQ(screen.At(10, 8).attr, 0x1E);
}

TEST(ScreenTest, AttributesHoldBackgroundHighAndForegroundLow) {
  // The background is multiplied by 16 and the foreground added: 4 * 16 + 15 = 79, which is 0x4F.
  EXPECT_EQ(Attribute(15, 4), 0x4F);
  EXPECT_EQ(Attribute(0, 7), 0x70);
  EXPECT_EQ(Attribute(14, 1), 0x1E);
  Screen screen;
  screen.WriteAt(1, 1, "x", 11, 1);
  EXPECT_EQ(screen.At(1, 1).attr, 0x1B);
}

TEST(ScreenTest, FillCoversTheRectangleAndIsClipped) {
  Screen screen;
  screen.Fill(1, 1, 80, 24, 177, 15, 1);
  screen.Fill(1, 25, 80, 25, 219, 4, 0);
  // Clipped to columns 70 to 80 and rows 20 to 25, so it covers the right end of both earlier
  // fills. Column 69 and row 19 lie just outside and keep theirs.
  screen.Fill(70, 20, 90, 30, 'x', 2, 3);
  screen.Fill(10, 10, 5, 12, 'y', 2, 3);  // reversed corners: nothing
  EXPECT_EQ(screen.At(1, 1).ch, 177);
  EXPECT_EQ(screen.At(1, 1).attr, 0x1F);
  EXPECT_EQ(screen.At(69, 24).ch, 177);
  EXPECT_EQ(screen.At(70, 20).ch, 'x');
  EXPECT_EQ(screen.At(80, 25).ch, 'x');
  EXPECT_EQ(screen.At(80, 25).attr, 0x32);
  EXPECT_EQ(screen.At(69, 25).ch, 219);
  EXPECT_EQ(screen.At(69, 25).attr, 0x04);
  EXPECT_EQ(screen.At(70, 19).ch, 177);
  EXPECT_EQ(screen.RowText(10).find('y'), std::string::npos);
}

TEST(ScreenTest, FillIsNotTextForTheBackend) {
  Screen screen;
  HeadlessBackend& backend = UseHeadless(screen);
  // Fills the whole screen with a shade character; a backend that prints texts must not hear of
  // such backgrounds as writing.
  screen.Fill(1, 1, 80, 25, 176, 0, 0);
  EXPECT_TRUE(backend.Written().empty());
}

TEST(ScreenTest, RestoreSlotBringsBackCellsCursorAndShape) {
  Screen screen;
  screen.Fill(1, 1, 80, 24, 177, 15, 1);
  screen.WriteCentred(1, "Tarvelin", 15, 4);
  screen.MoveCursor(5, 6);
  screen.SetCursorShape(0, 0);
  screen.SaveSlot(1);
  // A second screen drawn the same way serves as the reference, since the first one is about to be
  // overwritten.
  Screen before;
  before.Fill(1, 1, 80, 24, 177, 15, 1);
  before.WriteCentred(1, "Tarvelin", 15, 4);

  screen.Clear();
  screen.WriteAt(1, 10, "Finished.....", 14, 0);
  screen.MoveCursor(1, 15);
  // Changes the shape as well, so that finding 0 and 0 afterwards proves the slot brought it back.
  screen.ShowCursor();
  screen.RestoreSlot(1);

  for (int row = 1; row <= kRows; ++row)
    for (int col = 1; col <= kColumns; ++col) {
      ASSERT_EQ(screen.At(col, row).ch, before.At(col, row).ch) << col << "," << row;
      ASSERT_EQ(screen.At(col, row).attr, before.At(col, row).attr) << col << "," << row;
    }
  EXPECT_EQ(screen.CursorColumn(), 5);
  EXPECT_EQ(screen.CursorRow(), 6);
  EXPECT_EQ(screen.CursorStartLine(), 0);
  EXPECT_EQ(screen.CursorEndLine(), 0);

  // A slot stays until it is released.
  screen.Clear();
  screen.RestoreSlot(1);
  EXPECT_EQ(screen.At(1, 1).ch, 177);
}

TEST(ScreenTest, EmptyReleasedOrUnknownSlotsRestoreNothing) {
  Screen screen;
  screen.WriteAt(1, 1, "keep", 7, 0);
  screen.SaveSlot(2);
  screen.ReleaseSlot(2);
  // Differs from the text that was saved, so a restore from the released slot would show up as
  // "keep".
  screen.WriteAt(1, 1, "now!", 7, 0);
  screen.RestoreSlot(2);
  screen.RestoreSlot(3);
  // Slot numbers outside the range are ignored by saving, restoring and releasing alike. kSlots
  // itself is already one too many.
  screen.SaveSlot(-1);
  screen.SaveSlot(Screen::kSlots);
  screen.RestoreSlot(-1);
  screen.RestoreSlot(Screen::kSlots);
  screen.ReleaseSlot(Screen::kSlots);
  EXPECT_EQ(Columns(screen, 1, 1, 4), "now!");
}

TEST(ScreenTest, WriteAtCursorMovesTheCursorPastTheText) {
  Screen screen;
  screen.MoveCursor(1, 8);
  screen.WriteAtCursor("Prefix.lst", 7, 0);
  // Ten characters from column 1 end in column 10, and the cursor waits in the column after them.
  EXPECT_EQ(screen.CursorColumn(), 11);
  EXPECT_EQ(screen.CursorRow(), 8);
  screen.WriteAtCursor(" missing", 14, 0);
  EXPECT_EQ(Columns(screen, 8, 1, 18), "Prefix.lst missing");
  EXPECT_EQ(screen.At(12, 8).attr, 0x0E);
  EXPECT_EQ(screen.CursorColumn(), 19);
}

TEST(ScreenTest, WriteAtCursorWrapsAtColumnEightyAndScrollsAtTheBottom) {
  Screen screen;
  screen.WriteAt(1, 1, "top row", 7, 0);
  screen.WriteAt(1, 2, "second row", 7, 0);
  screen.MoveCursor(78, 24);
  // "abc" fills columns 78 to 80 and "de" goes on at the start of row 25. That needs no scrolling
  // yet, because row 25 is still on the screen.
  screen.WriteAtCursor("abcde", 7, 0);
  EXPECT_EQ(Columns(screen, 24, 78, 80), "abc");
  EXPECT_EQ(Columns(screen, 25, 1, 2), "de");
  EXPECT_EQ(screen.CursorColumn(), 3);
  EXPECT_EQ(screen.CursorRow(), 25);

  screen.MoveCursor(79, 25);
  screen.WriteAtCursor("xyz", 7, 0);  // leaves row 25: everything moves up a row
  // The old row 1 is gone and each other row has moved up one. "xy" was written on row 25 before
  // the scroll, so it now shares row 24 with "de", and z starts the new bottom row.
  EXPECT_EQ(Columns(screen, 1, 1, 10), "second row");
  EXPECT_EQ(Columns(screen, 23, 78, 80), "abc");
  EXPECT_EQ(Columns(screen, 24, 1, 2), "de");
  EXPECT_EQ(Columns(screen, 24, 79, 80), "xy");
  EXPECT_EQ(Columns(screen, 25, 1, 2), "z ");
  EXPECT_EQ(screen.CursorColumn(), 2);
  EXPECT_EQ(screen.CursorRow(), 25);
}

TEST(ScreenTest, WriteLineAtCursorEndsTheLine) {
  Screen screen;
  screen.MoveCursor(5, 8);
  screen.WriteLineAtCursor("Prefix.lst missing", 7, 0);
  EXPECT_EQ(Columns(screen, 8, 5, 22), "Prefix.lst missing");
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 9);

  screen.MoveCursor(1, 25);
  // Ending a line on row 25 scrolls at once: "last" moves to row 24, the earlier line from row 8
  // to row 7, and the cursor stays on row 25.
  screen.WriteLineAtCursor("last", 7, 0);
  EXPECT_EQ(Columns(screen, 24, 1, 4), "last");
  EXPECT_EQ(Columns(screen, 7, 5, 22), "Prefix.lst missing");
  EXPECT_EQ(screen.CursorRow(), 25);
}

TEST(ScreenTest, MoveCursorStaysOnTheScreen) {
  Screen screen;
  screen.MoveCursor(1, 15);
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 15);
  // Column and row are each brought to the nearest edge; a move off the screen is not refused.
  screen.MoveCursor(0, 0);
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 1);
  screen.MoveCursor(200, 30);
  EXPECT_EQ(screen.CursorColumn(), 80);
  EXPECT_EQ(screen.CursorRow(), 25);
}

TEST(ScreenTest, CursorShapeDecidesVisibility) {
  struct Case {
    int start, end;
    bool visible;
  };
  // The cursor shows while its start line is not below its end line, so 0 to 0 is still visible
  // and 7 to 6 is not. 0x26 is 6 with 0x20 added, and it hides the cursor that 6 to 7 shows.
  const Case cases[] = {{6, 7, true}, {0, 0, true}, {0, 7, true}, {0x20, 0, false}, {0x26, 7, false}, {7, 6, false}};
  Screen screen;
  EXPECT_TRUE(screen.CursorVisible());
  for (const Case& c : cases) {
    screen.SetCursorShape(c.start, c.end);
    EXPECT_EQ(screen.CursorVisible(), c.visible) << c.start << "-" << c.end;
  }
  screen.HideCursor();
  EXPECT_FALSE(screen.CursorVisible());
  screen.ShowCursor();
  EXPECT_TRUE(screen.CursorVisible());
}

TEST(ScreenTest, WithoutBackendNoKeyComes) {
  Screen screen;
  EXPECT_EQ(screen.CurrentBackend(), nullptr);
  EXPECT_EQ(screen.ReadKey(), std::nullopt);
  screen.Refresh();  // nothing to show it on, and no harm
}

TEST(ScreenTest, BackendIsToldOfChangesRefreshedBeforeKeysAndFinishedWhenReplaced) {
  Screen screen;
  int changes = 0, refreshes = 0, finishes = 0;
  screen.SetBackend(std::make_unique<CountingBackend>(changes, refreshes, finishes));
  // Installing may report more than one change, so the count is taken here and later changes are
  // measured from it.
  const int afterInstall = changes;
  EXPECT_GE(afterInstall, 1);  // a new backend shows the model at once
  screen.WriteAt(1, 1, "x", 7, 0);
  screen.Fill(1, 2, 5, 2, '-', 7, 0);
  screen.MoveCursor(3, 3);
  screen.RestoreSlot(1);  // empty slot: no change
  // The write, the fill and the cursor move count once each.
  EXPECT_EQ(changes, afterInstall + 3);

  EXPECT_EQ(screen.ReadKey(500), (KeyPress{Key::F10, 0}));
  // ReadKey() refreshed by itself, so what was drawn is visible before the user is asked for a
  // key.
  EXPECT_EQ(refreshes, 1);
  screen.Refresh();
  EXPECT_EQ(refreshes, 2);

  EXPECT_EQ(finishes, 0);
  UseHeadless(screen);
  EXPECT_EQ(finishes, 1);
}

TEST(ScreenTest, MessageColourFollowsTheDisplayKind) {
  Screen& screen = TheScreen();
  EXPECT_EQ(&screen, &TheScreen());
  // TheScreen() is shared by the whole process, so the old setting is kept and put back for the
  // tests that follow.
  const bool was = screen.Monochrome();
  screen.SetMonochrome(false);
  EXPECT_EQ(MessageColour(), 14);
  screen.SetMonochrome(true);
  EXPECT_EQ(MessageColour(), 15);
  screen.SetMonochrome(was);
}

}  // namespace
}  // namespace tv::ui
