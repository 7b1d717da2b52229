/*
 * Tests reading and writing the 13 line configuration file. There are two ways to load: the run's
 * load tidies the values and stops the run if the file is missing, while the editor's load keeps
 * them nearly as typed and takes a missing file as empty settings. Saving brings the record into
 * its standard form and writes that. FieldsOf and ConfigOf turn a record into a list in line order
 * and back, so a test can compare whole records at once.
 */
#include "config/config_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/activity_log.h"
#include "common/run_exit.h"
#include "support/crlf_lines.h"
#include "support/temp_dir.h"
#include "ui/screen.h"

namespace tv::config {
namespace {

using Fields = std::vector<std::string>;

// The order is that of the lines in the file, so index i stands for line i + 1 throughout these
// tests.
Fields FieldsOf(const FaxConfig& c) {
  return {c.OperatorName, c.BoardName,      c.BoardPhone,   c.BoardAddress, c.MsgBaseId,
          c.FaxDir,       c.WorkDir,        c.BadMsgDir,    c.ConvertCommand, c.ConvertedExt,
          c.SendCommand,  c.SentErrorLevel, c.CheckMethod};
}

// The values go in by position, so the order must match FieldsOf. The list needs at least 13
// entries, as the indexes are not checked.
FaxConfig ConfigOf(const Fields& f) {
  return {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11], f[12]};
}

std::string Joined(const Fields& lines, std::string_view end) {
  std::string text;
  for (const std::string& line : lines) text += line + std::string(end);
  return text;
}

// Every line with blanks around it, in mixed letter case.
const Fields kPaddedLines = {
    " Sam Sysop  ",  " Night Owl BBS ", " 555-0100 ", " Springfield ", " h001C:\\RA\\MSG ",
    " C:\\FAX ",     " C:\\WORK\\ ",    " C:\\BAD  ",  " conv ^ /q ",   " tif ",
    " Send ^ Now ", " 2 ",             "  limited  ",
};

class ConfigFileTest : public tv::testing::TempDirTest {
 protected:
  // The log and the screen are shared by the process, so what a test leaves in them would be seen
  // by the next one. Close is called here even for tests that did not open the log.
  void TearDown() override {
    common::TheLog().Close();
    ui::TheScreen().Clear();
    TempDirTest::TearDown();
  }
  void WriteConfig(std::string_view text, const char* name = "Tarvelin.cfg") {
    tv::testing::WriteText(Dir() / name, text);
  }
};

TEST_F(ConfigFileTest, RunLoadTrimsAndUpperCasesAsEachLineNeeds) {
  WriteConfig(Joined(kPaddedLines, "\r\n"));
  FaxConfig config;
  LoadConfigForRun(config);
  const Fields expected = {
      " Sam Sysop",  " Night Owl BBS", " 555-0100", " Springfield", " h001C:\\RA\\MSG",
      " C:\\FAX",    " C:\\WORK\\",    " C:\\BAD",  " CONV ^ /Q",   " TIF",
      " Send ^ Now", " 2",             "LIMITED",
  };
  EXPECT_EQ(FieldsOf(config), expected);
}

TEST_F(ConfigFileTest, EditorLoadKeepsLinesAsTheyAreButTheConversionCommand) {
  WriteConfig(Joined(kPaddedLines, "\r\n"));
  FaxConfig config;
  LoadConfigForEditor(config);
  Fields expected = kPaddedLines;
  expected[8] = " conv ^ /q";
  EXPECT_EQ(FieldsOf(config), expected);
}

TEST_F(ConfigFileTest, EditorLoadWithoutAFileEmptiesEverySetting) {
  // Starting from a filled record shows that the load clears the old values and does not merely
  // leave an empty record empty.
  FaxConfig config = ConfigOf(kPaddedLines);
  LoadConfigForEditor(config);
  EXPECT_EQ(FieldsOf(config), Fields(13, ""));
}

TEST_F(ConfigFileTest, MissingLinesReadAsEmptyAndExtraLinesAreIgnored) {
  const Fields ten = {"a", "b", "c", "d", "Hx", "f\\", "g\\", "h\\", "NONE", "NONE"};
  WriteConfig(Joined(ten, "\r\n"));
  FaxConfig run = ConfigOf(kPaddedLines);
  LoadConfigForRun(run);
  Fields expected = ten;
  expected.insert(expected.end(), {"", "", ""});
  EXPECT_EQ(FieldsOf(run), expected);

  FaxConfig editor = ConfigOf(kPaddedLines);
  LoadConfigForEditor(editor);
  EXPECT_EQ(FieldsOf(editor), expected);

  Fields fifteen = expected;
  fifteen[12] = "PREFIX";
  fifteen.insert(fifteen.end(), {"line 14", "line 15"});
  WriteConfig(Joined(fifteen, "\r\n"));
  LoadConfigForRun(run);
  EXPECT_EQ(run.CheckMethod, "PREFIX");
}

TEST_F(ConfigFileTest, ReadsLfOnlyFilesAndAFinalLineWithoutEnd) {
  const Fields lines = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "default"};
  WriteConfig(Joined(lines, "\n"));
  FaxConfig config;
  LoadConfigForRun(config);
  Fields expected = lines;
  expected[12] = "DEFAULT";
  EXPECT_EQ(FieldsOf(config), expected);

