/*
 * Keeps the text screen as an array of cells and passes its changes to an optional backend.
 * Writing methods store cells through Put, which ignores positions off the screen, then report the
 * text through NotifyText and the new state through NotifyChanged. Fill and cursor moves report a
 * change but no text, so a line-printing backend does not see them. Without a backend the model
 * works the same, but ReadKey gives no key.
 */
#include "ui/screen.h"

#include <algorithm>

namespace tv::ui {
namespace {

constexpr std::uint8_t kBlankAttr = 0x07;
constexpr int kCentreColumn = 40;

bool OnScreen(int col, int row) { return col >= 1 && col <= kColumns && row >= 1 && row <= kRows; }

// Row by row from zero: column 80 of row 25 is 24 * 80 + 79 = 1999, the last cell. The position
// must be on the screen.
std::size_t IndexOf(int col, int row) { return static_cast<std::size_t>((row - 1) * kColumns + (col - 1)); }

}  // namespace

void Screen::Clear() {
  cells_.fill(Cell{' ', kBlankAttr});
  cursorCol_ = 1;
  cursorRow_ = 1;
  NotifyChanged();
}

// Clips at both sides instead of wrapping, and leaves the cursor where it was. "HELLO" at column
// -1 puts "LLO" at column 1, and just that visible part is reported; a text wholly off the row
// reports nothing.
void Screen::WriteAt(int col, int row, std::string_view text, int fg, int bg) {
  if (row < 1 || row > kRows) return;
  const std::uint8_t attr = Attribute(fg, bg);
  int first = -1, last = -1;  // the part of the text that lands on the row
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    const int c = col + i;
    if (c > kColumns) break;
    if (c < 1) continue;
    if (first < 0) first = i;
    last = i;
    Put(c, row, static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]), attr);
  }
  if (first < 0) return;
  NotifyText(col + first, row, text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1)));
  NotifyChanged();
}

void Screen::WriteCentred(int row, std::string_view text, int fg, int bg) {
  const std::string_view cut = text.substr(0, kColumns);
  // Eleven characters start at 40 - 5 = column 35. A full 80 would start at 0, hence the lower
  // limit of 1.
  const int start = std::max(1, kCentreColumn - static_cast<int>(cut.size()) / 2);
  WriteAt(start, row, cut, fg, bg);
}

void Screen::WriteAtCursor(std::string_view text, int fg, int bg) {
  if (text.empty()) return;
  // The start is kept because the loop moves the cursor. The text is reported from there in one
  // piece, even when it wraps over several rows.
  const int col = cursorCol_, row = cursorRow_;
  const std::uint8_t attr = Attribute(fg, bg);
  for (char ch : text) {
    Put(cursorCol_, cursorRow_, static_cast<std::uint8_t>(ch), attr);
    AdvanceCursor();
  }
  NotifyText(col, row, text);
  NotifyChanged();
}

void Screen::WriteLineAtCursor(std::string_view text, int fg, int bg) {
  WriteAtCursor(text, fg, bg);
  cursorCol_ = 1;
  // Text that ends exactly in column 80 has already moved the cursor down, so this step goes one
  // row further: 80 characters from the start of row 5 leave the cursor on row 7.
  if (++cursorRow_ > kRows) {
    ScrollUp();
    cursorRow_ = kRows;
  }
  NotifyChanged();
}

void Screen::Fill(int col1, int row1, int col2, int row2, std::uint8_t ch, int fg, int bg) {
  col1 = std::max(col1, 1);
  row1 = std::max(row1, 1);
  col2 = std::min(col2, kColumns);
  row2 = std::min(row2, kRows);
  if (col1 > col2 || row1 > row2) return;
  const std::uint8_t attr = Attribute(fg, bg);
  for (int row = row1; row <= row2; ++row)
    for (int col = col1; col <= col2; ++col) Put(col, row, ch, attr);
  NotifyChanged();
}

void Screen::MoveCursor(int col, int row) {
  cursorCol_ = std::clamp(col, 1, kColumns);
  cursorRow_ = std::clamp(row, 1, kRows);
  NotifyChanged();
}

