/*
 * Drives an InputForm with scripted keys and checks the bound strings, the cells on the screen,
 * the field it stops in and how it ended. Keys are queued beforehand, and Run works through them
 * until F10 or Esc ends the form or the script runs dry. InputFormTest has three short fields;
 * ScrollingFieldTest has one whose text may be longer than its box. The look of a field during
 * editing is gone once the form ends, so it is captured by backends that inspect the screen at
 * each key wait.
 */
#include "ui/input_form.h"

#include <gtest/gtest.h>

#include <ostream>
#include <array>
#include <deque>
#include <memory>
#include <vector>
#include <string>

#include "support/scripted_backend.h"
#include "ui/headless_backend.h"

namespace tv::ui {
namespace {

constexpr FormColours kColours{.fieldFg = 0, .fieldBg = 7, .activeFg = 15, .activeBg = 4};

// Three fields on rows 5 to 7 at column 10, widths 6, 4 and 3, linked in a
// ring.
class InputFormTest : public ::testing::Test {
 protected:
  void SetUp() override { keys_ = &UseHeadless(screen_); }

  // The texts are bound by pointer and edited in place in texts_, so the fixture must outlive the
  // form. A form made later in the same test starts from what the earlier one left there.
  InputForm MakeForm() {
    InputForm form(screen_, 3, kColours);
    const int widths[] = {6, 4, 3};
    // For fields 1, 2 and 3 `next` works out as 2, 3, 1 and `prev` as 3, 1, 2.
    for (int k = 1; k <= 3; ++k)
      form.SetField(k, {.col = 10, .row = 4 + k, .width = widths[k - 1], .next = k % 3 + 1, .prev = (k + 1) % 3 + 1,
                        .text = &texts_[static_cast<std::size_t>(k - 1)]});
    return form;
  }

  std::string FieldOnScreen(int row, int width) {
    return screen_.RowText(row).substr(9, static_cast<std::size_t>(width));
  }