  std::string noFinalEnd = Joined(lines, "\r\n");
  noFinalEnd.resize(noFinalEnd.size() - 2);
  WriteConfig(noFinalEnd);
  LoadConfigForRun(config);
  EXPECT_EQ(FieldsOf(config), expected);
}

TEST_F(ConfigFileTest, RunLoadCountsTheLinesTheFileHolds) {
  struct Case {
    const char* text;
    int lines;
  };
  // A lone CR LF is one empty line, while an empty file has none. Ctrl-Z ends the text, so the b
  // after it is not counted; it is a literal of its own because b would otherwise be read as a hex
  // digit of the escape.
  const Case cases[] = {{"", 0},          {"\r\n", 1},      {"a", 1},           {"a\r\nb\r\n", 2},
                        {"a\nb", 2},      {"a\r\n\x1A" "b\r\n", 1}};
  for (const Case& c : cases) {
    WriteConfig(c.text);
    FaxConfig config;
    EXPECT_EQ(LoadConfigForRun(config), c.lines) << '"' << c.text << '"';
  }
  WriteConfig(Joined(Fields(12, "x"), "\r\n") + "\r\n");  // an empty line 13 is a line
  FaxConfig config;
  EXPECT_EQ(LoadConfigForRun(config), 13);
  WriteConfig(Joined(Fields(20, "x"), "\r\n"));
  // The count stops at the 13 lines that are used, even for a file of 20.
  EXPECT_EQ(LoadConfigForRun(config), 13);
}

TEST_F(ConfigFileTest, EmptyLinesStayEmptyAndCtrlZEndsTheText) {
  WriteConfig("name\r\n\r\n\nphone\r\n\x1A" "ignored\r\n");
  FaxConfig config = ConfigOf(kPaddedLines);
  LoadConfigForEditor(config);
  Fields expected(13, "");
  expected[0] = "name";
  expected[3] = "phone";
  EXPECT_EQ(FieldsOf(config), expected);
}

TEST_F(ConfigFileTest, LongLinesAreCutTo255Characters) {
  // The line has 260 characters, so the cut at 255 keeps "01234" of the digits and drops the other
  // five.
  const std::string longCommand = std::string(250, 'c') + "0123456789";
  Fields lines(13, "x");
  lines[10] = longCommand;
  WriteConfig(Joined(lines, "\r\n"));
  FaxConfig config;
  LoadConfigForRun(config);
  EXPECT_EQ(config.SendCommand, longCommand.substr(0, 255));
  EXPECT_EQ(config.SentErrorLevel, "x");  // the rest of the long line is not a line of its own
}

TEST_F(ConfigFileTest, FindsTheFileInAnyLetterCase) {
  WriteConfig(Joined(Fields(13, "v"), "\r\n"), "TARVELIN.CFG");
  FaxConfig config;
  LoadConfigForRun(config);
  EXPECT_EQ(config.OperatorName, "v");
}

TEST_F(ConfigFileTest, MissingFileStopsTheRunWithExitCodeOne) {
  // The log must be open before the load, as the error is expected in it as well as on the screen.
  common::TheLog().Open();
  FaxConfig config;
  try {
    LoadConfigForRun(config);
    FAIL() << "no RunExit";
  } catch (const common::RunExit& exit) {
    EXPECT_EQ(exit.exitCode, 1);
  }
  EXPECT_NE(ui::TheScreen().RowText(8).find("Configuration File Not Found"), std::string::npos);
  common::TheLog().Close();
  const std::string log = tv::testing::ReadText(Dir() / "tarvelin.log");
  const std::string line = "ERROR 1 - Configuration File not found\r\n";
  // Without this, the unsigned subtraction in the next line would wrap for a shorter log. Only the
  // end is compared, so lines written earlier do not matter.
  ASSERT_GE(log.size(), line.size());
  EXPECT_EQ(log.substr(log.size() - line.size()), line);
}

