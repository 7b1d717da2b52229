// Runs of the tarvelin-batch binary over batches written line by line: what
// each line does, what the run reports, and the files it leaves.
#include <gtest/gtest.h>

#include <ostream>
#include <fcntl.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "batch_run_fixture.h"
#include "support/lock_holder.h"

namespace tv::batch {
namespace {

using testing::FilesIn;
using testing::ReadText;
using testing::WriteText;

// The calls must match as a whole list, while the output need only occur somewhere in what the run
// prints. An empty output is found in any text, so it checks nothing.
struct LineCase {
  const char* name;
  std::vector<std::string> batch;  // {dir} stands for the test directory
  std::vector<std::string> calls;  // {dir} likewise
  std::string output;              // a line the run prints
};

// What the case is about, for the test name and gtest's messages.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// Replaces every occurrence, as a line may name the directory more than once. The search starts
// again at the front each time, so it would not end if the directory's own name held the
// placeholder.
std::string WithDir(std::string text, const std::string& dir) {
  for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
  return text;
}

class BatchLineRunTest : public BatchRunTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(BatchLineRunTest, RunsTheLineAndReportsTheJob) {
  const std::string dir = Dir().string();
  // Written in lower case on purpose: cases name it A.TXT or WORK\A.TXT and must still reach this
  // file.
  WriteText("work/a.txt", "letter");
  std::vector<std::string> batch;
  for (const std::string& line : GetParam().batch) batch.push_back(WithDir(line, dir));
  WriteBatch(batch);
  const testing::ProgramRun run = RunBatch();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> expected;
  for (const std::string& call : GetParam().calls) expected.push_back(WithDir(call, dir));
  // An exact comparison, so a line that ran though it should not have fails the case just like one
  // that did not run.
  EXPECT_EQ(Calls(), expected) << run.out;
  EXPECT_NE(run.out.find(WithDir(GetParam().output, dir)), std::string::npos) << run.out;
  // Whatever the lines did, the batch and the files of the run in progress are gone, and the lock
  // and the queue remain.
  EXPECT_EQ(FilesIn("fax"), (std::vector<std::string>{"rared.lck", "rared.que"}));
}

// IF ERRORLEVEL n holds for a level of n or more: at level 2 the test for 3 fails and the test for
// 2 runs record, whose own level 0 then makes the second test for 2 fail. A DEL leaves the level
// alone, so "record after" still runs after it. Paths are matched to existing files in any case; a
// DOS path that names none is put in lower case, as C:\NOWHERE\New.Txt becomes /nowhere/new.txt,
// and a Linux path that names none is passed as written.
INSTANTIATE_TEST_SUITE_P(
    Lines, BatchLineRunTest,
    ::testing::Values(
        LineCase{"ErrorLevelAtLeast",
                 // record itself ends with level 0
                 {"setlevel 2", "if errorlevel 3 record ge3", "IF ERRORLEVEL 2 record ge2", "if errorlevel 2 record no",
                  "If Errorlevel 0 record ge0"},
                 {"record [ge2]", "record [ge0]"},
                 ""},
        LineCase{"ErrorLevelNot",
                 {"setlevel 2", "if not errorlevel 2 record lt2", "IF NOT ERRORLEVEL 3 record lt3"},
                 {"record [lt3]"},
                 ""},
        LineCase{"SentAndDeleted",
                 {"faxsend 555-1212 WORK\\a.txt", "If errorlevel 1 del WORK\\A.TXT", "If errorlevel 1 record after"},
                 {"faxsend [555-1212] [{dir}/work/a.txt]", "record [after]"},
                 "a.txt         555-1212              sent"},
        LineCase{"NotSentKeepsTheFile",
                 {"faxfail 555-1212 WORK\\a.txt", "If errorlevel 1 del WORK\\a.txt", "if not errorlevel 1 record kept"},
                 {"faxfail [555-1212] [{dir}/work/a.txt]", "record [kept]"},
                 "a.txt         555-1212              not sent (exit 0)"},
        LineCase{"DeleteOfAMissingFileIsReported",
                 {"faxsend 1 WORK\\a.txt", "del WORK\\gone.txt", "record still"},
                 {"faxsend [1] [{dir}/work/a.txt]", "record [still]"},
                 "line 2: File not found: WORK\\gone.txt"},
        LineCase{"QuotedArguments",
                 {"record \"two words\" plain \"\" \"/Q x\""},
                 {"record [two words] [plain] [] [/Q x]"},
                 "1 job: "},
        LineCase{"DosPathWithADrive",
                 {"record C:{dir}\\WORK\\A.TXT C:\\NOWHERE\\New.Txt"},
                 {"record [{dir}/work/a.txt] [/nowhere/new.txt]"},
                 ""},
        LineCase{"DosPathWithoutADriveIsTakenFromTarvelinsDirectory",
                 {"record Work\\A.txt fax\\"},
                 {"record [{dir}/work/a.txt] [{dir}/fax/]"},
                 ""},
        LineCase{"LinuxPathsAreFilesAndSwitchesAreNot",
                 // after the DEL the path in another case names no file and passes as written
                 {"faxsend 555-1212 {dir}/WORK/A.TXT /Q", "If errorlevel 1 del /p {dir}/Work/a.txt",
                  "If errorlevel 1 record {dir}/WORK/A.TXT {dir}/BIN/Record /srv/new.txt /a"},
                 {"faxsend [555-1212] [{dir}/work/a.txt] [/Q]",
                  "record [{dir}/WORK/A.TXT] [{dir}/bin/record] [/srv/new.txt] [/a]"},
                 "A.TXT         555-1212              sent"},
        LineCase{"BareNameInAnotherCaseIsTheWorkFile",
                 {"record A.TXT a.txt B.TXT /Q 555-1212"},
                 {"record [a.txt] [a.txt] [B.TXT] [/Q] [555-1212]"},
                 ""},
        LineCase{"CommandInAnotherCaseAndWithExe",
                 {"RECORD one", "Record.EXE two", "rEcOrD.com three", "{dir}\\BIN\\RECORD.BAT four",
                  "{dir}/Bin/Record.exe five"},
                 {"record [one]", "record [two]", "record [three]", "record [four]", "record [five]"},
                 ""},
        LineCase{"MissingCommand",
                 {"NOSUCHPROG 555-1212 WORK\\a.txt", "if errorlevel 1 del WORK\\a.txt", "record next"},
                 {"record [next]"},
                 "failed: Bad command or file name: NOSUCHPROG"},
        LineCase{"Pipe",
                 {"record a | record b", "record c"},
                 {"record [c]"},
                 "line 1: not run (a pipe): record a | record b"},
        LineCase{"Redirection",
                 {"record a > out.txt", "", "record b < a.txt"},
                 {},
                 "failed: line 3 not run (a redirection)"},
        LineCase{"PercentVariable",
                 {"record %PATH%"},
                 {},
                 "failed: line 1 not run (a % variable)"},
        LineCase{"GotoAndCall",
                 {"goto end", "call other.bat", "record c"},
                 {"record [c]"},
                 "line 2: not run (CALL): call other.bat"},
        LineCase{"SignalIsLevel255",
                 {"killself", "if errorlevel 255 record killed"},
                 {"record [killed]"},
                 ""},
        LineCase{"EchoAndRemark",
                 {"@echo off", "REM nothing | here", "echo Sending now"},
                 {},
                 "Sending now"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// A shell would create out.txt before it started the command. These lines must not run even in
// part, so neither the work directory nor Tarvelin's own may hold a new file afterwards.
TEST_F(BatchRunTest, RedirectionAndPipeCreateNothing) {
  WriteBatch({"record a > out.txt", "record b | tee piped.txt"});
  EXPECT_EQ(RunBatch().exitCode, 0);
  EXPECT_EQ(FilesIn("work"), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists("out.txt"));
}

TEST_F(BatchRunTest, CommandsRunInTheWorkDirectoryWithStandardInputEmpty) {
  // The files are named without a directory, so where they land shows where the command ran. cat
  // returns at once because its input is empty; with an inherited terminal it would wait for keys.
  WriteScript("where", "pwd > where.txt; cat > stdin.txt; exit 0");
  WriteBatch({"where"});
  EXPECT_EQ(RunBatch().exitCode, 0);
  // Compared in canonical form, so a symbolic link on the way to the test directory makes no
  // difference.
  EXPECT_EQ(ReadText("work/where.txt"), std::filesystem::canonical("work").string() + "\n");
  EXPECT_EQ(ReadText("work/stdin.txt"), "");
}

// "here" lies in Tarvelin's directory, "near" in tools/ below it, and other
// programs of those names at the same places below the work directory.
TEST_F(BatchRunTest, PathSearchSkipsEmptyEntriesAndStartsTheProgramItFound) {
  // An absolute path, because the programs run in the work directory and would otherwise write
  // logs of their own there.
  const std::string calls = (Dir() / "calls.log").string();
  const std::pair<const char*, const char*> programs[] = {
      {"here", "."}, {"here", "work"}, {"near", "tools"}, {"near", "work/tools"}};
  for (const auto& [name, dir] : programs) {
    std::filesystem::create_directories(dir);
    // Each copy writes down its own place, so the log tells which of two programs with the same
    // name was started.
    testing::WriteScript(std::filesystem::path(dir) / name,
                         "echo '" + std::string(name) + " in " + dir + "' >> '" + calls + "'");
  }
  WriteBatch({"here", "near"});
  // This PATH has an empty entry at the front, in the middle and at the end. A shell reads those
  // as the current directory and would find "here"; the runner must not. The relative entry tools
  // is taken from Tarvelin's directory, though the command then runs in work, so it is tools/near
  // that starts and not work/tools/near.
  const testing::ProgramRun run =
      testing::RunProgram(TARVELIN_BATCH_BINARY, {}, {"PATH=:tools::" + (Dir() / "bin").string() + ":/usr/bin:/bin:"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("line 1: Bad command or file name: here"), std::string::npos) << run.out;
  EXPECT_EQ(Calls(), std::vector<std::string>{"near in tools"});
}

TEST_F(BatchRunTest, ReportGoesToTheLogUnderADatedHeadingAndTheBatchIsGone) {
  WriteText("Tarvelin.ini", "tries = 1\r\n");  // the job not sent is given up at once
  WriteText("work/1.txt", "x");
  // The blank line ends the first job. The second has no IF line, and faxfail's level 0 alone
  // marks it as not sent.
  WriteBatch({"faxsend 555-1212 WORK\\1.txt", "If errorlevel 1 del WORK\\1.txt", "", "faxfail 555-3434 x.txt", ""});
  const testing::ProgramRun run = RunBatch();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "1.txt         555-1212              sent\n"
            "x.txt         555-3434              not sent (exit 0); given up after 1 try\n"
            "2 jobs: 1 sent, 1 not sent, 0 failed\n");
  const testing::Lines log = testing::RunLogLines();
  // The log has a heading line that standard output lacks; the job lines and the total are the
  // same in both.
  EXPECT_EQ(log, (testing::Lines{"tarvelin-batch: running the fax jobs of Rared.bat",
                                 "1.txt         555-1212              sent",
                                 "x.txt         555-3434              not sent (exit 0); given up after 1 try",
                                 "2 jobs: 1 sent, 1 not sent, 0 failed"}));
  EXPECT_EQ(FilesIn("fax"), (std::vector<std::string>{"rared.lck", "rared.que"}));
  EXPECT_EQ(FilesIn("work"), std::vector<std::string>{});

  // The job given up must not come back from the queue: the second run finds nothing to do and the
  // count of calls stays at 2.
  const testing::ProgramRun again = RunBatch();
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(again.out, "No jobs waiting in Rared.bat\n");
  EXPECT_EQ(Calls().size(), 2u);
}

TEST_F(BatchRunTest, UnfinishedRunIsFinishedFirstAfterItsLastRecordedCommand) {
  // The batch lies under the name a runner gives it once it has taken it, which is how the next
  // run knows that work was left over.
  WriteBatch({"faxsend 1 one", "", "faxsend 2 two", "", "faxsend 3 three", ""}, "fax/rared.run");
  // The runner that stopped had run lines 1 and 3 and reported the first job.
  WriteText("fax/rared.prg", "C 1 1 .\r\nR 1 .\r\nC 3 1 .\r\nR 3");
  WriteBatch({"faxsend 4 four"});
  const testing::ProgramRun run = RunBatch();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The left-over batch comes before the new one. faxsend 2 is absent because the journal shows it
  // has run; a second call would send that fax twice.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"faxsend [3] [three]", "faxsend [4] [four]"}));
  // The total covers the jobs reported in this run, 3 with the new batch's, and not the first job,
  // which the stopped runner had reported.
  EXPECT_EQ(run.out,
            "two           2                     sent\n"
            "three         3                     sent\n"
            "four          4                     sent\n"
            "3 jobs: 3 sent, 0 not sent, 0 failed\n");
  EXPECT_EQ(FilesIn("fax"), (std::vector<std::string>{"rared.lck", "rared.que"}));
}

TEST_F(BatchRunTest, StaleJournalWithoutItsBatchIsNotAppliedToTheNext) {
  WriteText("fax/rared.prg", "C 1 1 .\r\nR 1 .\r\n");
  WriteBatch({"faxsend 1 one"});
  EXPECT_EQ(RunBatch().exitCode, 0);
  EXPECT_EQ(Calls(), std::vector<std::string>{"faxsend [1] [one]"});
}

TEST_F(BatchRunTest, SecondRunnerSaysSoAndExits3) {
  WriteBatch({"faxsend 1 one"});
  // The file must exist before it can be locked, so it is made here and not left to the runner.
  WriteText("fax/rared.lck", "");
  // A lock of this kind belongs to the open file and not to the process, and F_OFD_SETLK does not
  // wait: it fails at once if the range is taken, hence the assertion that follows.
  testing::LockHolder other("fax/rared.lck", 0, 1, F_OFD_SETLK);
  ASSERT_TRUE(other.Locked());
  const testing::ProgramRun run = RunBatch();
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.out.find("another tarvelin-batch is running"), std::string::npos) << run.out;
  // The second runner leaves the batch untouched for the one that holds the lock or for a later
  // run.
  EXPECT_TRUE(std::filesystem::exists("fax/Rared.bat"));
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(BatchRunTest, BatchIsNotTakenWhileTarvelinsAppendIsUnfinished) {
  WriteBatch({"faxsend 1 one"});
  WriteText("work/rared.tmp", "Joe,555-1212,1.txt\r\n");
  // While the append is open the batch may end in the middle of a job. The runner therefore leaves
  // it in place and says what to do first, yet exits with 0, as nothing has failed.
  WriteText("work/rared.jnl", "A 0\r\nJ 1 2 3 .\r\n");  // announced, never confirmed
  const testing::ProgramRun run = RunBatch();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("tarvelin's last run did not finish adding jobs to Rared.bat; run tarvelin first"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(std::filesystem::exists("fax/Rared.bat"));
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

// Every entry of the three directories and the current one, with size and
// modification time.
std::vector<std::string> TreeListing() {
  std::vector<std::string> listing;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    std::string line = entry.path().string();
    // Directories are listed by path alone, so their modification times are not compared.
    if (entry.is_regular_file())
      line += " " + std::to_string(entry.file_size()) + " " +
              std::to_string(entry.last_write_time().time_since_epoch().count());
    listing.push_back(line);
  }
  // The order of a directory iterator is unspecified, so two listings can be compared only once
  // sorted.
  std::sort(listing.begin(), listing.end());
  return listing;
}

TEST_F(BatchRunTest, DryRunShowsWhatWouldRunAndChangesNothing) {
  WriteText("work/1.txt", "x");
  // A log that is already there shows an added line by its size as well as by its time.
  WriteText("tarvelin.log", "old log\r\n");
  WriteBatch({"TXT2FAX.EXE 1.TXT 1.TIF", "faxsend 555-1212 1.TIF", "If errorlevel 1 del WORK\\1.txt", "nosuch x",
              "record a | b"});
  // Taken after the test has written its own files, so any difference comes from the run. The
  // listing covers the fax directory too: a dry run may leave no lock, queue or journal behind.
  const std::vector<std::string> before = TreeListing();
  const testing::ProgramRun run = RunBatch({"--dry-run"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(TreeListing(), before);
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  const std::string work = std::filesystem::canonical("work").string();
  EXPECT_NE(run.out.find("Working directory: " + work), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("line 1: Bad command or file name: TXT2FAX.EXE"), std::string::npos) << run.out;
  // The command is shown with the path it was found at, but 1.TIF stays as written because no such
  // file exists yet.
  EXPECT_NE(run.out.find("line 2: run " + (Dir() / "bin/faxsend").string() + " 555-1212 1.TIF"), std::string::npos)
      << run.out;
  // No level is known in a dry run, so the condition is shown and not decided, and the path is
  // already the one that DEL would use.
  EXPECT_NE(run.out.find("line 3: if errorlevel >= 1: delete " + work + "/1.txt"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("line 5: not run (a pipe): record a | b"), std::string::npos) << run.out;
}

TEST_F(BatchRunTest, CommandLineAndConfigurationErrors) {
  // Exit code 2 stands for a wrong command line, whether the option is unknown or an argument is
  // left over; a missing configuration gives 1.
  EXPECT_EQ(RunBatch({"--bogus"}).exitCode, 2);
  EXPECT_EQ(RunBatch({"--dry-run", "x"}).exitCode, 2);
  const testing::ProgramRun help = RunBatch({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Usage: tarvelin-batch"), std::string::npos);
  // Searching backwards from position 0 can match only at the very start, so this checks a prefix
  // and leaves the version itself open.
  EXPECT_EQ(RunBatch({"--version"}).out.rfind("tarvelin-batch ", 0), 0u);
  // Removed only now, since the runs before it start with the configuration in place. Without one
  // the run fails and leaves no log.
  std::filesystem::remove("Tarvelin.cfg");
  const testing::ProgramRun noConfig = RunBatch();
  EXPECT_EQ(noConfig.exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists("tarvelin.log"));
}

}  // namespace
}  // namespace tv::batch

namespace tv::batch {
namespace {

TEST_F(BatchRunTest, FaxDirectoryWithoutItsSeparatorIsJoinedAsTarvelinJoinsIt) {
  testing::FaxRunSettings settings;
  settings.msgBaseId = "H001BASE";
  // No separator at the end: simply put in front of a file name this would give faxRared.bat
  // beside the directory. The call and the files found in fax show that the runner supplies the
  // separator.
  settings.faxDir = "fax";
  settings.sendCommand = "faxsend ^P ^F";
  testing::WriteConfig(settings);
  WriteBatch({"faxsend 1 one"});
  const testing::ProgramRun run = RunBatch();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Calls(), std::vector<std::string>{"faxsend [1] [one]"});
  EXPECT_EQ(testing::FilesIn("fax"), (std::vector<std::string>{"rared.lck", "rared.que"}));
}

TEST_F(BatchRunTest, MissingWorkDirectoryIsAPathError) {
  // This removes a directory only while it is empty, so no file may be written to work before it.
  std::filesystem::remove("work");
  WriteBatch({"faxsend 1 one"});
  // A code of its own, apart from 1 for a missing configuration and 3 for a second runner; the run
  // stops before any line is started.
  EXPECT_EQ(RunBatch().exitCode, 103);
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tv::batch
