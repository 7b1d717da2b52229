// Whole unattended runs over a configuration that a run cannot use: the run
// stops before it touches the area, and the request stays waiting there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/hudson_fixture.h"
#include "support/crlf_lines.h"
#include "support/fax_run_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tv::shell {
namespace {

using tv::testing::FilesIn;
using tv::testing::ReadBytes;
using tv::testing::ReadText;
using tv::testing::WriteText;
using Lines = std::vector<std::string>;

// Each test starts from a sound configuration and one waiting request, spoils only the
// configuration, runs the program, and then compares the board with what SetUp left.
class ConfigCheckRunTest : public tv::testing::TempDirTest {
 protected:
  // The base SetUp goes first, because the relative paths below belong in the directory it
  // prepares.
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* dir : {"work", "bad", "fax"}) std::filesystem::create_directory(dir);
    WriteText("Secure.lst", "");
    WriteText("numbers.bad", "");
    base_.Add({.number = 1, .from = "Joe Caller", .to = "Aunt May", .subject = "555-1212 / Hi", .text = "Hi\rText\r"});
    base_.Write("base");
    tv::testing::WriteConfig("H001base\\");
    // Keeps the good configuration as lines, so that a test can cut it short or replace one line.
    lines_ = tv::testing::CrLfLines(ReadText("Tarvelin.cfg"));
  }

  static void WriteLines(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    WriteText("Tarvelin.cfg", text);
  }

  // The area, the work and fax directories and Tarvelin's own are as before.
  void ExpectNothingTouched() {
    // The expected bytes come from the fixture that wrote the area, so a changed header, index or
    // info file shows up.
    EXPECT_EQ(ReadBytes("base/MSGHDR.BBS"), base_.headers);
    EXPECT_EQ(ReadBytes("base/MSGIDX.BBS"), base_.index);
    EXPECT_EQ(ReadBytes("base/MSGINFO.BBS"), base_.info);
    EXPECT_TRUE(FilesIn("work").empty());
    EXPECT_TRUE(FilesIn("fax").empty());
    // The log is the one name here that SetUp did not make, so this check fits only after a run
    // that wrote it. The extra parentheses keep the commas of the list from splitting the macro's
    // arguments.
    EXPECT_EQ(FilesIn("."), (Lines{"Secure.lst", "Tarvelin.cfg", "bad", "base", "fax", "numbers.bad", "tarvelin.log",
                                   "work"}));
  }

  e2e::HudsonBase base_;
  Lines lines_;
};

TEST_F(ConfigCheckRunTest, AShortFileStopsTheRunBeforeTheAreaNamingTheFirstMissingLine) {
  struct Case {
    std::size_t lines;
    const char* missing;
  };
  const Case cases[] = {{5, "line 6 (Fax Directory)"}, {6, "line 7 (Work Directory)"},
                        {12, "line 13 (Method for Checking)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // The log grows from run to run; without this the second case would find the first case's
    // error in it too.
    std::filesystem::remove("tarvelin.log");
    WriteLines(Lines(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(c.lines)));
    EXPECT_EQ(tv::testing::RunUnattended(), 21);
    const std::string text = std::string("Configuration File ends before ") + c.missing;
    EXPECT_EQ(tv::testing::RunLogLines(), Lines{"ERROR 21 - " + text + "; it needs all 13 lines"});
    ExpectNothingTouched();
  }
}

TEST_F(ConfigCheckRunTest, AnEmptyFileSaysSoInsteadOfNamingTheAreaType) {
  WriteText("Tarvelin.cfg", "");
  const tv::testing::ProgramRun run = tv::testing::RunProgram(TARVELIN_BINARY, {"/A"});
  EXPECT_EQ(run.exitCode, 21);
  // The wording is looked for in the program's output, not in the log.
  EXPECT_NE(run.out.find("Configuration File is empty"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Invalid message base type"), std::string::npos) << run.out;
  ExpectNothingTouched();
}

TEST_F(ConfigCheckRunTest, ABadLineStopsTheRunBeforeTheAreaWithItsOwnExitCode) {
  struct Case {
    std::size_t line;
    const char* value;
    int exitCode;
  };
  const Case cases[] = {{13, "BOGUS", 31}, {12, "one", 22}, {11, "", 22}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::filesystem::remove("tarvelin.log");
    // A fresh copy for each case, so that only one line is bad at a time.
    Lines lines = lines_;
    lines[c.line - 1] = c.value;
    WriteLines(lines);
    EXPECT_EQ(tv::testing::RunUnattended(), c.exitCode);
    ExpectNothingTouched();
  }
}

}  // namespace
}  // namespace tv::shell