TEST_F(ConfigFileTest, SaveNormalisesTheRecordAndWritesCrLfLines) {
  FaxConfig config = ConfigOf(kPaddedLines);
  // An empty directory must stay empty, while the blank extension set next must become NONE.
  config.WorkDir = "";
  config.ConvertedExt = "   ";
  SaveConfig(config);
  const Fields expected = {
      " Sam Sysop  ", " Night Owl BBS ", " 555-0100 ", " Springfield ", " h001C:\\RA\\MSG ",
      " C:\\FAX\\",   "",                " C:\\BAD\\", "CONV ^ /Q",     "NONE",
      " Send ^ Now ", "2",               "LIMITED",
  };
  // Saving changes the caller's record too, so it matches the file without being loaded again.
  EXPECT_EQ(FieldsOf(config), expected);
  EXPECT_EQ(tv::testing::ReadText(Dir() / "tarvelin.cfg"), Joined(expected, "\r\n"));
  EXPECT_FALSE(std::filesystem::exists(Dir() / "Tarvelin.cfg"));
}

TEST_F(ConfigFileTest, SaveWritesNoneForEmptyConversionSettings) {
  FaxConfig config;
  SaveConfig(config);
  const Fields expected = {"", "", "", "", "", "", "", "", "NONE", "NONE", "", "", ""};
  EXPECT_EQ(tv::testing::ReadText(Dir() / "tarvelin.cfg"), Joined(expected, "\r\n"));
}

// On Linux "/" ends a directory as well as "\\"; an empty directory is
// Tarvelin's own, and saved empty rather than as the root "\\".
TEST_F(ConfigFileTest, SaveEndsEachDirectoryInOneSeparator) {
  struct Case {
    const char* typed;
    const char* saved;
  };
  const Case cases[] = {{"/srv/bbs/fax/", "/srv/bbs/fax/"}, {"/srv/bbs/fax", "/srv/bbs/fax\\"},
                        {"/srv/bbs/fax/  ", "/srv/bbs/fax/"}, {"C:\\FAX\\", "C:\\FAX\\"},
                        {"C:\\FAX ", "C:\\FAX\\"},         {"", ""},
                        {"   ", ""},                         {"/", "/"}};
  // From the second round on the file already exists, so each save also has to replace the one
  // before.
  for (const Case& c : cases) {
    FaxConfig config;
    config.FaxDir = config.WorkDir = config.BadMsgDir = c.typed;
    SaveConfig(config);
    const Fields saved = tv::testing::CrLfLines(tv::testing::ReadText(Dir() / "tarvelin.cfg"));
    ASSERT_EQ(saved.size(), 13u);
    for (std::size_t line = 5; line <= 7; ++line) EXPECT_EQ(saved[line], c.saved) << '"' << c.typed << '"';
    EXPECT_EQ(config.WorkDir, c.saved);
  }
}

TEST_F(ConfigFileTest, SaveReplacesAnExistingFileUnderItsOwnName) {
  // The old file is far longer than the new one, so any part of it left behind would show in the
  // comparison.
  WriteConfig(std::string(2000, 'z'));
  FaxConfig config = ConfigOf(Fields(13, "v"));
  SaveConfig(config);
  // The save must find the file in its own letter case; otherwise a second file would appear
  // beside it on a system that tells the cases apart.
  EXPECT_FALSE(std::filesystem::exists(Dir() / "tarvelin.cfg"));
  EXPECT_EQ(tv::testing::ReadText(Dir() / "Tarvelin.cfg"),
            Joined({"v", "v", "v", "v", "v", "v\\", "v\\", "v\\", "V", "V", "v", "v", "V"}, "\r\n"));
}

TEST_F(ConfigFileTest, HandWrittenDirectoryIsUsedAsItIsUntilSaved) {
  Fields lines(13, "x");
  lines[6] = "C:\\WORK";
  WriteConfig(Joined(lines, "\r\n"));
  FaxConfig config;
  LoadConfigForRun(config);
  EXPECT_EQ(config.WorkDir, "C:\\WORK");

  // The editor's load keeps the directory as written, so the backslash found afterwards can only
  // come from the save.
  LoadConfigForEditor(config);
  SaveConfig(config);
  LoadConfigForRun(config);
  EXPECT_EQ(config.WorkDir, "C:\\WORK\\");
}

TEST_F(ConfigFileTest, TheNoArgumentFormsUseTheProcessConfig) {
  TheConfig() = ConfigOf(Fields(13, " y "));
  SaveConfig();
  // Emptying the shared record first makes sure that the values checked below come from the file.
  TheConfig() = FaxConfig{};
  LoadConfigForRun();
  // The file holds " y " for this line, since saving leaves the send command alone. The run's load
  // cuts the trailing blank, and the editor's load below keeps it.
  EXPECT_EQ(TheConfig().SendCommand, " y");
  EXPECT_EQ(TheConfig().FaxDir, " y\\");
  LoadConfigForEditor();
  EXPECT_EQ(TheConfig().SendCommand, " y ");
}

}  // namespace
}  // namespace tv::config