  Screen screen_;
  HeadlessBackend* keys_ = nullptr;
  std::array<std::string, 3> texts_;
};

TEST_F(InputFormTest, MovesForwardAndBackWithWrapAround) {
  struct Case {
    Key key;
    std::array<int, 4> visits;  // field after 0, 1, 2, 3 presses, starting at 1
  };
  const Case cases[] = {{Key::Tab, {1, 2, 3, 1}}, {Key::Enter, {1, 2, 3, 1}}, {Key::Down, {1, 2, 3, 1}},
                        {Key::ShiftTab, {1, 3, 2, 1}}, {Key::Up, {1, 3, 2, 1}}};
  for (const Case& c : cases) {
    for (int presses = 0; presses < 4; ++presses) {
      // A new form per count, since F10 ends the run and only the last field can be read. For Up
      // and 2 presses the path is 1, 3, 2.
      InputForm form = MakeForm();
      for (int i = 0; i < presses; ++i) keys_->PushKey(c.key);
      keys_->PushKey(Key::F10);
      EXPECT_EQ(form.Run(1), FormEnd::Completed);
      EXPECT_EQ(form.CurrentField(), c.visits[static_cast<std::size_t>(presses)])
          << "key " << static_cast<int>(c.key) << ", presses " << presses;
    }
  }
}

TEST_F(InputFormTest, LeftAtTheStartAndRightAtTheEndLeaveTheField) {
  // With two characters the cursor has three places in field 1: on a, on b and behind b. So it
  // takes three presses of Right to leave the field from its start.
  texts_[0] = "ab";
  InputForm form = MakeForm();
  keys_->PushKey(Key::Left);  // at the start of field 1: back to field 3
  keys_->PushKey(Key::Right);  // field 3 is empty: on to field 1
  keys_->PushKey(Key::Right);
  keys_->PushKey(Key::Right);  // past "ab": still inside, at the append position
  keys_->PushKey(Key::Right);  // on to field 2
  keys_->PushKey(Key::F10);
  form.Run(1);
  EXPECT_EQ(form.CurrentField(), 2);
}

// The surplus is dropped and not passed on to the next field: ABCDEFGHIJ in a width of 6 leaves
// ABCDEF, and field 2 begins with the 1 typed after Tab.
TEST_F(InputFormTest, AFieldNeverTakesMoreThanItsWidth) {
  InputForm form = MakeForm();
  keys_->PushChars("ABCDEFGHIJ");
  keys_->PushKey(Key::Tab);
  keys_->PushChars("1234567");
  keys_->PushKey(Key::Tab);
  keys_->PushChars("DEFAULT");
  keys_->PushKey(Key::F10);
  form.Run(1);
  EXPECT_EQ(texts_[0], "ABCDEF");
  EXPECT_EQ(texts_[1], "1234");
  EXPECT_EQ(texts_[2], "DEF");
  EXPECT_EQ(FieldOnScreen(5, 6), "ABCDEF");
  EXPECT_EQ(FieldOnScreen(6, 4), "1234");
  EXPECT_EQ(screen_.At(14, 6).ch, ' ');  // the cell after field 2 is not the field's
}

TEST_F(InputFormTest, OverwritingTheLastCellOfAFullFieldStaysInside) {
  texts_[1] = "abcd";
  InputForm form = MakeForm();
  // Insert switches to overwriting. In a full field End finds no free cell behind the text, so X,
  // Y and Z replace the d one after another and abcZ is left.
  keys_->PushKey(Key::Insert);
  keys_->PushKey(Key::End);
  keys_->PushChars("XYZ");
  keys_->PushKey(Key::F10);
  form.Run(2);
  EXPECT_EQ(texts_[1], "abcZ");
  EXPECT_FALSE(form.InsertMode());
}

// `name` becomes part of the gtest name, so it must be unique in the table and hold only letters,
// digits and underscores.
struct EditCase {
  const char* name;
  std::string start;
  std::vector<KeyPress> keys;
  std::string result;
};

// What the case is about, for the test name and gtest's messages.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class InputFormEditTest : public InputFormTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(InputFormEditTest, EditsTheField) {
  const EditCase& c = GetParam();
  texts_[0] = c.start;
  InputForm form = MakeForm();
  for (const KeyPress& k : c.keys) keys_->PushKey(k);
  keys_->PushKey(Key::F10);
  form.Run(1);
  EXPECT_EQ(texts_[0], c.result);
  // Padded with spaces to the width, so that cells left over from deleted characters would be
  // noticed.
  EXPECT_EQ(FieldOnScreen(5, 6), (c.result + "      ").substr(0, 6));
}

constexpr KeyPress K(Key key) { return KeyPress{key, 0}; }
constexpr KeyPress C(char ch) { return KeyPress{Key::Char, ch}; }

// A form starts in insert mode with the cursor on the first character, hence a and b typed into cd
// give abcd. The last two cases load 10 characters into a field of 6, where an editing key cuts
// the text to the width: Delete at the end leaves abcdef, and X typed over the a leaves Xbcdef.
INSTANTIATE_TEST_SUITE_P(
    Keys, InputFormEditTest,
    ::testing::Values(
        EditCase{"InsertsAtTheStart", "cd", {C('a'), C('b')}, "abcd"},
        EditCase{"EndAppends", "ab", {K(Key::End), C('c')}, "abc"},
        EditCase{"HomeGoesBack", "bc", {K(Key::End), K(Key::Home), C('a')}, "abc"},
        EditCase{"BackspaceDeletesBeforeTheCursor", "abc", {K(Key::End), K(Key::Backspace)}, "ab"},
        EditCase{"BackspaceAtTheStartDoesNothing", "abc", {K(Key::Backspace)}, "abc"},
        EditCase{"DeleteDeletesAtTheCursor", "abc", {K(Key::Right), K(Key::Delete)}, "ac"},
        EditCase{"DeleteAtTheEndDoesNothing", "abc", {K(Key::End), K(Key::Delete)}, "abc"},
        EditCase{"InsertTogglesOverwrite", "abc", {K(Key::Insert), C('X'), C('Y')}, "XYc"},
        EditCase{"InsertTwiceInsertsAgain", "abc", {K(Key::Insert), K(Key::Insert), C('X')}, "Xabc"},
        EditCase{"FullFieldRefusesInsertion", "abcdef", {C('X')}, "abcdef"},
        EditCase{"LeftMovesInsideTheField", "ac", {K(Key::End), K(Key::Left), C('b')}, "abc"},
        EditCase{"ControlCharactersAreIgnored", "", {C('\x01'), C('a'), C('\x7f')}, "a"},
        EditCase{"HighCharactersAreTaken", "", {C('\x82')}, "\x82"},
        EditCase{"EndOfAFullFieldThenBackspace", "abcdef", {K(Key::End), K(Key::Backspace)}, "abcde"},
        EditCase{"DeleteInsideALongText", "abcdefghij", {K(Key::End), K(Key::Delete)}, "abcdef"},
        EditCase{"OverwriteInsideALongText", "abcdefghij", {K(Key::Insert), C('X')}, "Xbcdef"}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST_F(InputFormTest, ALongTextIsKeptUnlessEdited) {
  texts_[0] = "C:\\A\\VERY\\LONG\\PATH\\";
  texts_[1] = "LONGER";
  InputForm form = MakeForm();
  // Field 1 is only passed through; showing its text cut to the width must not write the cut text
  // back.
  keys_->PushKey(Key::Tab);
  keys_->PushKey(Key::End);
  keys_->PushKey(Key::Backspace);
  keys_->PushKey(Key::F10);
  form.Run(1);
  EXPECT_EQ(texts_[0], "C:\\A\\VERY\\LONG\\PATH\\");  // shown cut, kept whole
  EXPECT_EQ(FieldOnScreen(5, 6), "C:\\A\\V");
  EXPECT_EQ(texts_[1], "LON");  // cut to the width, then one character less
}

TEST_F(InputFormTest, EditsAreWrittenBackWhicheverWayTheFormEnds) {
  {
    InputForm form = MakeForm();
    keys_->PushChars("esc");
    keys_->PushKey(Key::Esc);
    EXPECT_EQ(form.Run(1), FormEnd::Escaped);
    EXPECT_EQ(texts_[0], "esc");
  }
  {
    InputForm form = MakeForm();
    keys_->PushKey(Key::Tab);
    // No ending key follows, so Run returns once the script is empty, and the edit must be stored
    // by then too.
    keys_->PushChars("eof");
    EXPECT_EQ(form.Run(1), FormEnd::NoMoreKeys);
    EXPECT_EQ(texts_[1], "eof");
  }
}

TEST_F(InputFormTest, ActiveFieldIsHighlightedAndTheCursorSitsInIt) {
  texts_ = {"one", "two", "six"};
  InputForm form = MakeForm();
  keys_->PushKey(Key::Tab);
  keys_->PushKey(Key::Right);
  form.Run(1);
  // After the form ends no field is active.
  for (int row = 5; row <= 7; ++row) EXPECT_EQ(screen_.At(10, row).attr, Attribute(0, 7)) << row;
  EXPECT_EQ(FieldOnScreen(6, 4), "two ");
  // The cursor stays where the editing ended: Tab led to row 6, and one Right from column 10 gives
  // column 11.
  EXPECT_EQ(screen_.CursorRow(), 6);
  EXPECT_EQ(screen_.CursorColumn(), 11);
}

// A backend that looks at the screen whenever the form waits for a key.
class PeekingBackend : public Backend {
 public:
  explicit PeekingBackend(std::vector<std::uint8_t>& attrs) : attrs_(attrs) {}
  std::optional<KeyPress> ReadKey(int) override {
    // Samples the first cell of field 2. Nothing is recorded before the first Refresh, so the
    // test's count of two also shows that the form refreshes before it waits.
    if (screen_) attrs_.push_back(screen_->At(10, 6).attr);
    if (count_++ == 0) return KeyPress{Key::Tab, 0};
    return KeyPress{Key::F10, 0};
  }
  bool Interactive() const override { return true; }
  void Refresh(const Screen& screen) override { screen_ = &screen; }

 private:
  std::vector<std::uint8_t>& attrs_;
  const Screen* screen_ = nullptr;
  int count_ = 0;
};

TEST_F(InputFormTest, TheFieldBeingEditedIsShownInTheActiveColours) {
  std::vector<std::uint8_t> attrs;
  screen_.SetBackend(std::make_unique<PeekingBackend>(attrs));
  InputForm form = MakeForm();
  form.Run(1);
  ASSERT_EQ(attrs.size(), 2u);
  EXPECT_EQ(attrs[0], Attribute(0, 7));   // field 2 while field 1 is edited
  EXPECT_EQ(attrs[1], Attribute(15, 4));  // field 2 once Tab moved there
}

}  // namespace
}  // namespace tv::ui

namespace tv::ui {
namespace {

// A field of width 5 that takes 12 characters, on row 3 at column 10.
class ScrollingFieldTest : public ::testing::Test {
 protected:
  void SetUp() override { keys_ = &UseHeadless(screen_); }