void Screen::SetCursorShape(int startLine, int endLine) {
  cursor_ = CursorShape{startLine, endLine};
  NotifyChanged();
}

bool Screen::CursorVisible() const {
  return (cursor_.startLine & kHiddenCursorStart) == 0 && cursor_.startLine <= cursor_.endLine;
}

void Screen::SaveSlot(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  // Replaces whatever the slot held before.
  slots_[static_cast<std::size_t>(slot)] = Saved{cells_, cursorCol_, cursorRow_, cursor_};
}

void Screen::RestoreSlot(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  const auto& saved = slots_[static_cast<std::size_t>(slot)];
  // Restoring from an empty slot changes nothing. A filled slot keeps its copy, so it can be
  // restored again until ReleaseSlot drops it.
  if (!saved) return;
  cells_ = saved->cells;
  cursorCol_ = saved->col;
  cursorRow_ = saved->row;
  cursor_ = saved->shape;
  NotifyChanged();
}

void Screen::ReleaseSlot(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  slots_[static_cast<std::size_t>(slot)].reset();
}

const Cell& Screen::At(int col, int row) const {
  // Static, because the returned reference has to outlive the call; positions off the screen read
  // as a blank cell.
  static const Cell kOutside{};
  return OnScreen(col, row) ? cells_[IndexOf(col, row)] : kOutside;
}

std::string Screen::RowText(int row) const {
  if (row < 1 || row > kRows) return {};
  std::string text(kColumns, ' ');
  for (int col = 1; col <= kColumns; ++col) text[static_cast<std::size_t>(col - 1)] = static_cast<char>(At(col, row).ch);
  return text;
}

void Screen::SetBackend(std::unique_ptr<Backend> backend) {
  // The old backend must give the terminal back before the new one is installed, which is then
  // told of the current contents.
  if (backend_) backend_->Finish();
  backend_ = std::move(backend);
  NotifyChanged();
}

void Screen::Refresh() {
  if (backend_) backend_->Refresh(*this);
}

std::optional<KeyPress> Screen::ReadKey(int timeoutMs) {
  if (!backend_) return std::nullopt;
  // Shows pending drawing before waiting, so callers need no Refresh of their own before reading a
  // key.
  backend_->Refresh(*this);
  return backend_->ReadKey(timeoutMs);
}

void Screen::Put(int col, int row, std::uint8_t ch, std::uint8_t attr) {
  if (OnScreen(col, row)) cells_[IndexOf(col, row)] = Cell{ch, attr};
}

void Screen::AdvanceCursor() {
  if (++cursorCol_ <= kColumns) return;
  cursorCol_ = 1;
  if (++cursorRow_ <= kRows) return;
  ScrollUp();
  cursorRow_ = kRows;
}

// The forward copy is sound although the ranges overlap, since the destination lies before the
// source. The cursor and the notification are left to the callers.
void Screen::ScrollUp() {
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{' ', kBlankAttr});
}

void Screen::NotifyText(int col, int row, std::string_view text) {
  if (recorded_) recorded_->push_back(WrittenText{col, row, std::string(text)});
  if (backend_) backend_->TextWritten(col, row, text);
}

// Starting again discards texts recorded but not yet taken.
void Screen::StartRecordingTexts() { recorded_.emplace(); }

std::vector<WrittenText> Screen::TakeWrittenTexts() {
  std::vector<WrittenText> texts = recorded_ ? std::move(*recorded_) : std::vector<WrittenText>{};
  recorded_.reset();
  return texts;
}

void Screen::NotifyChanged() {
  if (backend_) backend_->Changed(*this);
}

Screen& TheScreen() {
  // Built on the first call, so it is ready even for code that runs during static initialisation.
  static Screen screen;
  return screen;
}

// Looks at the process-wide screen, whatever other Screen the caller may be drawing on.
int MessageColour() { return TheScreen().Monochrome() ? 15 : 14; }

}  // namespace tv::ui
