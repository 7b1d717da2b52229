// The 80x25 text screen model. All drawing goes into cells (a CP437 byte and
// a colour attribute); a backend shows the model on a terminal, prints its
// messages as plain lines, or nothing at all (tests read the cells back).
// Columns and rows count from 1, as on the DOS screen.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "ui/keys.h"

namespace tv::ui {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;  // background in the high nibble, foreground low
};

inline constexpr std::uint8_t Attribute(int fg, int bg) {
  return static_cast<std::uint8_t>(((bg & 0x0F) << 4) | (fg & 0x0F));
}

class Screen;

// A text as it was written: where, and the bytes.
struct WrittenText {
  int col = 0, row = 0;
  std::string text;
  friend bool operator==(const WrittenText&, const WrittenText&) = default;
};

// Shows the model. TextWritten is told of every text written, so that a
// backend without a screen can print the messages as lines.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual void TextWritten(int col, int row, std::string_view text) { (void)col, (void)row, (void)text; }
  virtual void Refresh(const Screen& screen) { (void)screen; }
  // Told after every change of the model (cells, cursor position or shape).
  virtual void Changed(const Screen& screen) { (void)screen; }
  // Blocks for the next key; nullopt when no key can ever come.
  virtual std::optional<KeyPress> ReadKey(int timeoutMs = -1) = 0;
  virtual bool Interactive() const = 0;
  // Restores the terminal as it was before the program started.
  virtual void Finish() {}
};

class Screen {
 public:
  using Cells = std::array<Cell, kColumns * kRows>;

  void Clear();  // blanks in colour 7 on 0, cursor to 1,1
  void WriteAt(int col, int row, std::string_view text, int fg, int bg);
  // Column 40 minus half the text length; text cut to 80 characters.
  void WriteCentred(int row, std::string_view text, int fg, int bg);
  // At the cursor, which moves past the text. As on the DOS console, text
  // that passes column 80 goes on at column 1 of the next row, and the
  // screen scrolls up one row when the cursor leaves row 25.
  void WriteAtCursor(std::string_view text, int fg, int bg);
  // The same, then the cursor goes to column 1 of the next row.
  void WriteLineAtCursor(std::string_view text, int fg, int bg);
  void Fill(int col1, int row1, int col2, int row2, std::uint8_t ch, int fg, int bg);
  void MoveCursor(int col, int row);
  int CursorColumn() const { return cursorCol_; }
  int CursorRow() const { return cursorRow_; }
  // The cursor shape as start and end scan lines of the character cell (0 at
  // the top, 7 at the bottom). Start line bit 5 set, or a start below the
  // end, hides the cursor.
  void SetCursorShape(int startLine, int endLine);
  int CursorStartLine() const { return cursor_.startLine; }
  int CursorEndLine() const { return cursor_.endLine; }
  bool CursorVisible() const;
  void HideCursor() { SetCursorShape(kHiddenCursorStart, 0); }
  void ShowCursor() { SetCursorShape(kNormalCursorStart, kNormalCursorEnd); }
  static constexpr int kHiddenCursorStart = 0x20;
  static constexpr int kNormalCursorStart = 6;
  static constexpr int kNormalCursorEnd = 7;

  static constexpr int kSlots = 10;  // slots 0 to 9
  void SaveSlot(int slot);     // whole screen and cursor
  void RestoreSlot(int slot);
  void ReleaseSlot(int slot);

  const Cell& At(int col, int row) const;
  std::string RowText(int row) const;  // the 80 characters of a row

  bool Monochrome() const { return monochrome_; }
  void SetMonochrome(bool mono) { monochrome_ = mono; }

  // Keeps a copy of every text written from now on, in the order written,
  // until TakeWrittenTexts hands them over and stops.
  void StartRecordingTexts();
  std::vector<WrittenText> TakeWrittenTexts();

  // Installs the backend (nullptr: none); an earlier one is finished first.
  void SetBackend(std::unique_ptr<Backend> backend);
  Backend* CurrentBackend() const { return backend_.get(); }
  void Refresh();
  // Shows the model, then waits for a key (timeoutMs < 0: no time limit);
  // nullopt without a backend, on timeout, or when no key can ever come.
  std::optional<KeyPress> ReadKey(int timeoutMs = -1);

 private:
  struct CursorShape {
    int startLine = kNormalCursorStart, endLine = kNormalCursorEnd;
  };
  struct Saved {
    Cells cells;
    int col, row;
    CursorShape shape;
  };

  void Put(int col, int row, std::uint8_t ch, std::uint8_t attr);
  void AdvanceCursor();
  void ScrollUp();
  void NotifyText(int col, int row, std::string_view text);
  void NotifyChanged();

  Cells cells_{};
  int cursorCol_ = 1, cursorRow_ = 1;
  CursorShape cursor_;
  bool monochrome_ = false;
  std::array<std::optional<Saved>, kSlots> slots_;
  std::unique_ptr<Backend> backend_;
  std::optional<std::vector<WrittenText>> recorded_;
};

// The process-wide screen.
Screen& TheScreen();

// Foreground of centred status and error messages: 14 on colour displays,
// 15 on monochrome ones, always on black.
int MessageColour();

}  // namespace tv::ui
