// The program entry as a process: the activity log and its run stamp, the
// command line, and the refusal to wait for keys without a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/crlf_lines.h"
#include "support/lock_holder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tv::shell {
namespace {

namespace fs = std::filesystem;
using tv::testing::ProgramRun;
using tv::testing::ReadText;
using tv::testing::RunProgram;
using tv::testing::WriteText;
using Lines = std::vector<std::string>;

// The log line of a run that stops for want of Tarvelin.cfg; such a run exits with 1.
constexpr const char* kNoConfigLine = "ERROR 1 - Configuration File not found";

Lines LogLines() { return tv::testing::SplitCrLf(ReadText("tarvelin.log")).lines; }

// The whole line must match, not a part of it. The hour may be 1 to 12 or 24, and a single digit
// may have a blank before it. The pattern is built once and kept for later calls.
bool IsRunStamp(const std::string& line) {
  static const std::regex stamp(
      "--- (24|[1-9]|1[0-2]| [1-9]|1[01]):[0-5][0-9]:[0-5][0-9] [ap]\\.m\\.  "
      "(Sun|Mon|Tues|Wednes|Thurs|Fri|Satur)day "
      "(January|February|March|April|May|June|July|August|September|October|November|December) "
      "[1-9][0-9]?, [0-9]{4}");
  return std::regex_match(line, stamp);
}

// Moves on by one character after each find, so overlapping matches count too: "aa" is found twice
// in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A Hudson board without messages and the lists of the default checking.
void WriteEmptyBoard(const fs::path& dir) {
  // The directories go below dir, but the configuration and the lists go to the working directory,
  // so dir must be that same directory for fax/, work/ and bad/ to be found.
  for (const char* sub : {"msgbase", "fax", "work", "bad"}) fs::create_directory(dir / sub);
  const std::string cfg = "Jo\r\nBoard\r\n555-0100\r\nTown\r\nH001" + (dir / "msgbase").string() +
                          "/\r\nfax/\r\nwork/\r\nbad/\r\nNONE\r\nNONE\r\nFAXSEND ^P ^F\r\n1\r\nDEFAULT\r\n";
  WriteText("Tarvelin.cfg", cfg);
  WriteText("Secure.lst", "");
  WriteText("numbers.bad", "");
}

using ProgramTest = tv::testing::TempDirTest;

TEST_F(ProgramTest, FirstStartWritesTheTitleLaterStartsOnlyAStamp) {
  // No board is written in this test, so the run gets as far as the log and then stops.
  const ProgramRun first = RunProgram(TARVELIN_BINARY, {"/A"});
  EXPECT_EQ(first.exitCode, 1);
  EXPECT_NE(first.out.find("Configuration File Not Found"), std::string::npos) << first.out;
  Lines log = LogLines();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], std::string(30, ' ') + "Tarvelin Log" + std::string(30, ' '));
  EXPECT_EQ(log[1], "");
  EXPECT_TRUE(IsRunStamp(log[2])) << log[2];
  EXPECT_EQ(log[3], kNoConfigLine);

  EXPECT_EQ(RunProgram(TARVELIN_BINARY, {"/A"}).exitCode, 1);
  log = LogLines();
  // The first start wrote four lines: title, blank, stamp and error. The second adds three, a
  // blank, a stamp and an error, and no second title.
  ASSERT_EQ(log.size(), 7u);
  EXPECT_EQ(log[4], "");
  EXPECT_TRUE(IsRunStamp(log[5])) << log[5];
  EXPECT_EQ(log[6], kNoConfigLine);
}

TEST_F(ProgramTest, AnyArgumentButSlashCMakesExactlyOneUnattendedRun) {
  WriteEmptyBoard(Dir());
  for (const std::string argument : {"/A", "/a", "A", "/X", "/", "A-"}) {
    // The /C after it must have no effect: taken as the editor, it would end with exit code 2 for
    // want of a terminal.
    const ProgramRun run = RunProgram(TARVELIN_BINARY, {argument, "/C"});
    EXPECT_EQ(run.exitCode, 0) << argument << ": " << run.err;
    EXPECT_EQ(Count(run.out, "Finished"), 1u) << argument << ":\n" << run.out;
  }
}

