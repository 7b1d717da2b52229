/*
 * Shows the settings as a full-screen form and writes them back when the form ends. One table,
 * EditorFields, drives both the labels and the input boxes, so a row added there appears in both.
 * The form is given pointers to the strings of TheConfig: these are loaded before the form is set
 * up, and SaveConfig afterwards normalises and writes the same strings.
 */
#include "config/config_editor.h"

#include "config/config_file.h"
#include "ui/input_form.h"
#include "ui/screen.h"
#include "ui/window.h"

namespace tv::config {
namespace {

struct EditorColours {
  int titleFrame, titleBackground;
  int formFrame, formBackground;
  int label;
  ui::FormColours fields;
};

// Monochrome keeps to colours 0, 7 and 15, so the active field stands out by bright text on 0
// against dark text on 7 instead of by hue.
EditorColours ColoursFor(bool monochrome) {
  if (monochrome)
    return {.titleFrame = 15, .titleBackground = 0, .formFrame = 15, .formBackground = 0, .label = 7,
            .fields = {.fieldFg = 0, .fieldBg = 7, .activeFg = 15, .activeBg = 0}};
  return {.titleFrame = 4, .titleBackground = 0, .formFrame = 14, .formBackground = 1, .label = 11,
          .fields = {.fieldFg = 0, .fieldBg = 7, .activeFg = 15, .activeBg = 4}};
}

constexpr const char* kTitle = "Make Config File for Tarvelin";
constexpr const char* kPrompt = "Enter data and press F10 to complete input";
constexpr int kPromptColumn = 19, kPromptRow = 23;

void DrawEditorScreen(ui::Screen& screen, const EditorColours& c) {
  // Each window is opened before the texts that lie inside it are written.
  ui::OpenWindow(screen, 1, 1, 79, 3, ui::kFrameDouble, c.titleFrame, c.titleBackground);
  screen.WriteCentred(2, kTitle, c.titleFrame, c.titleBackground);
  ui::OpenWindow(screen, 2, 4, 78, 24, ui::kFrameDouble, c.formFrame, c.formBackground);
  for (const EditorField& f : EditorFields()) screen.WriteAt(kEditorLabelColumn, f.row, f.label, c.label, c.formBackground);
  screen.WriteAt(kPromptColumn, kPromptRow, kPrompt, c.label, c.formBackground);
}

}  // namespace

// A line of Tarvelin.cfg holds 255 characters; the factory reads 128 after
// the type letter of the area line; a directory keeps room for the "\" that
// saving may add.
constexpr int kLineLength = 255;
constexpr int kAreaLength = 129;
constexpr int kDirectoryLength = kLineLength - 1;

const std::vector<EditorField>& EditorFields() {
  // Rows must stay inside the form frame, rows 4 to 24. The widest box, 44 columns from column 34,
  // ends at column 77, just inside the frame at 78. The order here decides the movement between
  // fields; the order of the lines in the file comes from kLines in config_file.cpp.
  static const std::vector<EditorField> fields{
      {6, "Your Name", &FaxConfig::OperatorName, 40, kLineLength},
      {7, "BBS", &FaxConfig::BoardName, 40, kLineLength},
      {8, "BBS Phone #", &FaxConfig::BoardPhone, 40, kLineLength},
      {9, "BBS Address", &FaxConfig::BoardAddress, 40, kLineLength},
      {10, "Msg Base", &FaxConfig::MsgBaseId, 40, kAreaLength},
      {11, "Fax Directory", &FaxConfig::FaxDir, 40, kDirectoryLength},
      {12, "Work Directory", &FaxConfig::WorkDir, 40, kDirectoryLength},
      {13, "Bad Msg Directory", &FaxConfig::BadMsgDir, 40, kDirectoryLength},
      {14, "Commands for Converting Msg", &FaxConfig::ConvertCommand, 42, kLineLength},
      {15, "Extension of Converted Msg", &FaxConfig::ConvertedExt, 4, 4},
      {16, "Commands for Sending Fax", &FaxConfig::SendCommand, 44, kLineLength},
      {17, "ErrorLevel for Sent Fax", &FaxConfig::SentErrorLevel, 3, 3},
      {18, "Method for Checking", &FaxConfig::CheckMethod, 7, 7},
  };
  return fields;
}

void RunConfigEditor() {
  ui::Screen& screen = ui::TheScreen();
  screen.Clear();
  EditorColours colours = ColoursFor(screen.Monochrome());
  DrawEditorScreen(screen, colours);
  LoadConfigForEditor();

  FaxConfig& config = TheConfig();
  const std::vector<EditorField>& fields = EditorFields();
  int count = static_cast<int>(fields.size());
  ui::InputForm form(screen, count, colours.fields);
  for (int k = 1; k <= count; ++k) {
    const EditorField& f = fields[static_cast<std::size_t>(k - 1)];
    // Fields are numbered from 1 and linked in a ring: of 13 fields, the last has next 13 % 13 + 1
    // = 1 and the first has prev (1 + 13 - 2) % 13 + 1 = 13.
    form.SetField(k, {.col = kEditorFieldColumn, .row = f.row, .width = f.width, .maxLength = f.maxLength,
                      .next = k % count + 1, .prev = (k + count - 2) % count + 1,
                      .text = &(config.*f.setting)});
  }
  form.Run(1);
  // How the form ended is not examined, so every return from Run saves.
  SaveConfig();
  screen.Clear();
  screen.Refresh();
}

}  // namespace tv::config
