// A full-screen input form of text fields. Each field sits at a column and
// row, shows its width in characters, takes up to its own length (which may
// be longer: the text then scrolls sideways inside the box to keep the
// cursor in view), and links forward and backward to other fields; the
// operator edits the fields in place and completes the form with F10.
//
// Keys: Tab, Enter and Down move forward, Shift-Tab and Up move back; Right
// at the end of a field moves forward and Left at its start moves back.
// Inside a field: Left, Right, Home, End, Backspace, Delete, and Insert to
// switch between inserting (the start) and overwriting. Esc leaves the form.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "ui/screen.h"

namespace tv::ui {

struct FormColours {
  int fieldFg = 0, fieldBg = 7;     // a field the cursor is not in
  int activeFg = 15, activeBg = 4;  // the field being edited
};

struct FormField {
  int col = 1, row = 1, width = 1;
  int maxLength = 0;       // characters the field takes; 0: its width
  int next = 1, prev = 1;  // field numbers of the forward and backward links
  std::string* text = nullptr;
};

enum class FormEnd { Completed, Escaped, NoMoreKeys };

class InputForm {
 public:
  // A form of `fieldCount` fields, numbered 1 to fieldCount.
  InputForm(Screen& screen, int fieldCount, FormColours colours = {});

  // Places field `number` and binds it to its text. A text longer than the
  // field's length is kept whole unless the operator edits it; the first
  // change cuts it to that length.
  void SetField(int number, const FormField& field);

  // Runs the form from field `first` until F10 (Completed), Esc (Escaped) or
  // the end of the keys. Edited fields are written back to their texts
  // whichever way the form ends.
  FormEnd Run(int first = 1);

  int CurrentField() const { return current_; }
  bool InsertMode() const { return insert_; }

 private:
  struct Slot {
    FormField field;
    std::string value;
    bool edited = false;
    int scroll = 0;  // the first character shown
  };

  Slot& SlotOf(int number);
  void DrawField(int number, bool active);
  void DrawAll();
  void MoveTo(int number);
  void PlaceCursor();
  // Where the cursor shows inside the text: after the end of a full field
  // it stays on the last character.
  int CursorIndex(const Slot& slot) const;
  void ScrollToCursor(Slot& slot);
  int LastPosition(const Slot& slot) const;
  void StartEditing(Slot& slot);
  void TypeChar(char ch);
  // Handles one key; returns the end of the form when the key ends it.
  std::optional<FormEnd> HandleKey(const KeyPress& key);
  void WriteBack();

  Screen& screen_;
  FormColours colours_;
  std::vector<Slot> slots_;
  int current_ = 1;
  int position_ = 0;  // cursor offset inside the current field
  bool insert_ = true;
};

}  // namespace tv::ui