TEST_F(ProgramTest, MenuAndEditorRefuseToStartWithoutATerminal) {
  // "/cxyz" shows that small letters and further characters after /C still ask for the editor.
  for (const std::vector<std::string>& arguments : {Lines{}, Lines{"/C"}, Lines{"/cxyz"}}) {
    const ProgramRun run = RunProgram(TARVELIN_BINARY, arguments);
    EXPECT_EQ(run.exitCode, 2) << (arguments.empty() ? "no argument" : arguments[0]);
    EXPECT_NE(run.err.find("need a terminal"), std::string::npos) << run.err;
    // The first newline is the last character, so there is one line. The check above has already
    // ruled out empty output, where both sides would be npos.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  }
  EXPECT_FALSE(fs::exists("Tarvelin.cfg")) << "the editor did not run";
}

TEST_F(ProgramTest, HelpAndVersionOnlyPrint) {
  // With a usable board a run started by mistake would succeed and leave a log, so the missing log
  // below proves something.
  WriteEmptyBoard(Dir());
  for (const std::string argument : {"--help", "-h", "--version"}) {
    const ProgramRun run = RunProgram(TARVELIN_BINARY, {argument});
    EXPECT_EQ(run.exitCode, 0) << argument;
    EXPECT_TRUE(run.err.empty()) << argument << ": " << run.err;
    EXPECT_EQ(run.out.find("Finished"), std::string::npos) << argument;
  }
  EXPECT_NE(RunProgram(TARVELIN_BINARY, {"--help"}).out.find("Usage: tarvelin"), std::string::npos);
  EXPECT_EQ(RunProgram(TARVELIN_BINARY, {"--version"}).out.rfind("tarvelin ", 0), 0u);
  EXPECT_FALSE(fs::exists("tarvelin.log")) << "no run was started";
}

TEST_F(ProgramTest, AnUnknownOptionGetsTheUsageAndTouchesNothing) {
  WriteEmptyBoard(Dir());
  // A leading dash makes an option, known or not; "A-" in the test of unattended runs has its dash
  // last and counts as an argument. The /A that follows must not start a run either.
  for (const std::string argument : {"-v", "-A", "--verbose", "-", "--help=x"}) {
    const ProgramRun run = RunProgram(TARVELIN_BINARY, {argument, "/A"});
    EXPECT_EQ(run.exitCode, 2) << argument;
    EXPECT_EQ(run.err.rfind("tarvelin: unknown option " + argument + "\n", 0), 0u) << argument << ": " << run.err;
    EXPECT_NE(run.err.find("Usage: tarvelin"), std::string::npos) << argument;
    EXPECT_TRUE(run.out.empty()) << argument << ": " << run.out;
  }
  EXPECT_FALSE(fs::exists("tarvelin.log")) << "no run was started";
  EXPECT_TRUE(fs::is_empty("work"));
}

TEST_F(ProgramTest, ASecondRunFromTheSameDirectoryStopsWithExit32) {
  WriteEmptyBoard(Dir());
  // Stands in for another run. F_OFD_SETLK ties the lock to the open file and not to the process,
  // and the object is named so that it lives until the end of the test, past the run below.
  const tv::testing::LockHolder otherRun("Tarvelin.cfg", 0xFFFFFFFE, 1, F_OFD_SETLK);
  ASSERT_TRUE(otherRun.Locked());
  const ProgramRun run = RunProgram(TARVELIN_BINARY, {"/A"});
  EXPECT_EQ(run.exitCode, 32);
  // The title and the stamp come before it, so the error is the last line.
  EXPECT_EQ(LogLines().back(), "ERROR 32 - Another fax run is working in this directory");
  EXPECT_FALSE(fs::exists("work/rared.tmp")) << "the area was not touched";
}

TEST_F(ProgramTest, ADirectoryLineWithoutItsSeparatorIsWarnedAboutUnlessItNamesADirectory) {
  WriteEmptyBoard(Dir());
  std::string cfg = ReadText("Tarvelin.cfg");
  // Both lines lose their separator, but work names an existing directory and nodir does not, so
  // only nodir earns a warning.
  cfg.replace(cfg.find("work/"), 5, "work");
  cfg.replace(cfg.find("bad/"), 4, "nodir");
  WriteText("Tarvelin.cfg", cfg);
  // A warning does not stop the run, which still ends with 0.
  EXPECT_EQ(RunProgram(TARVELIN_BINARY, {"/A"}).exitCode, 0);
  const Lines log = LogLines();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Warning", 0) == 0; }), 1);
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "Warning: the bad-message directory \"nodir\" ends in neither \\ nor /; file names are joined "
                      "to it as they stand"),
            log.end());
}

}  // namespace
}  // namespace tv::shell
