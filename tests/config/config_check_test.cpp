/*
 * Tests the rules that decide whether a loaded configuration is fit for a run. Most tests start
 * from kSparseLines, spoil some lines, write the file and go through CheckedExit, which loads and
 * checks it as a run does. They then compare the exit code, the centred screen rows and the last
 * log line. The log and the screen are shared by the whole process, so the fixture resets both
 * around each test, and a loop that reads the log has to open it again.
 */
#include "config/config_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/activity_log.h"
#include "common/exit_codes.h"
#include "common/run_exit.h"
#include "config/config_editor.h"
#include "config/config_file.h"
#include "support/crlf_lines.h"
#include "support/temp_dir.h"
#include "ui/screen.h"

namespace tv::config {
namespace {

using common::kExitCheckMethodBad;
using common::kExitConfigLineBad;
using common::kExitConfigLineMissing;

using Lines = std::vector<std::string>;

// A configuration a run can use, with every line that may be empty empty.
const Lines kSparseLines = {"", "", "", "", "H001base/", "", "", "", "NONE", "", "faxsend ^P ^F", "", "DEFAULT"};

// The last line gets its CR LF too, and an empty list gives an empty text, which is how the case
// of a file with 0 lines is made.
std::string Joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Builds the full 80 column row that RowText should return. A text of 27 characters starts in
// column 40 - 13 = 27, with 26 blanks before it and 27 after. The text must stay below 80
// characters, as col is unsigned and col - 1 would wrap at 0.
std::string Centred(std::string_view text) {
  const std::size_t col = 40 - text.size() / 2;
  return std::string(col - 1, ' ') + std::string(text) + std::string(80 - (col - 1) - text.size(), ' ');
}

class ConfigCheckTest : public tv::testing::TempDirTest {
 protected:
  // The base class goes first because the log is opened by a relative name and has to land in the
  // test's own directory.
  void SetUp() override {
    TempDirTest::SetUp();
    ui::TheScreen().Clear();
    common::TheLog().Open();
  }
  // Goes through SetUp backwards, so the log is closed before the base class is done with the
  // directory.
  void TearDown() override {
    common::TheLog().Close();
    ui::TheScreen().Clear();
    TempDirTest::TearDown();
  }