  FormEnd Run(const std::string& text) {
    text_ = text;
    InputForm form(screen_, 1, kColours);
    // maxLength raises the limit from the 5 cells shown to 12 characters. A single field has no
    // neighbour, so next and prev keep their defaults.
    form.SetField(1, {.col = 10, .row = 3, .width = 5, .maxLength = 12, .text = &text_});
    return form.Run(1);
  }
  std::string Shown() { return screen_.RowText(3).substr(9, 5); }

  Screen screen_;
  HeadlessBackend* keys_ = nullptr;
  std::string text_;
};

// A loaded text longer than the box is kept whole through edits at its end.
TEST_F(ScrollingFieldTest, EndBackspaceKeepsAllButTheLastCharacter) {
  keys_->PushKey(Key::End);
  keys_->PushKey(Key::Backspace);
  keys_->PushKey(Key::F10);
  EXPECT_EQ(Run("abcdefghij"), FormEnd::Completed);
  EXPECT_EQ(text_, "abcdefghi");
  EXPECT_EQ(Shown(), "abcde") << "a field the cursor has left shows its start";
}

TEST_F(ScrollingFieldTest, TheTextScrollsToKeepTheCursorInTheBox) {
  const KeyPress end{Key::End, 0}, home{Key::Home, 0}, left{Key::Left, 0};
  struct Case {
    const char* name;
    std::deque<KeyPress> keys;
    std::string shown;  // the box and the cursor's column once the keys are in
    int cursorColumn;
  };
  // End puts the cursor behind the j, at offset 10; the box shows offsets 6 to 10, which is ghij
  // and a blank, with the cursor in column 14. Six times Left leads to offset 4, before the box,
  // which then starts there and shows efghi. With k and l the text is 12 long, and offsets 7 to 11
  // show hijkl.
  const Case cases[] = {
      {"End", {end}, "ghij ", 14},
      {"End, Home", {end, home}, "abcde", 10},
      {"End, 6 x Left", {end, left, left, left, left, left, left}, "efghi", 10},
      // "m" does not fit: the field is full at 12; the cursor stays on its last character
      {"typing past the box", {end, {Key::Char, 'k'}, {Key::Char, 'l'}, {Key::Char, 'm'}}, "hijkl", 14},
  };
  for (const Case& c : cases) {
    std::string shown;
    int cursorColumn = 0;
    // Overwritten at each wait, so the values kept are those of the last one, when all keys are in
    // and the field is still active. After Run the box would show the start of the text again.
    auto lastWait = [&](const Screen* seen) {
      if (!seen) return;
      shown = seen->RowText(3).substr(9, 5);
      cursorColumn = seen->CursorColumn();
    };
    screen_.SetBackend(std::make_unique<tv::testing::ScriptedBackend>(c.keys, lastWait));
    EXPECT_EQ(Run("abcdefghij"), FormEnd::NoMoreKeys) << c.name;
    EXPECT_EQ(shown, c.shown) << c.name;
    EXPECT_EQ(cursorColumn, c.cursorColumn) << c.name;
  }
}

// Typing stops at the field's length, not at the box.
TEST_F(ScrollingFieldTest, TakesUpToItsLength) {
  // Of these sixteen characters the last four, C to F, find the field full and are dropped.
  keys_->PushChars("0123456789ABCDEF");
  keys_->PushKey(Key::F10);
  Run("");
  EXPECT_EQ(text_, "0123456789AB");
}

}  // namespace
}  // namespace tv::ui
