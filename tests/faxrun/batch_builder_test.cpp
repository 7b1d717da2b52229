/*
 * Checks how a work list of fax requests becomes DOS batch lines, and how a stopped run is picked
 * up again. Most tests lay out files under work, fax and bad, run BuildBatch, then compare
 * fax/rared.bat, the log lines, the moved files and the screen rows; a few call AppendBatchJob
 * directly to pin down the text of one job. Entries go through vetting to either the batch or the
 * bad directory, and a finished run removes work/rared.tmp and its journal. The recovery fixtures
 * build on BatchTest: they write an announcement through RunJournal, leave the batch in some
 * state, and only then start BuildBatch. The announcement must come first, because it records the
 * identity and size the batch had before the append.
 */
#include "faxrun/batch_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "fax_run_fixture.h"
#include "spool/run_journal.h"
#include "spool/work_list.h"
#include "platform/dos_file.h"
#include "support/heap_peak.h"

namespace tv::faxrun {

using namespace spool;
namespace {

using testing::FaxRunTest;
using testing::ReadText;
using testing::WriteText;
using Lines = std::vector<std::string>;

// Sets the two lists that vetting consults, so every test below shares the same verdicts: 555-9999
// is barred, and of the senders only Trusted Caller may use a number such as 1-312-555-1212.
class BatchTest : public FaxRunTest {
 protected:
  void SetUp() override {
    FaxRunTest::SetUp();
    WriteText("secure.lst", "Trusted Caller\r\n");
    WriteText("numbers.bad", "555-9999\r\n");
  }
  static std::string Batch() { return ReadText("fax/rared.bat"); }
};

// One job, or two in one batch, under a send template, an error level and
// a conversion of each job's own.
struct BatchJob {
  const char* file;
  const char* number;
  const char* convert = "NONE";
  // Replaces the extension for ^O and for the file that is sent: 20.txt with FAX gives 20.FAX.
  // With NONE the exported name stays.
  const char* convertedExt = "NONE";
};
struct JobLinesCase {
  const char* name;
  // ^P is replaced by the number and ^F by the file; in a conversion command ^F is the exported
  // file and ^O the converted one.
  const char* sendCommand;
  const char* errorLevel;
  std::vector<BatchJob> jobs;
  // The whole expected batch, with the lines of all jobs in order, so a stray blank or a missing
  // line end fails the case too.
  std::string batch;
};
// GoogleTest finds this by argument lookup and prints the case name in failures; without it the
// struct would be dumped as raw bytes.
void PrintTo(const JobLinesCase& c, std::ostream* os) { *os << c.name; }

class JobLinesTest : public BatchTest, public ::testing::WithParamInterface<JobLinesCase> {};

TEST_P(JobLinesTest, WritesTheJobsLines) {
  const JobLinesCase& c = GetParam();
  cfg.SendCommand = c.sendCommand;
  cfg.SentErrorLevel = c.errorLevel;
  for (const BatchJob& job : c.jobs) {
    // The conversion is read from cfg at each append, so it has to be set before every call; that
    // lets one batch mix converted and plain jobs.
    cfg.ConvertCommand = job.convert;
    cfg.ConvertedExt = job.convertedExt;
    AppendBatchJob(cfg, job.file, job.number);
  }
  EXPECT_EQ(Batch(), c.batch);
}

// A converted job is sent by its bare name, yet its delete lines carry WORK\. With no new
// extension, source and result share a name, so the same delete line appears twice. In the
// trimming case the template ends in three blanks: the plain job keeps one of them after
// WORK\19.txt, the converted job keeps all three after 20.FAX.
INSTANTIATE_TEST_SUITE_P(
    Cases, JobLinesTest,
    ::testing::Values(
        JobLinesCase{"JobWithoutConversionSendsFromTheWorkDirectory", "FAXSEND ^P ^F /Q", "1",
                     {{"19.txt", "555-1212"}},
                     "FAXSEND 555-1212 WORK\\19.txt /Q\r\nIf errorlevel 1 del WORK\\19.txt\r\n\r\n"},
        JobLinesCase{"EmptyErrorLevelGivesNoDeleteLines", "FAXSEND ^P ^F /Q", "",
                     {{"19.txt", "555-1212"}, {"20.txt", "555-1313", "CONVERT ^F ^O", "FAX"}},
                     "FAXSEND 555-1212 WORK\\19.txt /Q\r\n\r\nCONVERT 20.txt 20.FAX\r\nFAXSEND 555-1313 20.FAX /Q\r\n\r\n"},
        JobLinesCase{"JobWithConversionSendsTheConvertedFileAndDeletesBoth", "FAXSEND ^P ^F /Q", "1",
                     {{"19.txt", "555-1212", "CONVERT ^F /OUT=^O", "FAX"}},
                     "CONVERT 19.txt /OUT=19.FAX\r\nFAXSEND 555-1212 19.FAX /Q\r\n"
                     "If errorlevel 1 del WORK\\19.txt\r\nIf errorlevel 1 del WORK\\19.FAX\r\n\r\n"},
        JobLinesCase{"ConversionWithoutExtensionKeepsTheExportedName", "FAXSEND ^P ^F /Q", "2",
                     {{"19.txt", "555-1212", "CONVERT ^F", "NONE"}},
                     "CONVERT 19.txt\r\nFAXSEND 555-1212 19.txt /Q\r\n"
                     "If errorlevel 2 del WORK\\19.txt\r\nIf errorlevel 2 del WORK\\19.txt\r\n\r\n"},
        JobLinesCase{"SendTemplateIsTrimmedOnlyForJobsWithoutConversion", "FAXSEND ^P ^F   ", "",
                     {{"19.txt", "555-1212"}, {"20.txt", "555-1212", "CONVERT ^F ^O", "FAX"}},
                     "FAXSEND 555-1212 WORK\\19.txt \r\n\r\n"
                     "CONVERT 20.txt 20.FAX\r\nFAXSEND 555-1212 20.FAX   \r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The existing batch is found although its name is in capitals. Creating a second file in small
// letters would split the jobs over two batches.
TEST_F(BatchTest, ExistingBatchIsOnlyAppendedTo) {
  WriteText("fax/RARED.BAT", "@echo off\r\n");
  AppendBatchJob(cfg, "19.txt", "555-1212");
  EXPECT_EQ(ReadText("fax/RARED.BAT"), "@echo off\r\nFAXSEND 555-1212 WORK\\19.txt /Q\r\nIf errorlevel 1 del WORK\\19.txt\r\n\r\n");
  EXPECT_FALSE(std::filesystem::exists("fax/rared.bat"));
}

// DOS takes byte 1A as the end of a text file, so jobs added behind it would not be read. The
// append therefore starts at that byte's place, directly after the first line.
TEST_F(BatchTest, ControlZEndMarkOfADosEditorIsWrittenOver) {
  WriteText("fax/rared.bat", "@echo off\r\n\x1a");
  cfg.SentErrorLevel = "";
  AppendBatchJob(cfg, "19.txt", "555-1212");
  EXPECT_EQ(Batch(), "@echo off\r\nFAXSEND 555-1212 WORK\\19.txt /Q\r\n\r\n");
}

TEST_F(BatchTest, WorkListEntriesAreVettedInOrder) {
  // One entry per verdict: 1 is a plain local number, 2 needs a sender listed in secure.lst, 3 is
  // in numbers.bad, 4 lacks the hyphen, and 5 repeats the number of 2 for a sender who is listed.
  const std::string workList =
      "Joe Caller,555-1212,1.txt\r\n"
      "Joe Caller,1-312-555-1212,2.txt\r\n"
      "Joe Caller,555-9999,3.txt\r\n"
      "Joe Caller,5551212,4.txt\r\n"
      "Trusted Caller,1-312-555-1212,5.txt\r\n";
  WriteText("work/rared.tmp", workList);
  // Each file holds its own name, so reading it back from bad proves that the right file was
  // moved.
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
  // Accepted files must stay in work: the batch sends them from there and deletes them itself once
  // the send reports the set error level.
  EXPECT_TRUE(std::filesystem::exists("work/1.txt"));
  EXPECT_TRUE(std::filesystem::exists("work/5.txt"));
  EXPECT_EQ(ScreenRow(10), CentredRow("Making RARED.BAT. . ."));
  // Every entry was handled, so the work list and its journal are retired.
  EXPECT_FALSE(std::filesystem::exists("work/rared.tmp"));
  EXPECT_FALSE(std::filesystem::exists("work/rared.jnl"));
}

TEST_F(BatchTest, InjectedCommandsNeverReachTheBatch) {
  // The number goes into a command line, so text such as "& del *.*" behind a valid number has to
  // fail the whole number, not be cut off. The second line has three commas; the last two separate
  // the fields, which leaves "Smith, Joe" as the sender.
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

// An empty list still counts as a list: the progress row appears and nothing is logged, unlike the
// case of a missing list. The batch file is not created until there is a job to write.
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
  // A row of 80 blanks shows that the step gave up before drawing its progress message.
  EXPECT_EQ(ScreenRow(10), std::string(80, ' '));
  EXPECT_EQ(NewLogLines(), Lines{"No Faxes to send at this time"});
  EXPECT_FALSE(std::filesystem::exists("fax/rared.bat"));
}

TEST_F(BatchTest, JobsBeforeAFatalListErrorStayInTheBatch) {
  // The list is needed only for a number like that of entry 2. Entry 1 passes without it, and the
  // error comes up in the middle of the run.
  std::filesystem::remove("secure.lst");
  WriteText("work/rared.tmp", "Joe,555-1212,1.txt\r\nJoe,1-312-555-1212,2.txt\r\nJoe,555-1313,3.txt\r\n");
  for (const char* f : {"1.txt", "2.txt", "3.txt"}) WriteText(std::string("work/") + f, f);
  EXPECT_EQ(ExitCodeOf([&] { BuildBatch(cfg); }), 28);
  const std::string firstJob = "FAXSEND 555-1212 WORK\\1.txt /Q\r\nIf errorlevel 1 del WORK\\1.txt\r\n\r\n";
  EXPECT_EQ(Batch(), firstJob);
  // The count covers the entry that hit the error and the one after it, 2.txt and 3.txt.
  EXPECT_EQ(NewLogLines(), (Lines{" Error 28 - Secure.lst not found      ", "2 requests left for the next run"}));

  // The next run takes up the entries that were left, and only those.
  WriteText("secure.lst", "Trusted Caller\r\n");
  BuildBatch(cfg);
  // The job of 1.txt appears once although its line is still in the work list, because the first
  // run recorded it as handled. Joe is not in the restored secure.lst, so entry 2 is now rejected
  // instead of stopping the run.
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
    // The journal counts entries from 0: entry 0 and entry 2 are accepted, entry 1 has the barred
    // number. The recovery tests rely on these positions.
    WriteText("work/rared.tmp", "Joe,555-1212,1.txt\r\nJoe,555-9999,2.txt\r\nJoe,555-1313,3.txt\r\n");
    for (const char* f : {"1.txt", "2.txt", "3.txt"}) WriteText(std::string("work/") + f, f);
  }
  // Gives the exact text the batch step writes under the fixture's send command and error level 1.
  // It serves both as expected batch content and as the announced text, so it must match the
  // builder byte for byte.
  static std::string Job(const char* file, const char* number) {
    return std::string("FAXSEND ") + number + " WORK\\" + file + " /Q\r\nIf errorlevel 1 del WORK\\" + file +
           "\r\n\r\n";
  }
  // Announces an append of entry 0 against the batch as it is now.
  void AnnounceFirstEntry() {
    // The batch has to exist before its identity can be taken. Its 11 bytes, nine characters and a
    // line end, are the offset announced below. The job text itself is not written here, which
    // leaves the state of a stop right after the announcement.
    WriteText("fax/rared.bat", "@echo off\r\n");
    platform::FileIdentity identity;
    ASSERT_EQ(platform::IdentityOf("fax/rared.bat", identity), platform::kOk);
    RunJournal(cfg.WorkDir).AnnounceAppend({0}, {identity, 11}, AppendedTextOf(Job("1.txt", "555-1212")));
  }
  // Both files go only when each entry is settled, so this also shows that nothing was left for
  // another run.
  void ExpectRetired() {
    EXPECT_FALSE(std::filesystem::exists("work/rared.tmp"));
    EXPECT_FALSE(std::filesystem::exists("work/rared.jnl"));
  }
};

TEST_F(BatchRecoveryTest, JobsThatReachedTheBatchBeforeTheStopAreNotAppendedAgain) {
  AnnounceFirstEntry();
  WriteText("fax/rared.bat", "@echo off\r\n" + Job("1.txt", "555-1212"));  // same file, grown
  // True because the append was announced and not confirmed, even though its text is fully in the
  // batch.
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

// A journal written before J held the text's length and checksum.
TEST_F(BatchRecoveryTest, AnOlderRunsAppendIsJudgedByTheBatchsSize) {
  // The batch now has 77 bytes, 11 from before and 66 for the job. The record below holds only the
  // old size of 11, so growth past it is the sole sign that the job arrived.
  WriteText("fax/rared.bat", "@echo off\r\n" + Job("1.txt", "555-1212"));
  platform::FileIdentity identity;
  ASSERT_EQ(platform::IdentityOf("fax/rared.bat", identity), platform::kOk);
  WriteText("work/rared.jnl", "A 0\r\nJ " + std::to_string(identity.device) + " " + std::to_string(identity.inode) +
                                  " 11 .\r\n");
  EXPECT_TRUE(BatchAppendInterrupted(cfg));
  BuildBatch(cfg);
  EXPECT_EQ(Batch(), "@echo off\r\n" + Job("1.txt", "555-1212") + Job("3.txt", "555-1313"));
  ExpectRetired();
}

TEST_F(BatchRecoveryTest, AMoveToTheBadDirectoryIsFinishedUnderTheNameItWasGiven) {
  WriteText("bad/2.txt", "an older reject");
  WriteText("bad/3.txt", "half a cop");  // the interrupted copy
  // Entry 1 is the file 2.txt, and it was to be stored as 3.txt because bad/2.txt was already
  // taken. Recovery must keep to that name: choosing a new one would leave the half copy behind as
  // a separate reject.
  RunJournal(cfg.WorkDir).AnnounceMoves({{1, "3.txt"}});
  BuildBatch(cfg);
  EXPECT_EQ(ReadText("bad/2.txt"), "an older reject");
  // The content "2.txt" shows that the copy was made again from the work file, over the partial
  // one. The unrelated work/3.txt is still batched as its own entry.
  EXPECT_EQ(ReadText("bad/3.txt"), "2.txt");
  EXPECT_FALSE(std::filesystem::exists("work/2.txt"));
  EXPECT_EQ(Batch(), Job("1.txt", "555-1212") + Job("3.txt", "555-1313"));
  ExpectRetired();
}

TEST_F(BatchRecoveryTest, HandledEntriesAndEntriesWithoutAFileAreSkipped) {
  std::filesystem::remove("work/3.txt");  // taken back by the export
  RunJournal journal(cfg.WorkDir);
  // Device 1, inode 2 and size 0 match no real batch. That does no harm, since a confirmed append
  // is not compared with the batch any more.
  journal.AnnounceAppend({0}, {{1, 2}, 0}, AppendedTextOf(Job("1.txt", "555-1212")));
  journal.ConfirmAppend();
  BuildBatch(cfg);
  EXPECT_FALSE(std::filesystem::exists("fax/rared.bat"));
  EXPECT_EQ(ReadText("bad/2.txt"), "2.txt");
  ExpectRetired();
}

TEST_F(BatchRecoveryTest, ARecordCutShortByAPowerFailureCountsForNothing) {
  // The J line lacks the closing dot that the older run's record above ends with, and the R line
  // breaks off inside the file name. The A line alone does not mark entry 0 as handled, so 1.txt
  // is still batched below.
  WriteText("work/rared.jnl", "A 0\r\nJ 1 2 11\r\nR 1 2.t");
  const JournalState state = RunJournal(cfg.WorkDir).Load();
  EXPECT_FALSE(state.openAppendBatch.has_value());
  EXPECT_TRUE(state.openMoves.empty());
  BuildBatch(cfg);
  EXPECT_EQ(Batch(), Job("1.txt", "555-1212") + Job("3.txt", "555-1313"));
}

// An append of entries 0 and 2 announced against the batch "before", with
// the text the step would write; the batch is then left as the test says.
class AnnouncedAppendTest : public BatchRecoveryTest {
 protected:
  // Part of the logged reason; the two files are those of entries 0 and 2. It stops before the
  // offset, so it fits announcements at byte 0 and at byte 11 alike.
  static constexpr const char* kNeither = "announces the jobs of 2 requests (1.txt 3.txt) from byte";
  static std::string Jobs() { return Job("1.txt", "555-1212") + Job("3.txt", "555-1313"); }
  // The announced text: a line end first when `before` ends inside a line.
  static std::string Data(const std::string& before) {
    // After "@echo off" without a line end the text starts with one and has 134 bytes; after an
    // empty batch or a finished line it is the 132 bytes of the two jobs.
    return (before.empty() || before.back() == '\n' ? "" : "\r\n") + Jobs();
  }
  void Announce(const std::string& before, const std::string& data) {
    WriteText("fax/rared.bat", before);
    ASSERT_EQ(platform::IdentityOf("fax/rared.bat", identity_), platform::kOk);
    // The size of `before` is the byte where the announced text is to start; recovery compares the
    // batch from there on.
    RunJournal(cfg.WorkDir).AnnounceAppend({0, 2}, {identity_, static_cast<std::int64_t>(before.size())},
                                           AppendedTextOf(data));
  }
  // A copy of the batch with a new identity, as a restored backup has.
  static void Restore(const std::string& text) {
    // With both files alive at once they cannot share an inode. Removing the old one first could
    // let the file system give its inode to the new file, and the copy would pass for the
    // original.
    WriteText("fax/rared.new", text);  // made while the old file lives
    std::filesystem::remove("fax/rared.bat");
    std::filesystem::rename("fax/rared.new", "fax/rared.bat");
  }
  // A stop must change nothing that a later run or the operator needs: the batch, the list and the
  // journal stay as they were.
  void ExpectStoppedAndKept(const std::string& batch, const std::string& why) {
    EXPECT_EQ(ExitCodeOf([&] { BuildBatch(cfg); }), 33);
    EXPECT_EQ(Batch(), batch);
    EXPECT_TRUE(std::filesystem::exists("work/rared.tmp"));
    EXPECT_TRUE(std::filesystem::exists("work/rared.jnl"));
    // Entry 1 has no part in the disputed append, but its rejection waits too, since the check
    // comes before any entry is handled.
    EXPECT_FALSE(std::filesystem::exists("bad/2.txt"));
    const std::vector<std::string> log = NewLogLines();
    ASSERT_FALSE(log.empty());
    // The reason is the line before the last, so there must be two lines before it can be read by
    // index.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back(), "ERROR 33 - The run journal and Rared.bat disagree: nothing more is added to Rared.bat");
    EXPECT_NE(log[log.size() - 2].find(why), std::string::npos) << log[log.size() - 2];
    // The same reason is left in a hold file beside the list, as one line.
    EXPECT_EQ(ReadText("work/rared.hld"), log[log.size() - 2] + "\r\n");
    EXPECT_TRUE(BatchAppendInterrupted(cfg));  // the runner keeps away
  }
  // The batch's identity at the time of the announcement, kept so that a test can show a restored
  // copy differs from it.
  platform::FileIdentity identity_;
};

struct CutCase {
  const char* name;
  const char* before;
  std::size_t cut;  // bytes of the announced text that reached the batch
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class TornAppendTest : public AnnouncedAppendTest, public ::testing::WithParamInterface<CutCase> {};

// Whatever part of the text reached the disk, the batch ends up holding it
// whole, once.
TEST_P(TornAppendTest, TheMissingEndIsAppendedOnce) {
  const CutCase& c = GetParam();
  const std::string data = Data(c.before);
  // substr would quietly shorten a cut that is too large, and the case would then test the whole
  // text instead of a part.
  ASSERT_LE(c.cut, data.size());
  Announce(c.before, data);
  // Rewriting the file in place keeps its identity, so recovery sees the announced batch with the
  // first `cut` bytes of the text behind the old content.
  WriteText("fax/rared.bat", c.before + data.substr(0, c.cut));
  BuildBatch(cfg);
  EXPECT_EQ(Batch(), c.before + data);
  EXPECT_EQ(ReadText("bad/2.txt"), "2.txt");
  ExpectRetired();
}

// Each job has 66 bytes: a send line of 32, a delete line of 32 and an empty line of 2. So 31 ends
// between carriage return and line feed, 66 on the border of the jobs, 90 is 24 bytes into the
// second job, and 132 is everything. The last two cases cut the extra line end that follows "@echo
// off".
INSTANTIATE_TEST_SUITE_P(
    Cuts, TornAppendTest,
    ::testing::Values(CutCase{"Nothing", "@echo off\r\n", 0}, CutCase{"OneByte", "@echo off\r\n", 1},
                      CutCase{"InsideTheSendLine", "@echo off\r\n", 12},
                      CutCase{"BeforeTheLineFeed", "@echo off\r\n", 31},
                      CutCase{"AtTheEndOfTheFirstJob", "@echo off\r\n", 66},
                      CutCase{"InsideTheLastJob", "@echo off\r\n", 90},
                      CutCase{"OneByteShort", "@echo off\r\n", 131}, CutCase{"Whole", "@echo off\r\n", 132},
                      CutCase{"IntoAnEmptyBatch", "", 40}, CutCase{"InsideTheLeadingLineEnd", "@echo off", 1},
                      CutCase{"AfterTheLeadingLineEnd", "@echo off", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A backup copied back after the stop: the batch has a new identity, and
// its content decides.
TEST_F(AnnouncedAppendTest, ARestoredCopyIsJudgedByItsContent) {
  const std::string before = "@echo off\r\n";
  Announce(before, Data(before));
  Restore(before + Jobs());
  platform::FileIdentity restored;
  ASSERT_EQ(platform::IdentityOf("fax/rared.bat", restored), platform::kOk);
  // If the identities were equal, the test would pass without touching the comparison by content.
  ASSERT_FALSE(restored == identity_);
  BuildBatch(cfg);
  EXPECT_EQ(Batch(), before + Jobs());
  ExpectRetired();
}

TEST_F(AnnouncedAppendTest, ARestoredCopyCutShortIsCompleted) {
  const std::string before = "@echo off\r\n";
  Announce(before, Data(before));
  // 70 bytes are the first job and four bytes of the second, so 62 bytes must be added to the
  // copy.
  Restore(before + Jobs().substr(0, 70));
  BuildBatch(cfg);
  EXPECT_EQ(Batch(), before + Jobs());
  ExpectRetired();
}

// The runner took the batch away (it did not see the journal): the whole
// text in rared.run is done; a part of it may have been run, and nothing
// is guessed.
TEST_F(AnnouncedAppendTest, TheWholeTextInTheRunnersCopyCountsAsDone) {
  Announce("", Jobs());
  WriteText("fax/rared.bat", Jobs());
  std::filesystem::rename("fax/rared.bat", "fax/rared.run");
  BuildBatch(cfg);
  // Both accepted jobs are in the runner's copy and entry 1 is rejected, so there is nothing to
  // start a new batch with.
  EXPECT_FALSE(std::filesystem::exists("fax/rared.bat"));
  ExpectRetired();
}

TEST_F(AnnouncedAppendTest, APartOfTheTextInTheRunnersCopyStopsTheRun) {
  Announce("", Jobs());
  // 50 bytes hold the whole send line of the first job and a part of its delete line, so that fax
  // may already have gone out.
  WriteText("fax/rared.bat", Jobs().substr(0, 50));
  std::filesystem::rename("fax/rared.bat", "fax/rared.run");
  // An empty batch could pass for one the jobs had not reached yet, as the announced text starts
  // at byte 0. The part in rared.run has to count for more.
  WriteText("fax/rared.bat", "");
  ExpectStoppedAndKept("", kNeither);
  EXPECT_EQ(ReadText("fax/rared.run"), Jobs().substr(0, 50));
}

TEST_F(AnnouncedAppendTest, ABatchGoneAfterTheAnnouncementStopsTheRunWhileItsFilesAreThere) {
  // Once the batch is gone, nothing shows whether its jobs were run. Adding them again could send
  // them twice, and calling them done could lose them, so the run stops.
  Announce("@echo off\r\n", Data("@echo off\r\n"));
  std::filesystem::remove("fax/rared.bat");
  EXPECT_EQ(ExitCodeOf([&] { BuildBatch(cfg); }), 33);
  EXPECT_FALSE(std::filesystem::exists("fax/rared.bat"));
  EXPECT_TRUE(BatchAppendInterrupted(cfg));  // the runner keeps away

  // Sent and deleted by the batch (or by the operator): nothing is left to
  // send twice, and the rest of the list goes on.
  std::filesystem::remove("work/1.txt");
  std::filesystem::remove("work/3.txt");
  BuildBatch(cfg);
  EXPECT_FALSE(std::filesystem::exists("fax/rared.bat"));
  EXPECT_EQ(ReadText("bad/2.txt"), "2.txt");
  ExpectRetired();
}

// No stop leaves the batch so: other text where the jobs were to go, a
// batch shorter than before, a cut-short text after a changed send line.
TEST_F(AnnouncedAppendTest, ABatchThatHoldsOtherTextStopsTheRun) {
  const std::string before = "@echo off\r\n";
  Announce(before, Data(before));
  WriteText("fax/rared.bat", before + "FAXSEND 555-0000 WORK\\9.txt /Q\r\n\r\n");
  ExpectStoppedAndKept(before + "FAXSEND 555-0000 WORK\\9.txt /Q\r\n\r\n", kNeither);
  EXPECT_TRUE(BatchAppendInterrupted(cfg));
}

TEST_F(AnnouncedAppendTest, ABatchShorterThanBeforeStopsTheRun) {
  Announce("@echo off\r\n", Data("@echo off\r\n"));
  // Five bytes are fewer than the 11 announced, so there is no place from which the announced text
  // could be compared.
  WriteText("fax/rared.bat", "@echo");
  ExpectStoppedAndKept("@echo", kNeither);
}

TEST_F(AnnouncedAppendTest, ATextCutShortCannotBeCompletedAfterTheSendLineChanged) {
  Announce("", Jobs());
  WriteText("fax/rared.bat", Jobs().substr(0, 70));
  // The journal keeps the text's length and checksum, not the text, so the missing end has to be
  // built again from cfg. With /FINE in the send line the rebuilt text no longer fits the
  // announcement.
  cfg.SendCommand = "FAXSEND ^P ^F /FINE";
  ExpectStoppedAndKept(Jobs().substr(0, 70), kNeither);
}

TEST_F(AnnouncedAppendTest, AWholeTextCountsAsDoneAfterTheSendLineChanged) {
  Announce("", Jobs());
  WriteText("fax/rared.bat", Jobs());
  // A whole text is proved by its length and checksum alone, so the new send command does not
  // matter here and the old lines stay.
  cfg.SendCommand = "FAXSEND ^P ^F /FINE";
  BuildBatch(cfg);
  EXPECT_EQ(Batch(), Jobs());
  ExpectRetired();
}

// A journal that lost records forced to disk (all of them, or the J of an
// append that reached the batch): the batch already holds jobs of entries
// it calls waiting.
TEST_F(AnnouncedAppendTest, JobsInTheBatchThatTheJournalDoesNotRecordStopTheRun) {
  // The first journal has lost everything; the second still names entries 0 and 2 but not the
  // batch they went to. In both cases the job of 3.txt found in the batch is the only evidence
  // left.
  for (const char* journal : {"", "A 0\r\nA 2\r\n"}) {
    SCOPED_TRACE(journal);
    WriteText("work/rared.jnl", journal);
    WriteText("fax/rared.bat", "@echo off\r\n" + Job("3.txt", "555-1313"));
    ExpectStoppedAndKept("@echo off\r\n" + Job("3.txt", "555-1313"), "already holds the jobs of 1 request (3.txt)");
  }
  // A journal that is missing altogether must lead to the same stop as an empty one.
  std::filesystem::remove("work/rared.jnl");
  EXPECT_EQ(ExitCodeOf([&] { BuildBatch(cfg); }), 33);
  EXPECT_EQ(Batch(), "@echo off\r\n" + Job("3.txt", "555-1313"));
  EXPECT_TRUE(std::filesystem::exists("work/rared.tmp"));

  // The operator takes the job out of the batch: the step goes on.
  WriteText("fax/rared.bat", "@echo off\r\n");
  BuildBatch(cfg);
  EXPECT_EQ(Batch(), "@echo off\r\n" + Jobs());
  const std::vector<std::string> log = NewLogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "The run journal and Rared.bat agree again: the batch step goes on"),
            log.end());
  EXPECT_FALSE(std::filesystem::exists("work/rared.hld"));
  ExpectRetired();
}

TEST_F(BatchTest, ALongListIsBatchedInGroupsWithEveryJobOnce) {
  std::string list;
  for (int k = 1; k <= 1100; ++k) {
    const std::string name = std::to_string(k) + ".txt";
    // Every hundredth entry is barred: 11 of the 1100, which leaves 1089 jobs. Entry 1099 is the
    // last accepted one and 1100 the last rejected, so the checks below reach both ends of the
    // final group.
    list += (k % 100 == 0 ? "Joe,555-9999," : "Joe,555-1212,") + name + "\r\n";
    WriteText("work/" + name, name);
  }
  WriteText("work/rared.tmp", list);
  BuildBatch(cfg);
  const std::string batch = Batch();
  std::size_t jobs = 0;
  // The word appears once per job, as the delete lines do not contain it; a job written twice at a
  // group border would raise the count.
  for (std::size_t at = batch.find("FAXSEND "); at != std::string::npos; at = batch.find("FAXSEND ", at + 1)) ++jobs;
  EXPECT_EQ(jobs, 1089u);
  EXPECT_NE(batch.find("WORK\\1099.txt /Q\r\n"), std::string::npos);
  EXPECT_EQ(ReadText("bad/1100.txt"), "1100.txt");
  EXPECT_FALSE(std::filesystem::exists("work/rared.tmp"));
}

// The export leaves a deletion record pair per request in the journal;
// the batch step reads past them instead of keeping them.
TEST_F(BatchTest, TheJournalsDeletionRecordsAreNotKeptByTheBatchStep) {
  // The list takes up to 24 bytes an entry and the journal up to 79, about 0.5 and 1.5 MB in all.
  // The limit of 256 KB checked below is about 13 bytes an entry, so neither can be held in memory
  // whole.
  constexpr int kEntries = 20000;
  std::string list, journal = "V 0 .\r\n";
  for (int i = 0; i < kEntries; ++i) {
    list += "Joe,555-1212," + std::to_string(i + 1) + ".txt\r\n";
    journal += "X " + std::to_string(i) + " 1234567890123456789 0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9 .\r\nE " +
               std::to_string(i) + " .\r\n";
  }
  WriteText("work/rared.tmp", list);
  WriteText("work/rared.jnl", journal);
  // Only the first entry has a file. The other 19999 are skipped, and the batch stays small while
  // the whole list is still read.
  WriteText("work/1.txt", "1.txt");
  tv::testing::ResetHeapPeak();
  BuildBatch(cfg);
  EXPECT_LT(tv::testing::HeapPeakSinceReset(), 256u * 1024);
  EXPECT_NE(Batch().find("WORK\\1.txt /Q\r\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("work/rared.jnl"));
}

TEST_F(BatchTest, AnEntryThatNamesNoPlainFileIsSkippedAndLogged) {
  // The file name is checked before the number: the second entry also has a bad number, but
  // rejecting it for that would move secure.lst out of its place. Skipped lines are counted from 1
  // in the log.
  WriteText("work/rared.tmp", "Joe,555-1212,*.txt\r\nJoe,abc,..\\secure.lst\r\nJoe,555-1313,1.txt\r\n\r\n");
  WriteText("work/1.txt", "one");
  BuildBatch(cfg);
  EXPECT_EQ(Batch(), "FAXSEND 555-1313 WORK\\1.txt /Q\r\nIf errorlevel 1 del WORK\\1.txt\r\n\r\n");
  // The empty line at the end is no entry.
  EXPECT_EQ(NewLogLines(), (Lines{"Rared.tmp line 1 skipped, it names no file of the work directory: Joe,555-1212,*.txt",
                                  "Rared.tmp line 2 skipped, it names no file of the work directory: Joe,abc,..\\secure.lst"}));
  EXPECT_TRUE(std::filesystem::exists("secure.lst"));
  EXPECT_FALSE(std::filesystem::exists("work/rared.tmp"));
}

TEST_F(BatchTest, AnEntryHoldingANulByteIsSkippedAndLoggedAndTheOthersGo) {
  const std::string nul(1, '\0');
  // A NUL in the file name skips the entry, one in the sender does no harm since the sender is not
  // written to the batch, and one in the number makes its format bad. The log shows each NUL as a
  // blank.
  WriteText("work/rared.tmp", "Joe,555-1212," + nul + "1.txt\r\n" + "Joe,555-1212,1.txt" + nul + "abc\r\n" +
                                  "Jo" + nul + "e,555-1313,2.txt\r\n" + "Joe,555" + nul + "-1414,3.txt\r\n");
  for (const char* f : {"1.txt", "2.txt", "3.txt"}) WriteText(std::string("work/") + f, f);
  EXPECT_EQ(ExitCodeOf([&] { BuildBatch(cfg); }), -1);
  EXPECT_EQ(Batch(), "FAXSEND 555-1313 WORK\\2.txt /Q\r\nIf errorlevel 1 del WORK\\2.txt\r\n\r\n");
  EXPECT_EQ(NewLogLines(), (Lines{"Rared.tmp line 1 skipped, it names no file of the work directory: Joe,555-1212, 1.txt",
                                  "Rared.tmp line 2 skipped, it names no file of the work directory: Joe,555-1212,1.txt abc",
                                  "Joe attempted to send message #3.txt", "       with bad format of 555 -1414",
                                  "     3.txt moved to BAD\\"}));
  // Cut at the NUL, the second entry would name the real file 1.txt. The file must be neither sent
  // nor moved.
  EXPECT_TRUE(std::filesystem::exists("work/1.txt"));
  EXPECT_EQ(ReadText("bad/3.txt"), "3.txt");
}

TEST_F(BatchTest, ACommaInTheNumberIsVettedAndLoggedAsTheCallerTypedIt) {
  {
    WorkListWriter list(cfg.WorkDir);
    // Joined plainly, this would read Joe,evil,555-1212,5.txt, and a split at the last two commas
    // would find the valid number 555-1212. What the writer stores must give back the number with
    // its comma, so that it is rejected.
    list.Write({"Joe", "evil,555-1212", "5.txt"});
    list.Write({"Smith, John", "555-1313", "6.txt"});
    // The list has to be complete on disk before BuildBatch reads it.
    list.Close();
  }
  WriteText("work/5.txt", "five");
  WriteText("work/6.txt", "six");
  BuildBatch(cfg);
  EXPECT_EQ(Batch(), "FAXSEND 555-1313 WORK\\6.txt /Q\r\nIf errorlevel 1 del WORK\\6.txt\r\n\r\n");
  EXPECT_EQ(NewLogLines(), (Lines{"Joe attempted to send message #5.txt", "       with bad format of evil,555-1212",
                                  "     5.txt moved to BAD\\"}));
  EXPECT_EQ(ReadText("bad/5.txt"), "five");
}

TEST_F(BatchTest, ARejectionIsLoggedBeforeTheListErrorThatStopsTheNextEntry) {
  std::filesystem::remove("secure.lst");
  WriteText("work/rared.tmp", "Joe,555-9999,1.txt\r\nJoe,1-312-555-1212,2.txt\r\nJoe,555-1313,3.txt\r\n");
  for (const char* f : {"1.txt", "2.txt", "3.txt"}) WriteText(std::string("work/") + f, f);
  EXPECT_EQ(ExitCodeOf([&] { BuildBatch(cfg); }), 28);
  // Entry 1 is rejected, moved and logged in full before entry 2 asks for the missing list.
  // Otherwise the file would be gone from work with no line to explain it.
  EXPECT_EQ(NewLogLines(), (Lines{"Joe attempted to send message to 555-9999", "     1.txt moved to BAD\\",
                                  " Error 28 - Secure.lst not found      ", "2 requests left for the next run"}));
  EXPECT_EQ(ReadText("bad/1.txt"), "1.txt");
  EXPECT_FALSE(std::filesystem::exists("work/1.txt"));
}

TEST_F(BatchTest, ALineCutShortInTheBatchDoesNotSwallowTheNextJob) {
  WriteText("fax/rared.bat", "FAXSEND 555-1212 WORK\\9.t");
  AppendBatchJob(cfg, "19.txt", "555-1212");
  // A line end is put in first because the batch stops in the middle of a line. Without it the new
  // send command would be joined to "WORK\9.t" and not run as a command of its own.
  EXPECT_EQ(Batch(), "FAXSEND 555-1212 WORK\\9.t\r\nFAXSEND 555-1212 WORK\\19.txt /Q\r\n"
                     "If errorlevel 1 del WORK\\19.txt\r\n\r\n");
}

}  // namespace
}  // namespace tv::faxrun