  // Loads and checks the file; the exit code, or -1 when the run may go on.
  int CheckedExit(const std::string& text) {
    tv::testing::WriteText(Dir() / "Tarvelin.cfg", text);
    // A test may call this several times, and text left by an earlier call must not be taken for
    // the result of this one.
    ui::TheScreen().Clear();
    FaxConfig config;
    try {
      CheckConfigForRun(config, LoadConfigForRun(config));
    } catch (const common::RunExit& exit) {
      return exit.exitCode;
    }
    return -1;
  }
  // Closes the log first so that what was written is in the file when it is read. The log stays
  // closed, so a test that wants another log line must call Open again. A log without lines gives
  // an empty string.
  std::string LastLogLine() {
    common::TheLog().Close();
    const Lines log = tv::testing::SplitCrLf(tv::testing::ReadText(Dir() / "tarvelin.log")).lines;
    return log.empty() ? std::string() : log.back();
  }
};

// One table of rules: a run stops at the first fault, and tarvelin --check
// lists every one, in line order, with the exit code a run would give.
TEST_F(ConfigCheckTest, EveryFaultIsListedInLineOrderAndTheRunStopsAtTheFirst) {
  Lines broken = kSparseLines;
  broken[8] = "txt2fax ^F ^O";  // converts, with no extension on line 10
  broken[10] = "";
  broken[11] = "256";
  broken[12] = "STRICT";
  tv::testing::WriteText(Dir() / "Tarvelin.cfg", Joined(broken));
  FaxConfig config;
  const int lines = LoadConfigForRun(config);
  const std::vector<ConfigFault> faults = ConfigFaults(config, lines);
  ASSERT_EQ(faults.size(), 4u);
  EXPECT_EQ(faults[0], (ConfigFault{kExitConfigLineBad, 10, "empty; NONE means the converted file keeps the exported name"}));
  EXPECT_EQ(faults[1], (ConfigFault{kExitConfigLineBad, 11, "empty; every fax job needs a command that sends it"}));
  EXPECT_EQ(faults[2].line, 12);
  EXPECT_EQ(faults[3], (ConfigFault{kExitCheckMethodBad, 13, "not DEFAULT, LIMITED or PREFIX"}));
  EXPECT_EQ(CheckedExit(Joined(broken)), kExitConfigLineBad);
  EXPECT_EQ(LastLogLine(), "ERROR 22 - ERROR in Configuration File, " + LineName(10) + ": " + faults[0].reason);
}

TEST_F(ConfigCheckTest, AShortFileListsItsFirstMissingLineFirstAndJudgesOnlyTheLinesItHas) {
  FaxConfig config;  // every line empty: line 9 is bad, and so would be line 11
  const std::vector<ConfigFault> expected = {{kExitConfigLineMissing, 10, "ends before " + LineName(10)},
                                             {kExitConfigLineBad, 9, "empty; NONE means no conversion"}};
  EXPECT_EQ(ConfigFaults(config, 9), expected);
  EXPECT_EQ(ConfigFaults(config, 0), (std::vector<ConfigFault>{{kExitConfigLineMissing, 0, "Configuration File is empty"}}));
}

TEST_F(ConfigCheckTest, EveryLineThatMayBeEmptyMayBeEmpty) {
  EXPECT_EQ(CheckedExit(Joined(kSparseLines)), -1);
  Lines converting = kSparseLines;
  converting[8] = "txt2fax ^F ^O";
  converting[9] = "tif";
  // Blanks around the value are accepted here, as they are around the method below, and 255 is the
  // highest level allowed.
  converting[11] = " 255 ";
  converting[12] = " prefix ";
  EXPECT_EQ(CheckedExit(Joined(converting)), -1);
}

TEST_F(ConfigCheckTest, AFileThatEndsEarlyNamesItsFirstMissingLine) {
  struct Case {
    std::size_t lines;
    const char* screen;
  };
  const Case cases[] = {
      {0, "Configuration File is empty"},
      {5, "Configuration File ends before line 6 (Fax Directory)"},
      {6, "Configuration File ends before line 7 (Work Directory)"},
      {12, "Configuration File ends before line 13 (Method for Checking)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // LastLogLine closed the log in the previous round; without this the next message would not
    // reach the file.
    common::TheLog().Open();
    const Lines kept(kSparseLines.begin(), kSparseLines.begin() + static_cast<std::ptrdiff_t>(c.lines));
    EXPECT_EQ(CheckedExit(Joined(kept)), kExitConfigLineMissing);
    EXPECT_EQ(ui::TheScreen().RowText(8), Centred(c.screen));
    EXPECT_EQ(LastLogLine(), std::string("ERROR 21 - ") + c.screen + "; it needs all 13 lines");
  }
}

TEST_F(ConfigCheckTest, ALastLineCutShortOfItsEndStillCounts) {
  std::string text = Joined(kSparseLines);
  text.resize(text.size() - 2);  // "DEFAULT" without CR LF
  EXPECT_EQ(CheckedExit(text), -1);
  text.resize(text.size() - 4);  // "DEF"
  EXPECT_EQ(CheckedExit(text), kExitCheckMethodBad);
}

TEST_F(ConfigCheckTest, ABadLineIsNamedWithWhatIsWrongWithIt) {
  struct Case {
    std::size_t line;
    const char* value;
    const char* reason;
  };
  const Case cases[] = {
      {9, "", "empty; NONE means no conversion"},
      {11, "  ", "empty; every fax job needs a command that sends it"},
      {12, "abc", "not an error level from 0 to 255; empty means never delete"},
      {12, "256", "not an error level from 0 to 255; empty means never delete"},
      {12, "-1", "not an error level from 0 to 255; empty means never delete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + " \"" + c.value + "\"");
    common::TheLog().Open();
    Lines lines = kSparseLines;
    lines[c.line - 1] = c.value;
    EXPECT_EQ(CheckedExit(Joined(lines)), kExitConfigLineBad);
    // The label comes from the editor's own field list, so the message must name a line just as
    // the editor does.
    const std::string text = "ERROR in Configuration File, line " + std::to_string(c.line) + " (" +
                             EditorFields()[c.line - 1].label + ")";
    EXPECT_EQ(ui::TheScreen().RowText(8), Centred(text));
    EXPECT_EQ(ui::TheScreen().RowText(9), Centred(c.reason));
    EXPECT_EQ(LastLogLine(), "ERROR 22 - " + text + ": " + c.reason);
  }
}

TEST_F(ConfigCheckTest, AnEmptyExtensionIsBadOnlyWhenLineNineConverts) {
  Lines lines = kSparseLines;
  lines[8] = "TXT2FAX ^F ^O";
  EXPECT_EQ(CheckedExit(Joined(lines)), kExitConfigLineBad);
  EXPECT_EQ(ui::TheScreen().RowText(9), Centred("empty; NONE means the converted file keeps the exported name"));
}

TEST_F(ConfigCheckTest, AnUnknownCheckingMethodKeepsTheVettingsErrorAndExitCode) {
  for (const char* method : {"", "STRICT"}) {
    SCOPED_TRACE(method);
    common::TheLog().Open();
    Lines lines = kSparseLines;
    lines[12] = method;
    // The bare number pins the value itself, which a comparison with the constant would not. An
    // empty method fails too, unlike the empty lines that kSparseLines shows to be allowed.
    EXPECT_EQ(CheckedExit(Joined(lines)), 31);
    EXPECT_EQ(ui::TheScreen().RowText(10), Centred("Check chosen format for CHECKING"));
    EXPECT_EQ(LastLogLine(), "** ERROR in CHECKING Format");
  }
}

TEST_F(ConfigCheckTest, TheFirstFaultInLineOrderIsTheOneReported) {
  Lines lines = kSparseLines;
  lines[10] = "";
  lines[11] = "x";
  lines[12] = "x";
  EXPECT_EQ(CheckedExit(Joined(lines)), kExitConfigLineBad);
  EXPECT_NE(ui::TheScreen().RowText(8).find("line 11 (Commands for Sending Fax)"), std::string::npos);
}

}  // namespace
}  // namespace tv::config
