/*
 * Drives the configuration editor with scripted key presses and checks what it saves and what it
 * draws. A test puts any configuration file in its directory first, then calls Edit, which empties
 * the process record, gives the shared screen a scripted backend and runs the editor. During the
 * run a callback copies the form into view_, and afterwards Saved reads the file back as lines.
 * Screen and record outlive each test, so TearDown puts the screen's backend and colour mode back.
 */
#include "config/config_editor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <deque>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "support/crlf_lines.h"
#include "support/scripted_backend.h"
#include "support/temp_dir.h"
#include "ui/screen.h"

namespace tv::config {
namespace {

using tv::testing::CrLfLines;
using tv::testing::ReadText;
using tv::testing::WriteText;
using ui::Attribute;
using ui::Key;
using ui::KeyPress;
using ui::TheScreen;

// A copy of the screen as it stands.
void CopyScreen(const ui::Screen& from, ui::Screen& to) {
  for (int row = 1; row <= ui::kRows; ++row)
    for (int col = 1; col <= ui::kColumns; ++col) {
      const ui::Cell& c = from.At(col, row);
      // WriteAt takes the two halves of the attribute apart: 0x1E goes in as foreground 14 and
      // background 1.
      to.WriteAt(col, row, std::string(1, static_cast<char>(c.ch)), c.attr & 0x0F, c.attr >> 4);
    }
  // Placed after the cells, so that whatever the writes do to the cursor, the copy ends with the
  // position of the source.
  to.MoveCursor(from.CursorColumn(), from.CursorRow());
}

// Keys that are not characters carry a 0; Typed makes the ones that do carry a character.
constexpr KeyPress K(Key key) { return KeyPress{key, 0}; }

std::deque<KeyPress> Typed(std::string_view text) {
  std::deque<KeyPress> keys;
  for (char c : text) keys.push_back(KeyPress{Key::Char, c});
  return keys;
}

// Joins key scripts left to right. An operand of + cannot be a bare brace list, so the callers
// spell out std::deque<KeyPress>{...} around single keys.
std::deque<KeyPress> operator+(std::deque<KeyPress> a, const std::deque<KeyPress>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ConfigEditorTest : public tv::testing::TempDirTest {
 protected:
  void TearDown() override {
    // The backend's callback holds a pointer to this fixture, and the screen lives on after it, so
    // the backend has to go first.
    TheScreen().SetBackend(nullptr);
    TheScreen().SetMonochrome(false);
    TempDirTest::TearDown();
  }

  void Edit(std::deque<KeyPress> keys) {
    // A second Edit in one test must not see settings left in memory by the first; what it sees of
    // them comes from the file.
    TheConfig() = FaxConfig{};
    // The view is the screen at the first key wait: the form up, nothing typed.
    auto firstView = [this, waits = 0](const ui::Screen* screen) mutable {
      // The counter lives in the lambda and rises at each wait, so later screens do not overwrite
      // the first one.
      if (waits++ == 0 && screen) CopyScreen(*screen, view_);
    };
    TheScreen().SetBackend(std::make_unique<tv::testing::ScriptedBackend>(std::move(keys), firstView));
    RunConfigEditor();
  }

  // The file as saved, whatever the letter case of its name on the disk.
  std::vector<std::string> Saved() { return CrLfLines(ReadText(platform::HostPath(kConfigFileName))); }

  std::string ViewText(int col, int row, std::size_t length) {
    // Columns count from 1 and the string from 0: column 34 is index 33.
    return view_.RowText(row).substr(static_cast<std::size_t>(col - 1), length);
  }

  // The editor clears the live screen before it returns, so the form can be checked only in this
  // copy.
  ui::Screen view_;
};

// Empty directories stay empty: Tarvelin's own directory, not the root "\".
const std::vector<std::string> kEmptySave{"", "", "", "", "", "", "", "", "NONE", "NONE", "", "", ""};

TEST_F(ConfigEditorTest, NoFileGivesEmptyFieldsAndF10SavesTheDefaults) {
  Edit({K(Key::F10)});
  EXPECT_EQ(Saved(), kEmptySave);
  // NONE is put in by saving, after the view was taken, so the ninth and tenth fields are blank
  // here as well.
  for (const EditorField& f : EditorFields())
    EXPECT_EQ(ViewText(kEditorFieldColumn, f.row, static_cast<std::size_t>(f.width)), std::string(static_cast<std::size_t>(f.width), ' '));
}

TEST_F(ConfigEditorTest, EscAndTheEndOfTheKeysSaveToo) {
  Edit({K(Key::Esc)});
  EXPECT_EQ(Saved(), kEmptySave);
  // Without this the second run would load the first run's file, and the check would pass even if
  // nothing were saved.
  std::filesystem::remove(platform::HostPath(kConfigFileName));
  Edit({});
  EXPECT_EQ(Saved(), kEmptySave);
}

TEST_F(ConfigEditorTest, LoadsTheFileIntoTheFieldsAndSavesItNormalised) {
  WriteText(Dir() / "Tarvelin.cfg",
            "Jo Sysop\r\nThe Board\r\n555-1234\r\nSomewhere\r\nH1 C:\\BBS\\\r\nC:\\FAX\r\nC:\\WORK\\\r\nC:\\BAD\r\n"
            "conv %1   \r\nfax\r\nSend %1\r\n 2 \r\n limited \r\n");
  Edit({K(Key::F10)});
  // Each text is read one character longer than the value; the blank at its end shows that the
  // value stops there.
  EXPECT_EQ(ViewText(34, 6, 9), "Jo Sysop ");
  EXPECT_EQ(ViewText(34, 10, 11), "H1 C:\\BBS\\ ");
  EXPECT_EQ(ViewText(34, 16, 8), "Send %1 ");
  // Saving adds a backslash to C:\FAX but no second one to C:\WORK\, turns "conv %1   " into "CONV
  // %1", strips " 2 " on both sides, and leaves the case of "Send %1" alone.
  EXPECT_EQ(Saved(), (std::vector<std::string>{"Jo Sysop", "The Board", "555-1234", "Somewhere", "H1 C:\\BBS\\", "C:\\FAX\\",
                                                "C:\\WORK\\", "C:\\BAD\\", "CONV %1", "FAX", "Send %1", "2", "LIMITED"}));
}

// Area lines and Linux paths are often longer than the 40-character box.
TEST_F(ConfigEditorTest, AValueLongerThanItsBoxIsKeptAndEditedWhole) {
  const std::string area = "J/srv/bbs/messagebases/jam/areas/fax-requests-01";  // 50 characters
  const std::string dir = "/srv/bbs/tarvelin/spool/outgoing/faxes/2026/";  // 45 characters
  WriteText(Dir() / "Tarvelin.cfg", "\r\n\r\n\r\n\r\n" + area + "\r\n" + dir + "\r\n");
  // Four Tabs lead from the first field to the fifth. End must go to the end of the whole value,
  // beyond the visible 40 characters, for Backspace to take the last one off.
  std::deque<KeyPress> keys{K(Key::Tab), K(Key::Tab), K(Key::Tab), K(Key::Tab), K(Key::End), K(Key::Backspace),
                            K(Key::Tab), K(Key::End)};
  keys = keys + Typed("x/") + std::deque<KeyPress>{K(Key::F10)};
  Edit(keys);
  const std::vector<std::string> saved = Saved();
  ASSERT_EQ(saved.size(), 13u);
  EXPECT_EQ(saved[4], area.substr(0, area.size() - 1));
  // The typed text ends in "/", so saving adds no backslash.
  EXPECT_EQ(saved[5], dir + "x/");
  EXPECT_EQ(ViewText(kEditorFieldColumn, 10, 40), area.substr(0, 40)) << "the box shows the start";
}

TEST_F(ConfigEditorTest, EachFieldTakesWhatItsSettingHolds) {
  // The most characters that can be typed into each field. A directory stops at 254, which leaves
  // room for the separator: 254 + 1 = 255.
  const std::size_t expected[] = {255, 255, 255, 255, 129, 254, 254, 254, 255, 4, 255, 3, 7};
  std::deque<KeyPress> keys;
  // 300 characters overrun even the largest limit, 255, and the surplus must be dropped without
  // spilling into the next field.
  for (int k = 1; k <= 13; ++k) keys = keys + Typed(std::string(300, 'a')) + std::deque<KeyPress>{K(Key::Tab)};
  keys.push_back(K(Key::F10));
  Edit(keys);
  const std::vector<std::string> saved = Saved();
  ASSERT_EQ(saved.size(), 13u);
  for (std::size_t k = 0; k < 13; ++k) {
    const bool directory = k >= 5 && k <= 7;  // the "\\" saving adds fills the last place
    EXPECT_EQ(saved[k].size(), expected[k] + (directory ? 1 : 0)) << "line " << k + 1;
  }
}

TEST_F(ConfigEditorTest, FieldOrderWrapsBothWays) {
  // Back from "Your Name" is "Method for Checking"; on from there is "Your Name".
  Edit(std::deque<KeyPress>{K(Key::ShiftTab)} + Typed("prefix") + std::deque<KeyPress>{K(Key::Tab)} + Typed("Me") +
       std::deque<KeyPress>{K(Key::Up), K(Key::Up)} + Typed("9") + std::deque<KeyPress>{K(Key::F10)});
  std::vector<std::string> saved = Saved();
  ASSERT_EQ(saved.size(), 13u);
  EXPECT_EQ(saved[12], "PREFIX");
  EXPECT_EQ(saved[0], "Me");
  EXPECT_EQ(saved[11], "9");
}

TEST_F(ConfigEditorTest, EveryFieldIsReachedInOrder) {
  // Enter moves on: type the line number into each field in turn.
  std::deque<KeyPress> keys;
  for (int k = 1; k <= 13; ++k) keys = keys + Typed(std::to_string(k)) + std::deque<KeyPress>{K(Key::Enter)};
  keys.push_back(K(Key::F10));
  Edit(keys);
  EXPECT_EQ(Saved(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6\\", "7\\", "8\\", "9", "10", "11", "12", "13"}));
}

TEST_F(ConfigEditorTest, ShortFieldsTakeNoMoreThanTheirWidth) {
  std::deque<KeyPress> keys;
  // Nine Tabs from the first field reach the tenth. There the X of "TIFFX" is dropped and the
  // cursor stays in the field, or the Tabs that follow would lead to the wrong ones.
  for (int k = 1; k < 10; ++k) keys.push_back(K(Key::Tab));
  keys = keys + Typed("TIFFX") + std::deque<KeyPress>{K(Key::Tab), K(Key::Tab)} + Typed("1234") +
         std::deque<KeyPress>{K(Key::Tab)} + Typed("DEFAULTS") + std::deque<KeyPress>{K(Key::F10)};
  Edit(keys);
  std::vector<std::string> saved = Saved();
  ASSERT_EQ(saved.size(), 13u);
  EXPECT_EQ(saved[9], "TIFF");
  EXPECT_EQ(saved[11], "123");
  EXPECT_EQ(saved[12], "DEFAULT");
}

TEST_F(ConfigEditorTest, FieldWidthsAndRowsAreThoseOfTheForm) {
  const int widths[] = {40, 40, 40, 40, 40, 40, 40, 40, 42, 4, 44, 3, 7};
  const std::vector<EditorField>& fields = EditorFields();
  ASSERT_EQ(fields.size(), 13u);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // The thirteen fields fill rows 6 to 18 without a gap.
    EXPECT_EQ(fields[i].row, static_cast<int>(i) + 6);
    EXPECT_EQ(fields[i].width, widths[i]);
  }
  // These member pointers tie the position of a field to its setting; the first, tenth and last
  // are checked.
  EXPECT_TRUE(fields[0].setting == &FaxConfig::OperatorName);
  EXPECT_TRUE(fields[9].setting == &FaxConfig::ConvertedExt);
  EXPECT_TRUE(fields[12].setting == &FaxConfig::CheckMethod);
}

// The colours expected in one display mode. The title stands on background 0, the frame and the
// labels on formBg.
struct LayoutCase {
  const char* name;
  bool monochrome;
  int titleFg, formFrame, formBg, labelFg;
};

// What the case is about, for the test name and gtest's messages.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class ConfigEditorLayoutTest : public ConfigEditorTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ConfigEditorLayoutTest, DrawsTheBoxesLabelsAndPrompt) {
  const LayoutCase& c = GetParam();
  // Has to come before Edit, as the form is drawn during that call.
  TheScreen().SetMonochrome(c.monochrome);
  Edit({K(Key::F10)});

  // The title box runs from column 1, row 1 to column 79, row 3, so column 80 stays blank. 201 and
  // 188 are its top left and bottom right corners, as they are for the form below.
  EXPECT_EQ(view_.At(1, 1).ch, 201);
  EXPECT_EQ(view_.At(79, 3).ch, 188);
  EXPECT_EQ(view_.At(1, 1).attr, Attribute(c.titleFg, 0));
  EXPECT_EQ(view_.At(80, 2).ch, ' ');
  EXPECT_EQ(ViewText(26, 2, 29), "Make Config File for Tarvelin");
  EXPECT_EQ(view_.At(26, 2).attr, Attribute(c.titleFg, 0));

  EXPECT_EQ(view_.At(2, 4).ch, 201);
  EXPECT_EQ(view_.At(78, 4).ch, 187);
  EXPECT_EQ(view_.At(2, 24).ch, 200);
  EXPECT_EQ(view_.At(78, 24).ch, 188);
  EXPECT_EQ(view_.At(2, 10).attr, Attribute(c.formFrame, c.formBg));
  EXPECT_EQ(view_.At(5, 20).attr, Attribute(c.formFrame, c.formBg));

  const char* labels[] = {"Your Name", "BBS", "BBS Phone #", "BBS Address", "Msg Base", "Fax Directory", "Work Directory",
                          "Bad Msg Directory", "Commands for Converting Msg", "Extension of Converted Msg",
                          "Commands for Sending Fax", "ErrorLevel for Sent Fax", "Method for Checking"};
  for (int i = 0; i < 13; ++i) {
    std::string label = labels[i];
    EXPECT_EQ(ViewText(7, 6 + i, label.size()), label);
    EXPECT_EQ(view_.At(7, 6 + i).attr, Attribute(c.labelFg, c.formBg));
    // The mask leaves the background alone: with formBg 1 the expected value is 16. Column 33 is
    // the last one before the field, so a field drawn one column early would fail here.
    EXPECT_EQ(view_.At(33, 6 + i).attr & 0xF0, c.formBg << 4) << "the field starts at column 34";
  }
  std::string prompt = "Enter data and press F10 to complete input";
  EXPECT_EQ(ViewText(19, 23, prompt.size()), prompt);
  // The first field has the cursor before any key is read.
  EXPECT_EQ(view_.CursorColumn(), 34);
  EXPECT_EQ(view_.CursorRow(), 6);
  // The editor leaves a clear screen.
  for (int row = 1; row <= ui::kRows; ++row) EXPECT_EQ(TheScreen().RowText(row), std::string(80, ' '));
}

INSTANTIATE_TEST_SUITE_P(Displays, ConfigEditorLayoutTest,
                         ::testing::Values(LayoutCase{"Colour", false, 4, 14, 1, 11}, LayoutCase{"Monochrome", true, 15, 15, 0, 7}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tv::config
