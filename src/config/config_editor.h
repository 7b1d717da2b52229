// The configuration editor: a full-screen form over the 13 settings of
// Tarvelin.cfg. It loads the file (an absent file gives empty fields), lets
// the operator edit every field and saves when the form ends.
#pragma once
#include <string>
#include <vector>

#include "config/fax_config.h"

namespace tv::config {

struct EditorField {
  int row;
  const char* label;
  std::string FaxConfig::*setting;
  int width;      // of the box on the screen
  int maxLength;  // what the setting holds; a longer text scrolls in the box
};

inline constexpr int kEditorFieldColumn = 34;
inline constexpr int kEditorLabelColumn = 7;

// The 13 fields in the order of the file's lines.
const std::vector<EditorField>& EditorFields();

// Draws the form, loads Tarvelin.cfg, runs the form from the first field,
// saves, and clears the screen.
void RunConfigEditor();

}  // namespace tv::config
