/*
 * Checks how the directories of a fax run are settled before it starts. CompleteDirectories adds
 * missing separators to the values in cfg, and SettleWorkDir decides whether the run works in the
 * directory cfg names or in an older one that still holds a list. The older one is known from the
 * record in tarvelin.wrk. SettleWorkDir may overwrite cfg.WorkDir, so a test that plays a second
 * run sets it again first.
 */
#include "spool/run_setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "faxrun/fax_run_fixture.h"
#include "spool/run_journal.h"

namespace tv::spool {
namespace {

using RunSetupTest = faxrun::testing::FaxRunTest;

TEST_F(RunSetupTest, ADirectoryValueWithoutItsSeparatorGetsOneWhenItNamesADirectory) {
  std::filesystem::create_directories("spool/fax");
  cfg.FaxDir = "spool/fax";
  // The added separator is of the kind the value already uses: a slash for spool/fax, a backslash
  // here. A value that ends in one stays as it is.
  cfg.WorkDir = ".\\WORK";
  cfg.BadMsgDir = "BAD\\";
  CompleteDirectories(cfg);
  EXPECT_EQ(cfg.FaxDir, "spool/fax/");
  EXPECT_EQ(cfg.WorkDir, ".\\WORK\\");
  EXPECT_EQ(cfg.BadMsgDir, "BAD\\");
  EXPECT_TRUE(NewLogLines().empty());
}

TEST_F(RunSetupTest, AValueThatNamesNoDirectoryIsKeptAndWarnedAbout) {
  cfg.WorkDir = "work/out";
  // An empty value is left empty without a warning; the single log line expected below is about
  // the work directory alone.
  cfg.FaxDir = "";
  CompleteDirectories(cfg);
  EXPECT_EQ(cfg.WorkDir, "work/out");
  EXPECT_EQ(cfg.FaxDir, "");
  EXPECT_EQ(NewLogLines(), std::vector<std::string>{"Warning: the work directory \"work/out\" ends in neither \\ nor /; "
                                                    "file names are joined to it as they stand"});
}

// Line 7 changed while a work list waited in the old work directory.
class WorkDirRecordTest : public RunSetupTest {
 protected:
  // The order matters: the first call must see the old directory to record it, and only then does
  // cfg name the new one, as after an edit of the configuration.
  void SetUp() override {
    RunSetupTest::SetUp();
    std::filesystem::create_directory("work2");
    SettleWorkDir(cfg);  // a run in WORK\ records it
    cfg.WorkDir = "work2/";
  }
};

TEST_F(WorkDirRecordTest, AnUnfinishedListIsFinishedWhereItLivesThenLine7Counts) {
  tv::testing::WriteText("work/rared.tmp", "Joe,555-1212,1.txt\r\n");
  SettleWorkDir(cfg);
  EXPECT_EQ(cfg.WorkDir, "WORK\\");
  EXPECT_EQ(NewLogLines(), std::vector<std::string>{"The work list left in \"WORK\\\" by an earlier run is finished "
                                                    "there first; line 7 names \"work2/\""});
  // The new directory is not recorded yet; the record moves on only when a run really works there,
  // which the second half shows.
  EXPECT_EQ(RecordedWorkDirs(), std::vector<std::string>{"WORK\\"});

  std::filesystem::remove("work/rared.tmp");  // the run finished it
  cfg.WorkDir = "work2/";
  SettleWorkDir(cfg);
  EXPECT_EQ(cfg.WorkDir, "work2/");
  EXPECT_EQ(RecordedWorkDirs(), std::vector<std::string>{"work2/"});
}

TEST_F(WorkDirRecordTest, AnAppendLeftOpenInTheOldDirectoryKeepsTheRunnerAway) {
  // No ConfirmAppend follows, so the journal in the old directory keeps an open append. cfg
  // already names work2/, so it is found only by way of the recorded directory.
  RunJournal("WORK\\").AnnounceAppend({0}, {{1, 2}, 0}, AppendedTextOf("FAXSEND\r\n\r\n"));
  tv::testing::WriteText("work/rared.tmp", "Joe,555-1212,1.txt\r\n");
  EXPECT_TRUE(BatchAppendInterrupted(cfg));
}

TEST_F(WorkDirRecordTest, AnOldDirectoryThatCannotBeReachedIsLoggedAtEveryRun) {
  tv::testing::WriteText("tarvelin.wrk", "gone/\r\n");
  for (int run = 0; run < 2; ++run) {
    cfg.WorkDir = "work2/";
    SettleWorkDir(cfg);
    EXPECT_EQ(cfg.WorkDir, "work2/");
  }
  const std::string warning = "Warning: the work directory \"gone/\" of an earlier run cannot be reached; a work list "
                              "may be waiting there (Tarvelin.wrk)";
  EXPECT_EQ(NewLogLines(), (std::vector<std::string>{warning, warning}));
  // The unreachable directory stays in the record behind the current one. Were it dropped, the
  // second run would have nothing to warn about.
  EXPECT_EQ(RecordedWorkDirs(), (std::vector<std::string>{"work2/", "gone/"}));
}

TEST_F(WorkDirRecordTest, ARecordReplacedHalfWayIsReadFromTheNewCopy) {
  tv::testing::WriteText("work/rared.tmp", "Joe,555-1212,1.txt\r\n");
  // Only the new copy exists now. If it were not read, the old directory would be forgotten and
  // cfg.WorkDir would stay work2/ while a list waits in work.
  std::filesystem::rename("tarvelin.wrk", "tarvelin.wrn");  // stopped between erase and rename
  SettleWorkDir(cfg);
  EXPECT_EQ(cfg.WorkDir, "WORK\\");
}

}  // namespace
}  // namespace tv::spool
