// Tarvelin.cfg: a DOS text file of 13 lines, one setting per line in the
// order of FaxConfig. Lines after the 13th are ignored, missing lines read as
// empty texts, a line is cut to 255 characters, and the file is written with
// CR LF line ends (CR LF, LF alone and CR alone all end a line when read).
#pragma once
#include "config/fax_config.h"

namespace tv::config {

inline constexpr int kConfigLineCount = 13;

// For a fax run: reads the file, trims the values and upper-cases the
// conversion settings and the checking method. A missing file stops the run
// with exit code 1 (common::RunExit). Returns how many of the 13 lines the
// file holds (CheckConfigForRun tells whether a run can go on with them).
int LoadConfigForRun(FaxConfig& config);
int LoadConfigForRun();  // into TheConfig()

// For the editor: reads the lines as they are (the conversion command
// trimmed on the right); a missing file gives 13 empty settings.
void LoadConfigForEditor(FaxConfig& config);
void LoadConfigForEditor();

// Normalises the directories (final backslash), the conversion settings
// ("NONE" when empty, upper case), the error level and the checking method in
// place, then creates or replaces the file with all 13 lines.
void SaveConfig(FaxConfig& config);
void SaveConfig();

}  // namespace tv::config
