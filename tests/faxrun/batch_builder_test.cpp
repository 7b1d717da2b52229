#include "faxrun/batch_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "fax_run_fixture.h"
#include "faxrun/run_journal.h"
#include "platform/dos_file.h"

namespace tv::faxrun {
namespace {

using testing::FaxRunTest;
using testing::ReadText;
using testing::WriteText;
using Lines = std::vector<std::string>;

class BatchTest : public FaxRunTest {
 protected:
  void SetUp() override {
    FaxRunTest::SetUp();
    WriteText("secure.lst", "Trusted Caller\r\n");
    WriteText("numbers.bad", "555-9999\r\n");
  }
  static std::string Batch() { return ReadText("fax/rared.bat"); }
};

TEST_F(BatchTest, JobWithoutConversionSendsFromTheWorkDirectory) {
  AppendBatchJob(cfg, "19.txt", "555-1212");
  EXPECT_EQ(Batch(), "FAXSEND 555-1212 WORK\\19.txt /Q\r\nIf errorlevel 1 del WORK\\19.txt\r\n\r\n");
}

TEST_F(BatchTest, EmptyErrorLevelGivesNoDeleteLines) {
  cfg.SentErrorLevel = "";
  AppendBatchJob(cfg, "19.txt", "555-1212");
  cfg.ConvertCommand = "CONVERT ^F ^O";
  cfg.ConvertedExt = "FAX";
  AppendBatchJob(cfg, "20.txt", "555-1313");
  EXPECT_EQ(Batch(), "FAXSEND 555-1212 WORK\\19.txt /Q\r\n\r\nCONVERT 20.txt 20.FAX\r\nFAXSEND 555-1313 20.FAX /Q\r\n\r\n");
}

TEST_F(BatchTest, JobWithConversionSendsTheConvertedFileAndDeletesBoth) {
  cfg.ConvertCommand = "CONVERT ^F /OUT=^O";
  cfg.ConvertedExt = "FAX";
  AppendBatchJob(cfg, "19.txt", "555-1212");
  EXPECT_EQ(Batch(),
            "CONVERT 19.txt /OUT=19.FAX\r\nFAXSEND 555-1212 19.FAX /Q\r\n"
            "If errorlevel 1 del WORK\\19.txt\r\nIf errorlevel 1 del WORK\\19.FAX\r\n\r\n");
}

TEST_F(BatchTest, ConversionWithoutExtensionKeepsTheExportedName) {
  cfg.ConvertCommand = "CONVERT ^F";
  cfg.ConvertedExt = "NONE";
  cfg.SentErrorLevel = "2";
  AppendBatchJob(cfg, "19.txt", "555-1212");
  EXPECT_EQ(Batch(),
            "CONVERT 19.txt\r\nFAXSEND 555-1212 19.txt /Q\r\n"
            "If errorlevel 2 del WORK\\19.txt\r\nIf errorlevel 2 del WORK\\19.txt\r\n\r\n");
}

TEST_F(BatchTest, SendTemplateIsTrimmedOnlyForJobsWithoutConversion) {
  cfg.SendCommand = "FAXSEND ^P ^F   ";
  cfg.SentErrorLevel = "";
  AppendBatchJob(cfg, "19.txt", "555-1212");
  cfg.ConvertCommand = "CONVERT ^F ^O";
  cfg.ConvertedExt = "FAX";
  AppendBatchJob(cfg, "20.txt", "555-1212");
  EXPECT_EQ(Batch(),
            "FAXSEND 555-1212 WORK\\19.txt \r\n\r\n"
            "CONVERT 20.txt 20.FAX\r\nFAXSEND 555-1212 20.FAX   \r\n\r\n");
}

TEST_F(BatchTest, ExistingBatchIsOnlyAppendedTo) {
  WriteText("fax/RARED.BAT", "@echo off\r\n");
  AppendBatchJob(cfg, "19.txt", "555-1212");
  EXPECT_EQ(ReadText("fax/RARED.BAT"), "@echo off\r\nFAXSEND 555-1212 WORK\\19.txt /Q\r\nIf errorlevel 1 del WORK\\19.txt\r\n\r\n");
  EXPECT_FALSE(std::filesystem::exists("fax/rared.bat"));
}

TEST_F(BatchTest, ControlZEndMarkOfADosEditorIsWrittenOver) {
  WriteText("fax/rared.bat", "@echo off\r\n\x1a");
  cfg.SentErrorLevel = "";
  AppendBatchJob(cfg, "19.txt", "555-1212");
  EXPECT_EQ(Batch(), "@echo off\r\nFAXSEND 555-1212 WORK\\19.txt /Q\r\n\r\n");
}

TEST_F(BatchTest, WorkListEntriesAreVettedInOrder) {
  const std::string workList =
      "Joe Caller,555-1212,1.txt\r\n"
      "Joe Caller,1-312-555-1212,2.txt\r\n"
      "Joe Caller,555-9999,3.txt\r\n"
      "Joe Caller,5551212,4.txt\r\n"
      "Trusted Caller,1-312-555-1212,5.txt\r\n";
  WriteText("work/rared.tmp", workList);
  for (const char* f : {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"}) WriteText(std::string("work/") + f, f);
  BuildBatch(cfg);

  EXPECT_EQ(Batch(),
            "FAXSEND 555-1212 WORK\\1.txt /Q\r\nIf errorlevel 1 del WORK\\1.txt\r\n\r\n"
            "FAXSEND 1-312-555-1212 WORK\\5.txt /Q\r\nIf errorlevel 1 del WORK\\5.txt\r\n\r\n");
  EXPECT_EQ(NewLogLines(), (Lines{"Joe Caller not authorized to send to 1-312-555-1212", "     2.txt moved to BAD\\",
                                  "Joe Caller attempted to send message to 555-9999", "     3.txt moved to BAD\\",
                                  "Joe Caller attempted to send message #4.txt", "       with bad format of 5551212",
                                  "     4.txt moved to BAD\\"}));
  for (const char* f : {"2.txt", "3.txt", "4.txt"}) {
    EXPECT_FALSE(std::filesystem::exists(std::string("work/") + f)) << f;
    EXPECT_EQ(ReadText(std::string("bad/") + f), f);
  }
  EXPECT_TRUE(std::filesystem::exists("work/1.txt"));
  EXPECT_TRUE(std::filesystem::exists("work/5.txt"));
  EXPECT_EQ(ScreenRow(10), CentredRow("Making RARED.BAT. . ."));
  // Every entry was handled, so the work list and its journal are retired.
  EXPECT_FALSE(std::filesystem::exists("work/rared.tmp"));
  EXPECT_FALSE(std::filesystem::exists("work/rared.jnl"));
}

TEST_F(BatchTest, InjectedCommandsNeverReachTheBatch) {
  WriteText("work/rared.tmp",
            "Joe,1-800-555-1212 & del *.*,6.txt\r\n"
            "Smith, Joe,555-1212,7.txt\r\n");
  WriteText("work/6.txt", "six");
  WriteText("work/7.txt", "seven");
  BuildBatch(cfg);
  // A sender name keeps its comma; the number cannot hold one.
  EXPECT_EQ(Batch(), "FAXSEND 555-1212 WORK\\7.txt /Q\r\nIf errorlevel 1 del WORK\\7.txt\r\n\r\n");
  EXPECT_EQ(NewLogLines(), (Lines{"Joe attempted to send message #6.txt", "       with bad format of 1-800-555-1212 & del *.*",
                                  "     6.txt moved to BAD\\"}));
  EXPECT_EQ(ReadText("bad/6.txt"), "six");
}

TEST_F(BatchTest, EmptyWorkListShowsProgressAndLeavesNoBatch) {
  WriteText("work/rared.tmp", "");
  BuildBatch(cfg);
  EXPECT_EQ(ScreenRow(10), CentredRow("Making RARED.BAT. . ."));
  EXPECT_FALSE(std::filesystem::exists("fax/rared.bat"));
  EXPECT_TRUE(NewLogLines().empty());
}

TEST_F(BatchTest, MissingWorkListMeansNoFaxes) {
  BuildBatch(cfg);
  EXPECT_EQ(ScreenRow(8), CentredRow("No files to Fax at this time"));
  EXPECT_EQ(ScreenRow(10), std::string(80, ' '));
  EXPECT_EQ(NewLogLines(), Lines{"No Faxes to send at this time"});
  EXPECT_FALSE(std::filesystem::exists("fax/rared.bat"));
}

TEST_F(BatchTest, JobsBeforeAFatalListErrorStayInTheBatch) {
  std::filesystem::remove("secure.lst");
  WriteText("work/rared.tmp", "Joe,555-1212,1.txt\r\nJoe,1-312-555-1212,2.txt\r\nJoe,555-1313,3.txt\r\n");
  for (const char* f : {"1.txt", "2.txt", "3.txt"}) WriteText(std::string("work/") + f, f);
  EXPECT_EQ(ExitCodeOf([&] { BuildBatch(cfg); }), 28);
  const std::string firstJob = "FAXSEND 555-1212 WORK\\1.txt /Q\r\nIf errorlevel 1 del WORK\\1.txt\r\n\r\n";
  EXPECT_EQ(Batch(), firstJob);
  EXPECT_EQ(NewLogLines(), (Lines{" Error 28 - Secure.lst not found      ", "2 requests left for the next run"}));

  // The next run takes up the entries that were left, and only those.
  WriteText("secure.lst", "Trusted Caller\r\n");
  BuildBatch(cfg);
  EXPECT_EQ(Batch(), firstJob + "FAXSEND 555-1313 WORK\\3.txt /Q\r\nIf errorlevel 1 del WORK\\3.txt\r\n\r\n");
  EXPECT_EQ(ReadText("bad/2.txt"), "2.txt");
  EXPECT_FALSE(std::filesystem::exists("work/rared.tmp"));
}

// A run that stopped inside the batch step: what its journal announced is
// settled from the batch file and the bad-message directory, never redone.
class BatchRecoveryTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    WriteText("work/rared.tmp", "Joe,555-1212,1.txt\r\nJoe,555-9999,2.txt\r\nJoe,555-1313,3.txt\r\n");
    for (const char* f : {"1.txt", "2.txt", "3.txt"}) WriteText(std::string("work/") + f, f);
  }
  static std::string Job(const char* file, const char* number) {
    return std::string("FAXSEND ") + number + " WORK\\" + file + " /Q\r\nIf errorlevel 1 del WORK\\" + file +
           "\r\n\r\n";
  }
  // Announces an append of entry 0 against the batch as it is now.
  void AnnounceFirstEntry() {
    WriteText("fax/rared.bat", "@echo off\r\n");
    platform::FileIdentity identity;
    ASSERT_EQ(platform::IdentityOf("fax/rared.bat", identity), platform::kOk);
    RunJournal(cfg.WorkDir).AnnounceAppend({0}, {identity, 11}, AppendedTextOf(Job("1.txt", "555-1212")));
  }
  void ExpectRetired() {
    EXPECT_FALSE(std::filesystem::exists("work/rared.tmp"));
    EXPECT_FALSE(std::filesystem::exists("work/rared.jnl"));
  }
};

TEST_F(BatchRecoveryTest, JobsThatReachedTheBatchBeforeTheStopAreNotAppendedAgain) {
  AnnounceFirstEntry();
  WriteText("fax/rared.bat", "@echo off\r\n" + Job("1.txt", "555-1212"));  // same file, grown
  EXPECT_TRUE(BatchAppendInterrupted(cfg));
  BuildBatch(cfg);
  EXPECT_EQ(Batch(), "@echo off\r\n" + Job("1.txt", "555-1212") + Job("3.txt", "555-1313"));
  EXPECT_EQ(ReadText("bad/2.txt"), "2.txt");
  ExpectRetired();
}

TEST_F(BatchRecoveryTest, JobsAnnouncedButNeverWrittenAreAppended) {
  AnnounceFirstEntry();
  EXPECT_TRUE(BatchAppendInterrupted(cfg));
  BuildBatch(cfg);
  EXPECT_EQ(Batch(), "@echo off\r\n" + Job("1.txt", "555-1212") + Job("3.txt", "555-1313"));
  ExpectRetired();
}

TEST_F(BatchRecoveryTest, AMoveToTheBadDirectoryIsFinishedUnderTheNameItWasGiven) {
  WriteText("bad/2.txt", "an older reject");
  WriteText("bad/3.txt", "half a cop");  // the interrupted copy
  RunJournal(cfg.WorkDir).AnnounceMoves({{1, "3.txt"}});
  BuildBatch(cfg);
  EXPECT_EQ(ReadText("bad/2.txt"), "an older reject");
  EXPECT_EQ(ReadText("bad/3.txt"), "2.txt");
  EXPECT_FALSE(std::filesystem::exists("work/2.txt"));
  EXPECT_EQ(Batch(), Job("1.txt", "555-1212") + Job("3.txt", "555-1313"));
  ExpectRetired();
}

TEST_F(BatchRecoveryTest, HandledEntriesAndEntriesWithoutAFileAreSkipped) {
  std::filesystem::remove("work/3.txt");  // taken back by the export
  RunJournal journal(cfg.WorkDir);
  journal.AnnounceAppend({0}, {{1, 2}, 0}, AppendedTextOf(Job("1.txt", "555-1212")));
  journal.ConfirmAppend();
  BuildBatch(cfg);
  EXPECT_FALSE(std::filesystem::exists("fax/rared.bat"));
  EXPECT_EQ(ReadText("bad/2.txt"), "2.txt");
  ExpectRetired();
}

TEST_F(BatchRecoveryTest, ARecordCutShortByAPowerFailureCountsForNothing) {
  WriteText("work/rared.jnl", "A 0\r\nJ 1 2 11\r\nR 1 2.t");
  const JournalState state = RunJournal(cfg.WorkDir).Load();
  EXPECT_FALSE(state.openAppendBatch.has_value());
  EXPECT_TRUE(state.openMoves.empty());
  BuildBatch(cfg);
  EXPECT_EQ(Batch(), Job("1.txt", "555-1212") + Job("3.txt", "555-1313"));
}

TEST_F(BatchTest, ALongListIsBatchedInGroupsWithEveryJobOnce) {
  std::string list;
  for (int k = 1; k <= 1100; ++k) {
    const std::string name = std::to_string(k) + ".txt";
    list += (k % 100 == 0 ? "Joe,555-9999," : "Joe,555-1212,") + name + "\r\n";
    WriteText("work/" + name, name);
  }
  WriteText("work/rared.tmp", list);
  BuildBatch(cfg);
  const std::string batch = Batch();
  std::size_t jobs = 0;
  for (std::size_t at = batch.find("FAXSEND "); at != std::string::npos; at = batch.find("FAXSEND ", at + 1)) ++jobs;
  EXPECT_EQ(jobs, 1089u);
  EXPECT_NE(batch.find("WORK\\1099.txt /Q\r\n"), std::string::npos);
  EXPECT_EQ(ReadText("bad/1100.txt"), "1100.txt");
  EXPECT_FALSE(std::filesystem::exists("work/rared.tmp"));
}

TEST_F(BatchTest, AnEntryThatNamesNoPlainFileIsNeverTaken) {
  WriteText("work/rared.tmp", "Joe,555-1212,*.txt\r\nJoe,abc,..\\secure.lst\r\nJoe,555-1313,1.txt\r\n");
  WriteText("work/1.txt", "one");
  BuildBatch(cfg);
  EXPECT_EQ(Batch(), "FAXSEND 555-1313 WORK\\1.txt /Q\r\nIf errorlevel 1 del WORK\\1.txt\r\n\r\n");
  EXPECT_TRUE(NewLogLines().empty());
  EXPECT_TRUE(std::filesystem::exists("secure.lst"));
}

TEST_F(BatchTest, ALineCutShortInTheBatchDoesNotSwallowTheNextJob) {
  WriteText("fax/rared.bat", "FAXSEND 555-1212 WORK\\9.t");
  AppendBatchJob(cfg, "19.txt", "555-1212");
  EXPECT_EQ(Batch(), "FAXSEND 555-1212 WORK\\9.t\r\nFAXSEND 555-1212 WORK\\19.txt /Q\r\n"
                     "If errorlevel 1 del WORK\\19.txt\r\n\r\n");
}

}  // namespace
}  // namespace tv::faxrun
