// What a fax run needs of Tarvelin.cfg, checked before the run touches the
// area: a short or damaged file stops the run while every request is still
// waiting in the area, with the line named.
//
//   Line        must hold                                  else exit
//   all 13      a file that ends early                     21
//   9, 11       not empty (9: "NONE" for no conversion)    22
//   10          not empty when line 9 converts             22
//   12          empty (never delete) or 0 to 255           22
//   13          DEFAULT, LIMITED or PREFIX                 31
//
// Lines 1 to 4 may be empty, and so may the directories on lines 6 to 8
// (Tarvelin's own directory). Line 5 is the factory's to judge: its type
// letter (exit 23) and its area (exit 4) are checked when the area is
// opened, before anything is read from it.
#pragma once
#include <string>
#include <vector>

#include "config/fax_config.h"

namespace tv::config {

// One line a run cannot use: the exit code a run stops with for it, the
// line (for a missing line the first one missing; 0 for an empty file) and
// what is wrong with it.
struct ConfigFault {
  int exitCode = 0;
  int line = 0;
  std::string reason;
  friend bool operator==(const ConfigFault&, const ConfigFault&) = default;
};

// Every fault of the table above: a missing line first, then the rest in
// line order; the lines after the end of a short file are not judged. `linesInFile` is what LoadConfigForRun
// returned. An empty list: a run can go on.
std::vector<ConfigFault> ConfigFaults(const FaxConfig& config, int linesInFile);

// "line 7 (Work Directory)": the number and the form's label of the line.
std::string LineName(int line);

// Stops the run (common::RunExit) at the first of ConfigFaults, with its
// message centred on the screen and its error line in the activity log.
void CheckConfigForRun(const FaxConfig& config, int linesInFile);

// The error of a line 13 that names no checking method; the vetting stops
// with it too.
[[noreturn]] void StopOnUnknownCheckMethod();

}  // namespace tv::config
