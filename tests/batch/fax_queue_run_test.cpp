// Runs of the tarvelin-batch binary over jobs whose sender fails a set
// number of times: the fax queue keeps them for later runs, counts busy
// lines as dials, gives up what never goes through, and lists every job.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "batch_run_fixture.h"

namespace tv::batch {
namespace {

using testing::FilesIn;
using testing::ReadText;
using testing::WriteText;

// Tests set up jobs and a sender, run the real binary, then read its effects from the recorded
// calls, the listing and the files left behind. A test that writes no sender of its own gets the
// recorder from BatchRunTest, whose exit code 1 counts as sent.
class FaxQueueRunTest : public BatchRunTest {
 protected:
  // Job i sends work/i.txt (an exported file from "Caller i") to `numbers[i-1]`.
  void WriteJobs(const std::vector<std::string>& numbers, const char* batch = "fax/Rared.bat") {
    std::vector<std::string> lines;
    // Counts from 1 because i is also the message number and the file name; the matching number is
    // at i - 1.
    for (std::size_t i = 1; i <= numbers.size(); ++i) {
      const std::string n = std::to_string(i);
      // The caller and the subject given here are what the listing later shows as "from Caller 2:
      // 555-0002 / Hello".
      WriteText("work/" + n + ".txt",
                testing::ExportedFile(static_cast<int>(i), "Caller " + n, "Aunt May", numbers[i - 1] + " / Hello",
                                      {"letter"}));
      lines.insert(lines.end(), {"faxsend " + numbers[i - 1] + " WORK\\" + n + ".txt", "If errorlevel 1 del WORK\\" + n + ".txt", ""});
    }
    WriteBatch(lines, batch);
  }
  // Replaces the recorder that SetUp put at bin/faxsend. Each entry is a number, how often it
  // fails (-1 for always) and the result word the sender reports, which may be empty; numbers not
  // listed go through at once.
  void WriteSender(const std::vector<testing::FailingNumber>& failing) const {
    testing::WriteFailingSender(Dir() / "bin/faxsend", Dir() / "calls.log", failing);
  }
  std::map<std::string, int> CallsByNumber() const {
    std::map<std::string, int> calls;
    // A call reads "faxsend [555-0001] [...]". The number starts at 9, behind the seven letters,
    // the blank and the bracket, and ends before the first ']' at 17, so 8 characters are taken.
    // This fits only programs with a name of seven letters.
    for (const std::string& call : Calls()) ++calls[call.substr(9, call.find(']') - 9)];
    return calls;
  }
  // The "state" of each line of --status --json, by file.
  static std::map<std::string, std::string> JsonStates() {
    const testing::ProgramRun run = RunBatch({"--status", "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, std::string> states;
    std::size_t start = 0;
    // One JSON object per line; text behind the last line feed would be left out.
    for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = run.out.substr(start, end - start);
      // Keyed by file name, so the order of the listing is not checked and a second line for the
      // same file would replace the first.
      states[Value(line, "file")] = Value(line, "state");
    }
    return states;
  }
  // A small lookup instead of a JSON parser: it takes the first match in the text, so on a whole
  // listing it reads the first job that has the key. A missing key and an empty string both give
  // "". String values must not contain escaped quotes.
  static std::string Value(const std::string& json, const std::string& key) {
    const std::string mark = "\"" + key + "\":";
    const std::size_t at = json.find(mark);
    if (at == std::string::npos) return "";
    const std::size_t from = at + mark.size();
    // A bare number ends at the next comma or brace: "dials":2, gives "2".
    if (json[from] != '"') return json.substr(from, json.find_first_of(",}", from) - from);
    return json.substr(from + 1, json.find('"', from + 1) - from - 1);
  }
};

TEST_F(FaxQueueRunTest, EachFaxIsSentOnceAndOneThatNeverGoesThroughIsGivenUp) {
  // With no wait, a job that failed is due again at the very next run; with the default waits the
  // later runs in this test would find nothing to do.
  WriteText("Tarvelin.ini", "waits = 0\r\n");
  WriteSender({{"555-0001", 1, "no-carrier"}, {"555-0002", 5, "busy"}, {"555-0003", -1, ""}});
  WriteJobs({"555-0001", "555-0002", "555-0003", "555-0004"});

  const testing::ProgramRun first = RunBatch();
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(Calls().size(), 4u) << "a run tries each job once";
  EXPECT_NE(first.out.find("2.txt         555-0002              not sent (exit 0): busy, tried again at the next run"),
            std::string::npos)
      << first.out;
  // Eight runs in all. 555-0002 needs six of them, five busy and one that goes through, so the
  // last two also show that finished jobs are not sent again.
  for (int run = 0; run < 7; ++run) ASSERT_EQ(RunBatch().exitCode, 0);

  // Five busy lines are dials (up to 12), not tries (up to 3).
  EXPECT_EQ(CallsByNumber(),
            (std::map<std::string, int>{{"555-0001", 2}, {"555-0002", 6}, {"555-0003", 3}, {"555-0004", 1}}));
  // Sent messages are deleted by their IF ERRORLEVEL line, and the one given up is moved to bad/,
  // so nothing stays in work/.
  EXPECT_EQ(FilesIn("work"), std::vector<std::string>{});
  EXPECT_EQ(FilesIn("bad"), std::vector<std::string>{"3.txt"});
  EXPECT_EQ(JsonStates(), (std::map<std::string, std::string>{
                              {"1.txt", "sent"}, {"2.txt", "sent"}, {"3.txt", "given-up"}, {"4.txt", "sent"}}));
  const std::string log = ReadText("tarvelin.log");
  // The sender gave no result word for this number, so no reason follows "(exit 0)", unlike the
  // busy line above.
  EXPECT_NE(log.find("3.txt         555-0003              not sent (exit 0); given up after 3 tries; to BAD\\: 3.txt"),
            std::string::npos)
      << log;
}

TEST_F(FaxQueueRunTest, AJobIsTriedAgainOnlyOnceItsWaitIsOver) {
  // No Tarvelin.ini is written here, so the default wait applies and the run right after the first
  // must not call the sender.
  WriteSender({{"555-0001", -1, "failed"}});
  WriteJobs({"555-0001"});
  ASSERT_EQ(RunBatch().exitCode, 0);
  const testing::ProgramRun second = RunBatch();
  EXPECT_EQ(second.out, "No jobs waiting in Rared.bat\n");
  EXPECT_EQ(Calls().size(), 1u);
  const testing::ProgramRun status = RunBatch({"--status"});
  EXPECT_NE(status.out.find("1.txt         555-0001              next try at "), std::string::npos) << status.out;
  // The count names the try to come, not the one that failed.
  EXPECT_NE(status.out.find(" (try 2 of 3; last: failed)"), std::string::npos) << status.out;
}

TEST_F(FaxQueueRunTest, DryRunShowsTheQueuedJobsWhoseTryHasCome) {
  WriteText("Tarvelin.ini", "waits = 0\r\n");
  WriteSender({{"555-0001", -1, "failed"}});
  WriteJobs({"555-0001"});
  ASSERT_EQ(RunBatch().exitCode, 0);
  // Kept to show that a dry run leaves the queue file exactly as it was.
  const std::string queue = ReadText("fax/rared.que");
  const testing::ProgramRun dry = RunBatch({"--dry-run"});
  EXPECT_NE(dry.out.find("fax queue: 1.txt, try 2:\nline 1: run " + (Dir() / "bin/faxsend").string() + " 555-0001 " +
                         (Dir() / "work/1.txt").string() + "\n"),
            std::string::npos)
      << dry.out;
  EXPECT_EQ(ReadText("fax/rared.que"), queue);
  EXPECT_EQ(Calls().size(), 1u);
}

// Finished jobs leave the listing after keep-days; a job still waiting for
// its next try stays, however old. The queue is written as a runner writes
// it, one ended in 1970, one ended now, one retrying since 1970.
TEST_F(FaxQueueRunTest, FinishedJobsAreListedForKeepDays) {
  // Seconds since 1970, the unit of the times in the queue file.
  const std::string now = std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  // Each J line describes a job, and the S or T line with the same id gives its outcome: S is
  // listed as sent, T as retrying. Blanks inside a field are written as %20, since a plain blank
  // separates fields.
  WriteText("fax/rared.que", "N 1 .\r\n"
                             "J 1-1 100 '1.txt '555-0001 'Joe%20Caller ' 'faxsend%20555-0001%201.txt .\r\n"
                             "S 1-1 1 200 sent 1 ' .\r\n"
                             "J 1-4 100 '2.txt '555-0002 ' ' 'faxsend%20555-0002%202.txt .\r\n"
                             "S 1-4 1 " + now + " sent 1 ' .\r\n"
                             "J 1-7 100 '3.txt '555-0003 ' ' 'faxsend%20555-0003%203.txt .\r\n"
                             "T 1-7 1 200 1 0 300 failed 'not%20sent .\r\n");
  EXPECT_EQ(JsonStates(), (std::map<std::string, std::string>{{"2.txt", "sent"}, {"3.txt", "retrying"}}));
  WriteText("Tarvelin.ini", "keep-days = 3650\r\n");
  // 3650 days are about ten years, still far too few to bring back the job that ended in 1970.
  EXPECT_EQ(JsonStates(), (std::map<std::string, std::string>{{"2.txt", "sent"}, {"3.txt", "retrying"}}));
  WriteText("Tarvelin.ini", "keep-days = 30000\r\n");
  // 30000 days would reach back beyond 1970 and list 1.txt, but the value is refused, with the
  // same exit code as any other broken setting.
  EXPECT_EQ(RunBatch({"--status"}).exitCode, 4);
}

// A run drops the records of jobs no longer listed from the queue file and
// keeps the rest as they were.
TEST_F(FaxQueueRunTest, ARunDropsTheJobsNoLongerListedFromTheQueueFile) {
  WriteSender({});
  WriteText("work/3.txt", "letter");
  // Held apart from the other records because the run has to write these two back byte for byte.
  const std::string kept = "J 1-7 100 '3.txt '555-0003 ' ' 'faxsend%20555-0003%20WORK\\3.txt .\r\n"
                           "T 1-7 1 200 1 0 300 failed 'not%20sent .\r\n";
  WriteText("fax/rared.que", "N 4 .\r\n"
                             "J 1-1 100 '1.txt '555-0001 ' ' 'faxsend%20555-0001%201.txt .\r\n"
                             "S 1-1 1 200 sent 1 ' .\r\n"
                             "J 1-4 100 '2.txt '555-0002 ' ' 'faxsend%20555-0002%202.txt .\r\n"
                             "G 1-4 1 200 3 0 'after%203%20tries .\r\n"
                             "M 1-4 .\r\n" + kept);
  // The listing leaves out the old finished jobs even before a run has dropped their records from
  // the file.
  EXPECT_EQ(JsonStates(), (std::map<std::string, std::string>{{"3.txt", "retrying"}}));
  const testing::ProgramRun run = RunBatch();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Calls(), std::vector<std::string>{"faxsend [555-0003] [" + (Dir() / "work/3.txt").string() + "]"});
  const std::string queue = ReadText("fax/rared.que");
  // "N 4 .\r\n" is 7 characters long. Only the start of the file is compared, as the run adds the
  // records of its own try behind the kept ones.
  EXPECT_EQ(queue.substr(0, 7 + kept.size()), "N 4 .\r\n" + kept);
  EXPECT_EQ(JsonStates(), (std::map<std::string, std::string>{{"3.txt", "sent"}}));
  // Just the lock and the queue stay in fax/; neither a batch in progress nor a result file may be
  // left over.
  EXPECT_EQ(FilesIn("fax"), (std::vector<std::string>{"rared.lck", "rared.que"}));
}

TEST_F(FaxQueueRunTest, BusyLinesUseUpTheDials) {
  WriteText("Tarvelin.ini", "waits = 0\r\ndials = 2\r\n");
  WriteSender({{"555-0001", -1, "busy"}});
  WriteJobs({"555-0001"});
  // Two runs use up both dials; the other two must not call the sender again.
  for (int run = 0; run < 4; ++run) ASSERT_EQ(RunBatch().exitCode, 0);
  EXPECT_EQ(Calls().size(), 2u);
  const testing::ProgramRun status = RunBatch({"--status", "--json"});
  EXPECT_EQ(Value(status.out, "state"), "given-up");
  EXPECT_EQ(Value(status.out, "dials"), "2");
  // Busy lines never count as tries, so the job is given up with none used.
  EXPECT_EQ(Value(status.out, "tries"), "0");
  EXPECT_EQ(Value(status.out, "reason"), "after 2 dials busy or unanswered; last: not sent (exit 0): busy");
}

// A program missing on PATH fails its job like a fax not sent: it is tried
// again, with the lines Rared.bat gave it.
TEST_F(FaxQueueRunTest, AMissingProgramIsTriedAgainOnceItIsThere) {
  WriteText("Tarvelin.ini", "waits = 0\r\n");
  WriteText("work/1.txt", "x");
  // No program of this name exists in bin/ yet, so the first run cannot start it.
  WriteBatch({"sendlater 555-0001 WORK\\1.txt", "If errorlevel 1 del WORK\\1.txt", ""});
  const testing::ProgramRun first = RunBatch();
  EXPECT_NE(first.out.find("failed: Bad command or file name: sendlater, tried again at the next run"),
            std::string::npos)
      << first.out;
  EXPECT_EQ(Value(RunBatch({"--status", "--json"}).out, "last"), "failed");
  // Exits with 1, so the queued job's own IF ERRORLEVEL line deletes work/1.txt. The empty work/
  // at the end thus proves that both lines of the job were kept, not just the send command.
  WriteRecorder("sendlater", 1);
  const testing::ProgramRun second = RunBatch();
  EXPECT_NE(second.out.find("1.txt         555-0001              sent"), std::string::npos) << second.out;
  EXPECT_EQ(Calls(), std::vector<std::string>{"sendlater [555-0001] [" + (Dir() / "work/1.txt").string() + "]"});
  EXPECT_EQ(FilesIn("work"), std::vector<std::string>{});
}

// The station id and page header of the senders come from lines 3 and 2 of
// Tarvelin.cfg unless the operator set them.
TEST_F(FaxQueueRunTest, SendersGetTheBoardsStationIdAndHeaderUnlessSet) {
  // Appends, so the file collects one line per call over both runs. The "../" works because
  // senders run in a directory directly below the board's. Exit code 1 marks the job as sent and
  // keeps it out of the second run.
  WriteScript("faxsend", "echo \"[$FAX_STATION] [$FAX_HEADER]\" >> ../station; exit 1");
  WriteJobs({"555-0001"});
  ASSERT_EQ(RunBatch().exitCode, 0);
  EXPECT_EQ(ReadText("station"), "[555-0100] [Tarvelin Test BBS]\n");

  WriteJobs({"555-0002"});
  // FAX_HEADER is set but empty: that counts as set by the operator, so the board's name must not
  // replace it.
  ASSERT_EQ(testing::RunProgram(TARVELIN_BATCH_BINARY, {}, {"FAX_STATION=+1 555 0199", "FAX_HEADER="}).exitCode, 0);
  EXPECT_EQ(ReadText("station"), "[555-0100] [Tarvelin Test BBS]\n[+1 555 0199] []\n");
}

TEST_F(FaxQueueRunTest, TheResultLineFileIsNamedForEachJobAndGone) {
  // Plays a sender that reports details: it notes the file name it was given, then writes a result
  // line there. The quoted remote value contains blanks and must be read as one value.
  WriteScript("faxsend", "echo \"$TARVELIN_RESULT\" >> ../result-names; echo 'sent pages=3 remote=\"+1 555 0001\"' > \"$TARVELIN_RESULT\"; exit 1");
  WriteJobs({"555-0001", "555-0002"});
  ASSERT_EQ(RunBatch().exitCode, 0);
  const std::string names = ReadText("result-names");
  // Both jobs get the same name, one after the other, and the file is gone once the run ends.
  EXPECT_EQ(names, (Dir() / "fax/rared.res").string() + "\n" + (Dir() / "fax/rared.res").string() + "\n");
  EXPECT_FALSE(std::filesystem::exists("fax/rared.res"));
  const testing::ProgramRun status = RunBatch({"--status"});
  EXPECT_NE(status.out.find("sent at "), std::string::npos) << status.out;
  EXPECT_NE(status.out.find(" (3 pages, remote +1 555 0001)"), std::string::npos) << status.out;
  // The IF ERRORLEVEL line has deleted work/1.txt by now, so the caller and subject must have been
  // saved when the job was taken on.
  EXPECT_NE(status.out.find("              from Caller 1: 555-0001 / Hello"), std::string::npos) << status.out;
}

TEST_F(FaxQueueRunTest, ABrokenSettingsLineIsRefusedAndNothingRuns) {
  WriteText("Tarvelin.ini", "tries = 3\r\nwaits = soon\r\n");
  WriteJobs({"555-0001"});
  const testing::ProgramRun run = RunBatch();
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_EQ(run.out,
            "tarvelin-batch: Tarvelin.ini line 2 (waits = soon): waits must be 1 to 20 numbers of minutes from 0 to "
            "10080, such as 5 15 60; nothing was run\n");
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  // The batch is not taken over, so its jobs are still there for a run once the settings are
  // right.
  EXPECT_TRUE(std::filesystem::exists("fax/Rared.bat"));
  EXPECT_EQ(RunBatch({"--status"}).exitCode, 4);
}

TEST_F(FaxQueueRunTest, RemoveDropsAJobWaitingForItsNextTryWithoutReplacingABadFile) {
  WriteSender({{"555-0001", -1, "failed"}});
  WriteJobs({"555-0001"});
  // Takes the name that the removed message would get in bad/, to force another one.
  WriteText("bad/1.txt", "an older bad message");
  ASSERT_EQ(RunBatch().exitCode, 0);
  const testing::ProgramRun unknown = RunBatch({"--remove", "9.txt"});
  EXPECT_EQ(unknown.exitCode, 5);
  EXPECT_EQ(unknown.out, "tarvelin-batch: 9.txt is not in the fax queue (see tarvelin-batch --status)\n");

  // Also writes 1.txt again, which is now both in the queue and in the new batch.
  WriteJobs({"555-0001", "555-0002"});  // 2.txt is in Rared.bat, not tried yet
  const testing::ProgramRun untried = RunBatch({"--remove", "2.txt"});
  EXPECT_EQ(untried.exitCode, 5);
  EXPECT_EQ(untried.out, "tarvelin-batch: 2.txt has not been tried yet (it is in Rared.bat or rared.run); only a job "
                         "waiting for its next try can be removed\n");
  // Leaves the queued 1.txt as the only job. With the batch still there, the run at the end would
  // try its jobs and spoil the count of calls.
  std::filesystem::remove("fax/Rared.bat");
  std::filesystem::remove("work/2.txt");

  // The name is matched without regard to case; the answer uses the spelling in the queue.
  const testing::ProgramRun removed = RunBatch({"--remove", "1.TXT"});
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  EXPECT_EQ(removed.out, "1.txt 555-0001: removed from the fax queue; to BAD\\: 1.txt as 1-2.txt\n");
  EXPECT_EQ(ReadText("bad/1.txt"), "an older bad message");
  // 1.txt was taken, so the message went in as 1-2.txt and the older file kept its content.
  EXPECT_EQ(FilesIn("bad"), (std::vector<std::string>{"1-2.txt", "1.txt"}));
  EXPECT_NE(ReadText("tarvelin.log").find("1.txt 555-0001: removed from the fax queue"), std::string::npos);
  EXPECT_EQ(JsonStates(), (std::map<std::string, std::string>{{"1.txt", "removed"}}));

  // The record of a removed job stays in the listing, so a second removal is refused with its
  // state rather than as an unknown name.
  const testing::ProgramRun again = RunBatch({"--remove", "1.txt"});
  EXPECT_EQ(again.exitCode, 5);
  EXPECT_NE(again.out.find("1.txt is not waiting: removed at "), std::string::npos) << again.out;
  // Even without waits the run finds nothing to send, so the single call from the first run
  // remains the only one.
  WriteText("Tarvelin.ini", "waits = 0\r\n");
  ASSERT_EQ(RunBatch().exitCode, 0);
  EXPECT_EQ(Calls().size(), 1u);
}

// The sender of 555-0002 waits until the file "go" is there.
TEST_F(FaxQueueRunTest, StatusShowsEveryStateAndARunningJobIsNotRemoved) {
  // With one try allowed, 3.txt is given up within this single run, while the busy 4.txt is not.
  WriteText("Tarvelin.ini", "tries = 1\r\n");
  // The real sender gets another name so that the script below can stand in front of it as
  // faxsend.
  testing::WriteFailingSender(Dir() / "bin/faxsend-real", Dir() / "calls.log",
                              {{"555-0003", -1, "failed"}, {"555-0004", -1, "busy"}});
  // For 555-0002 it creates "started" and then sleeps until the test creates "go", which freezes
  // the run in the middle of job 2. The exec hands on the arguments and lets the exit code of
  // faxsend-real reach the runner unchanged; it is found because bin/ comes first on PATH.
  WriteScript("faxsend", "if [ \"$1\" = 555-0002 ]; then touch ../started; while [ ! -f ../go ]; do sleep 0.02; done; fi\n"
                         "exec faxsend-real \"$@\"");
  WriteJobs({"555-0001", "555-0002", "555-0003", "555-0004", "555-0005"});
  // Started without waiting for it, as the checks below need the runner alive in the middle of its
  // jobs.
  const pid_t runner = testing::StartProgram(TARVELIN_BATCH_BINARY, {}, (Dir() / "runner.out").string());
  ASSERT_GT(runner, 0);
  // Waits up to 500 times 20 ms, so 10 seconds, for job 2 to begin.
  for (int i = 0; i < 500 && !std::filesystem::exists("started"); ++i) usleep(20000);
  ASSERT_TRUE(std::filesystem::exists("started"));
  // The runner has already taken over the first batch, so this new one belongs to a later run and
  // 6.txt must stay waiting to the end.
  WriteText("fax/Rared.bat", "faxsend 555-0006 WORK\\6.txt\r\n");
  WriteText("work/6.txt", testing::ExportedFile(6, "Caller 6", "Aunt May", "555-0006 / Later", {"x"}));

  const testing::ProgramRun busy = RunBatch({"--remove", "2.txt"});
  EXPECT_EQ(busy.exitCode, 5);
  EXPECT_EQ(busy.out, "tarvelin-batch: 2.txt is being tried now by tarvelin-batch; it cannot be removed while it runs\n");
  // Jobs run in order, so with job 2 held the first is finished and the rest untouched. 6.txt
  // comes from the new batch, which the listing includes.
  EXPECT_EQ(JsonStates(), (std::map<std::string, std::string>{{"1.txt", "sent"},
                                                               {"2.txt", "running"},
                                                               {"3.txt", "waiting"},
                                                               {"4.txt", "waiting"},
                                                               {"5.txt", "waiting"},
                                                               {"6.txt", "waiting"}}));
  const testing::ProgramRun listing = RunBatch({"--status"});
  EXPECT_NE(listing.out.find("2.txt         555-0002              running\n"
                             "              from Caller 2: 555-0002 / Hello\n"),
            std::string::npos)
      << listing.out;
  EXPECT_NE(listing.out.find("6.txt         555-0006              waiting (in the batch, not tried yet)\n"
                             "              from Caller 6: 555-0006 / Later\n"),
            std::string::npos)
      << listing.out;
  WriteText("go", "");
  // Waits for the runner to end, so that the listing below shows final states.
  EXPECT_EQ(testing::WaitForProgram(runner), 0) << ReadText("runner.out");

  const testing::ProgramRun done = RunBatch({"--status"});
  EXPECT_NE(done.out.find("1.txt         555-0001              sent at "), std::string::npos) << done.out;
  EXPECT_NE(done.out.find("3.txt         555-0003              given up at "), std::string::npos) << done.out;
  // The sender exits with 0 when it fails, as only 1 or more means sent; the word behind it is the
  // reason it reported.
  EXPECT_NE(done.out.find(" (after 1 try; last: not sent (exit 0): failed)\n"), std::string::npos) << done.out;
  // A busy line is a dial: one try is not used up.
  EXPECT_NE(done.out.find("4.txt         555-0004              next try at "), std::string::npos) << done.out;
  EXPECT_NE(done.out.find(" (try 1 of 1, dial 2 of 12; last: busy)\n"), std::string::npos) << done.out;
  EXPECT_EQ(JsonStates()["4.txt"], "retrying");
  EXPECT_EQ(JsonStates()["6.txt"], "waiting");  // Rared.bat was written after the take-over
}

TEST_F(FaxQueueRunTest, AHeldQueueSendsNothingUntilItIsReleased) {
  WriteJobs({"555-0001"});
  const testing::ProgramRun hold = RunBatch({"--hold"});
  EXPECT_EQ(hold.exitCode, 0);
  EXPECT_TRUE(std::filesystem::exists("fax/stop"));
  // Run, listing and dry run must all give this same notice, with the full path of the stop file.
  const std::string held = "The fax queue is held (" + (Dir() / "fax/stop").string() +
                           " is there): nothing is sent until it is removed (tarvelin-batch --release)\n";
  const testing::ProgramRun run = RunBatch();
  // A held queue is no error: the run succeeds without sending, and the batch stays where it is.
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, held);
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  EXPECT_TRUE(std::filesystem::exists("fax/Rared.bat"));
  // rfind with position 0 matches only at the very start, so the notice must come first and the
  // usual output may follow it.
  EXPECT_EQ(RunBatch({"--status"}).out.rfind(held, 0), 0u);
  EXPECT_EQ(RunBatch({"--dry-run"}).out.rfind(held, 0), 0u);

  EXPECT_EQ(RunBatch({"--release"}).exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists("fax/stop"));
  // The batch left alone during the hold is now sent as usual, with exactly one call.
  ASSERT_EQ(RunBatch().exitCode, 0);
  EXPECT_EQ(Calls().size(), 1u);
}

}  // namespace
}  // namespace tv::batch
