/*
 * Edits linked text fields in place on a Screen, working on copies of the bound texts. SetField
 * copies a text in; Run then repeats placing the cursor, reading a key and passing it to
 * HandleKey, and WriteBack copies edited values out once the loop ends. The current field, cursor
 * offset and insert mode are shared state, from which PlaceCursor redraws before each key. The
 * strings that fields point at must still exist when Run ends.
 */
#include "ui/input_form.h"

#include <algorithm>

namespace tv::ui {

// At least one slot is made even for a count of zero or less, so field 1 exists for SlotOf and
// Run. Each field starts linked to itself, which keeps Tab on it until SetField supplies other
// links.
InputForm::InputForm(Screen& screen, int fieldCount, FormColours colours)
    : screen_(screen), colours_(colours), slots_(static_cast<std::size_t>(std::max(fieldCount, 1))) {
  for (int n = 1; n <= static_cast<int>(slots_.size()); ++n) {
    FormField& f = slots_[static_cast<std::size_t>(n - 1)].field;
    f.next = n;
    f.prev = n;
  }
}

// The clamp makes the result valid for whatever number is passed. The vector keeps its size after
// construction, so HandleKey may hold the reference while it calls MoveTo.
InputForm::Slot& InputForm::SlotOf(int number) {
  int count = static_cast<int>(slots_.size());
  number = std::clamp(number, 1, count);
  return slots_[static_cast<std::size_t>(number - 1)];
}

void InputForm::SetField(int number, const FormField& field) {
  if (number < 1 || number > static_cast<int>(slots_.size())) return;
  Slot& slot = SlotOf(number);
  slot.field = field;
  slot.field.width = std::clamp(field.width, 1, kColumns);
  // A length of zero or less takes the clamped width, so maxLength is at least 1 and CursorIndex
  // cannot go negative. Width 100 with length 0 gives 80 for both.
  slot.field.maxLength = std::max(field.maxLength, 0) == 0 ? slot.field.width : field.maxLength;
  slot.value = field.text ? *field.text : std::string();
  slot.edited = false;
}

void InputForm::DrawField(int number, bool active) {
  const Slot& slot = SlotOf(number);
  const FormField& f = slot.field;
  // substr throws when its start lies past the end of the text, hence the limit.
  const std::size_t from = std::min(static_cast<std::size_t>(slot.scroll), slot.value.size());
  std::string shown = slot.value.substr(from, static_cast<std::size_t>(f.width));
  shown.resize(static_cast<std::size_t>(f.width), ' ');
  int fg = active ? colours_.activeFg : colours_.fieldFg;
  int bg = active ? colours_.activeBg : colours_.fieldBg;
  screen_.WriteAt(f.col, f.row, shown, fg, bg);
}

void InputForm::DrawAll() {
  for (int n = 1; n <= static_cast<int>(slots_.size()); ++n) DrawField(n, n == current_);
}

// The cursor may stand after the last character; in a full field that
// position is shown on the field's last character.
int InputForm::LastPosition(const Slot& slot) const {
  return std::min(static_cast<int>(slot.value.size()), slot.field.maxLength);
}

// With a length of 5 and position_ at 5, the index is 4.
int InputForm::CursorIndex(const Slot& slot) const { return std::min(position_, slot.field.maxLength - 1); }

// Shifts the view just far enough to keep the cursor in the box. With width 10 and scroll 0, index
// 10 gives scroll 1, showing characters 1 to 10.
void InputForm::ScrollToCursor(Slot& slot) {
  const int index = CursorIndex(slot);
  if (index < slot.scroll) slot.scroll = index;
  if (index >= slot.scroll + slot.field.width) slot.scroll = index - slot.field.width + 1;
}

void InputForm::PlaceCursor() {
  Slot& slot = SlotOf(current_);
  ScrollToCursor(slot);
  DrawField(current_, true);
  const FormField& f = slot.field;
  screen_.MoveCursor(f.col + CursorIndex(slot) - slot.scroll, f.row);
  if (insert_) screen_.ShowCursor();
  else screen_.SetCursorShape(0, Screen::kNormalCursorEnd);  // a block while overwriting
  screen_.Refresh();
}

void InputForm::MoveTo(int number) {
  if (number < 1 || number > static_cast<int>(slots_.size())) return;
  // The field being left must be redrawn from its start and in the idle colours before current_
  // changes.
  SlotOf(current_).scroll = 0;
  DrawField(current_, false);
  current_ = number;
  position_ = 0;
  DrawField(current_, true);
}

// The first change to a field cuts a text longer than the field takes.
void InputForm::StartEditing(Slot& slot) {
  if (slot.edited) return;
  slot.edited = true;
  if (static_cast<int>(slot.value.size()) > slot.field.maxLength)
    slot.value.resize(static_cast<std::size_t>(slot.field.maxLength));
}

void InputForm::TypeChar(char ch) {
  Slot& slot = SlotOf(current_);
  const int length = slot.field.maxLength;
  bool full = static_cast<int>(slot.value.size()) >= length;
  // At the end of the text there is nothing to overwrite, so both modes insert there while room is
  // left.
  if (insert_ || position_ >= static_cast<int>(slot.value.size())) {
    if (!full) {
      StartEditing(slot);
      slot.value.insert(static_cast<std::size_t>(position_), 1, ch);
      ++position_;
      return;
    }
    if (insert_) return;  // a full field takes nothing more
  }
  // Overwriting; after the end of a full field that is its last character.
  StartEditing(slot);
  // In a full field of length 5 with position_ at 5, the character replaces index 4 and position_
  // stays at 5.
  std::size_t at = static_cast<std::size_t>(std::min(position_, length - 1));
  slot.value[at] = ch;
  position_ = std::min(position_ + 1, length);
}

std::optional<FormEnd> InputForm::HandleKey(const KeyPress& key) {
  Slot& slot = SlotOf(current_);
  const FormField& f = slot.field;
  switch (key.key) {
    case Key::F10: return FormEnd::Completed;
    case Key::Esc: return FormEnd::Escaped;
    case Key::Tab: case Key::Enter: case Key::Down: MoveTo(f.next); break;
    case Key::ShiftTab: case Key::Up: MoveTo(f.prev); break;
    case Key::Left:
      if (position_ > 0) --position_;
      else MoveTo(f.prev);
      break;
    case Key::Right:
      if (position_ < LastPosition(slot)) ++position_;
      else MoveTo(f.next);
      break;
    case Key::Home: position_ = 0; break;
    case Key::End: position_ = LastPosition(slot); break;
    case Key::Insert: insert_ = !insert_; break;
    case Key::Backspace:
      if (position_ > 0 && static_cast<std::size_t>(position_) <= slot.value.size()) {
        StartEditing(slot);
        slot.value.erase(static_cast<std::size_t>(position_ - 1), 1);
        --position_;
      }
      break;
    case Key::Delete:
      if (static_cast<std::size_t>(position_) < slot.value.size()) {
        StartEditing(slot);
        // Checked again because StartEditing may have cut the text at the cursor: with 8
        // characters, length 5 and position 5, nothing is left to delete.
        if (static_cast<std::size_t>(position_) < slot.value.size()) slot.value.erase(static_cast<std::size_t>(position_), 1);
      }
      break;
    case Key::Char:
      // The cast keeps bytes from 128 up, which are negative where char is signed, from being
      // rejected as control codes.
      if (static_cast<unsigned char>(key.ch) >= 32 && key.ch != 127) TypeChar(key.ch);
      break;
    default: break;
  }
  return std::nullopt;  // the field is drawn again with the cursor
}

void InputForm::WriteBack() {
  // Untouched fields are skipped, so an overlong text that was merely visited keeps its full
  // length.
  for (Slot& slot : slots_)
    if (slot.edited && slot.field.text) *slot.field.text = slot.value;
}

FormEnd InputForm::Run(int first) {
  current_ = std::clamp(first, 1, static_cast<int>(slots_.size()));
  position_ = 0;
  // PlaceCursor changes the shape to show the typing mode, so the caller's shape is read before
  // the loop and put back at the end.
  int shapeStart = screen_.CursorStartLine(), shapeEnd = screen_.CursorEndLine();
  DrawAll();
  FormEnd end = FormEnd::NoMoreKeys;
  for (;;) {
    PlaceCursor();
    std::optional<KeyPress> key = screen_.ReadKey();
    if (!key) break;
    if (std::optional<FormEnd> done = HandleKey(*key)) {
      end = *done;
      break;
    }
  }
  SlotOf(current_).scroll = 0;
  DrawField(current_, false);
  WriteBack();
  screen_.SetCursorShape(shapeStart, shapeEnd);
  screen_.Refresh();
  return end;
}

}  // namespace tv::ui
