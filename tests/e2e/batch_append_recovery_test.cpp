// A fax run stopped while it appended jobs to Rared.bat, then what can
// happen to the directory before the next run: the append torn at any byte,
// the batch runner started meanwhile, a backup copied back, line 7 edited,
// a journal that lost records. The next runs finish every request exactly
// once, or refuse and touch nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/crash_recovery_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tv::e2e {
namespace {

constexpr const char* kDeclined = "tarvelin's last run did not finish adding jobs to Rared.bat; run tarvelin first";

struct OpenAppend {
  std::uintmax_t start = 0;   // the batch's size before it
  std::uintmax_t length = 0;  // of the text written, once it is
};

std::vector<std::string> JournalRecords() {
  std::vector<std::string> records;
  std::istringstream text(fs::exists("work/rared.jnl") ? ReadText("work/rared.jnl") : "");
  for (std::string line; std::getline(text, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    records.push_back(line);
  }
  return records;
}

// Whether the journal holds a record starting so.
bool HasRecord(const std::string& start) {
  const std::vector<std::string> records = JournalRecords();
  return std::any_of(records.begin(), records.end(), [&](const std::string& r) { return r.rfind(start, 0) == 0; });
}

// The append the journal announced last, when nothing after it settles it.
std::optional<OpenAppend> OpenAppendInJournal() {
  std::optional<OpenAppend> open;
  for (const std::string& record : JournalRecords()) {
    if (record.rfind("J ", 0) == 0) {
      std::istringstream fields(record.substr(2));
      std::string device, inode;
      OpenAppend append;
      fields >> device >> inode >> append.start;
      if (fs::exists("fax/rared.bat") && fs::file_size("fax/rared.bat") > append.start)
        append.length = fs::file_size("fax/rared.bat") - append.start;
      open = append;
    } else if (record == "B" || record == "N") {
      open.reset();
    }
  }
  return open;
}

void ReplaceInFile(const std::string& name, const std::string& from, const std::string& to) {
  std::string text = ReadText(name);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << name;
  WriteText(name, text.replace(at, from.size(), to));
}

class BatchAppendRecoveryTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    board_ = Dir() / "board";
    fs::create_directory(board_);
    fs::current_path(board_);
    MakeBoard(kFormats[0]);
    fs::current_path(Dir());
    writes_ = WritesOfANormalRun(board_);
    const fs::path reference = CopyOfBoard("reference");
    ASSERT_EQ(RunProgram(TARVELIN_BINARY, {"/A"}).exitCode, 0);
    referenceBatch_ = ReadText("fax/rared.bat");
    ASSERT_FALSE(referenceBatch_.empty());
    fs::current_path(Dir());
  }

  fs::path CopyOfBoard(const std::string& name) {
    const fs::path copy = Dir() / name;
    fs::copy(board_, copy, fs::copy_options::recursive);
    fs::current_path(copy);
    return copy;
  }

  // A copy of the board whose run was killed at write `at`; the current
  // directory is left there.
  fs::path StoppedAt(long at, const std::string& name) {
    const fs::path run = CopyOfBoard(name);
    RunProgram(TARVELIN_BINARY, {"/A"}, FaultEnvironment(at, "kill", "writes"));
    return run;
  }

  // The first write whose kill leaves `stopped` holding, 0 when none does;
  // the current directory is left in that stopped copy.
  long StopPoint(const std::function<bool()>& stopped) {
    for (long at = 1; at <= writes_; ++at) {
      const fs::path run = StoppedAt(at, "stopped" + std::to_string(at));
      if (stopped()) return at;
      fs::current_path(Dir());
      fs::remove_all(run);
    }
    ADD_FAILURE() << "no write leaves the run in that state";
    return 0;
  }

  // Stopped with its append announced and written (in one write), not yet
  // confirmed.
  long StopPointWithTheAppendWritten() {
    return StopPoint([] {
      const std::optional<OpenAppend> open = OpenAppendInJournal();
      return open && open->length > 0;
    });
  }

  static void RunNormally(const std::string& what) {
    for (int run = 0; run < 2; ++run) {
      const ProgramRun after = RunProgram(TARVELIN_BINARY, {"/A"});
      EXPECT_EQ(after.exitCode, 0) << what << ": " << after.out << after.err;
    }
  }

  void ExpectTheBatchOfAnUninterruptedRun(const std::string& what) {
    ExpectEveryRequestOnce(kFormats[0], what);
    EXPECT_EQ(ReadText("fax/rared.bat"), referenceBatch_) << what;
  }

  fs::path board_;
  long writes_ = 0;
  std::string referenceBatch_;
};

// The append reached the disk only up to `cut`; the batch runner, started
// before the next run, leaves the batch alone; the next run appends the
// rest, so the batch is what an uninterrupted run makes.
TEST_F(BatchAppendRecoveryTest, ATornAppendIsCompletedWhereverItWasCut) {
  const long at = StopPointWithTheAppendWritten();
  ASSERT_GT(at, 0);
  const OpenAppend open = *OpenAppendInJournal();
  fs::current_path(Dir());
  for (std::uintmax_t cut : {std::uintmax_t{1}, open.length / 3, open.length / 2, open.length - 1}) {
    const std::string what = "cut at byte " + std::to_string(cut) + " of " + std::to_string(open.length);
    StoppedAt(at, "cut" + std::to_string(cut));
    fs::resize_file("fax/rared.bat", open.start + cut);
    const ProgramRun runner = RunProgram(TARVELIN_BATCH_BINARY, {});
    EXPECT_EQ(runner.exitCode, 0) << what << ": " << runner.out << runner.err;
    EXPECT_NE(runner.out.find(kDeclined), std::string::npos) << what << ": " << runner.out;
    EXPECT_EQ(fs::file_size("fax/rared.bat"), open.start + cut) << what;
    RunNormally(what);
    ExpectTheBatchOfAnUninterruptedRun(what);
    EXPECT_NE(ReadText("tarvelin.log").find("when it stopped are completed"), std::string::npos) << what;
    fs::current_path(Dir());
  }
}

// A backup of the directory taken after the stop and copied back: every
// file has a new identity, and the batch's content decides.
TEST_F(BatchAppendRecoveryTest, ARestoredBackupAppendsNothingTwice) {
  const long at = StopPointWithTheAppendWritten();
  ASSERT_GT(at, 0);
  const fs::path stopped = fs::current_path();
  fs::current_path(Dir());
  for (const std::uintmax_t cut : {std::uintmax_t{0}, std::uintmax_t{40}}) {  // the whole text, and cut short
    const std::string what = "restored backup cut short by " + std::to_string(cut);
    const fs::path restored = Dir() / ("restored" + std::to_string(cut));
    fs::copy(stopped, restored, fs::copy_options::recursive);
    fs::current_path(restored);
    fs::resize_file("fax/rared.bat", fs::file_size("fax/rared.bat") - cut);
    RunNormally(what);
    ExpectTheBatchOfAnUninterruptedRun(what);
    fs::current_path(Dir());
  }
}

// Line 7 names another directory after a stop that left requests, already
// deleted from the area, in the old one.
TEST_F(BatchAppendRecoveryTest, AWorkListLeftInTheOldWorkDirectoryIsFinishedThere) {
  ASSERT_GT(StopPoint([] {
              return fs::exists("work/rared.tmp") && !HasRecord("J ") && LiveMessages(kFormats[0].Area()) == 0;
            }),
            0);
  fs::create_directory("work2");
  ReplaceInFile("Tarvelin.cfg", "\r\nwork/\r\n", "\r\nwork2/\r\n");
  RunNormally("line 7 changed");
  ExpectTheBatchOfAnUninterruptedRun("line 7 changed");
  EXPECT_NE(ReadText("tarvelin.log").find("The work list left in \"work/\" by an earlier run is finished there first"),
            std::string::npos);
  EXPECT_FALSE(fs::exists("work/rared.tmp"));
}

TEST_F(BatchAppendRecoveryTest, ATornAppendInTheOldWorkDirectoryKeepsTheRunnerAwayAndIsCompleted) {
  ASSERT_GT(StopPointWithTheAppendWritten(), 0);
  const OpenAppend open = *OpenAppendInJournal();
  fs::resize_file("fax/rared.bat", open.start + open.length / 2);
  fs::create_directory("work2");
  ReplaceInFile("Tarvelin.cfg", "\r\nwork/\r\n", "\r\nwork2/\r\n");
  const ProgramRun runner = RunProgram(TARVELIN_BATCH_BINARY, {});
  EXPECT_NE(runner.out.find(kDeclined), std::string::npos) << runner.out << runner.err;
  RunNormally("line 7 changed after a torn append");
  ExpectTheBatchOfAnUninterruptedRun("line 7 changed after a torn append");
}

// The storage dropped the journal after the append was confirmed: the batch
// holds jobs the journal knows nothing of, and the run refuses to guess.
TEST_F(BatchAppendRecoveryTest, AJournalThatLostItsRecordsStopsEveryRunAndChangesNothing) {
  ASSERT_GT(StopPoint([] {
              return fs::exists("work/rared.tmp") && HasRecord("B ");
            }),
            0);
  fs::remove("work/rared.jnl");
  const std::string batch = ReadText("fax/rared.bat");
  for (int run = 0; run < 2; ++run) {
    const ProgramRun refused = RunProgram(TARVELIN_BINARY, {"/A"});
    EXPECT_EQ(refused.exitCode, 33) << refused.out << refused.err;
    EXPECT_EQ(ReadText("fax/rared.bat"), batch);
    EXPECT_TRUE(fs::exists("work/rared.tmp"));
  }
  EXPECT_NE(ReadText("tarvelin.log").find("ERROR 33 - The run journal and Rared.bat disagree"), std::string::npos);
  const ProgramRun runner = RunProgram(TARVELIN_BATCH_BINARY, {});
  EXPECT_NE(runner.out.find(kDeclined), std::string::npos) << runner.out << runner.err;
  EXPECT_EQ(ReadText("fax/rared.bat"), batch);

  // The operator takes the jobs out of the batch: they are appended once.
  fs::resize_file("fax/rared.bat", 0);
  RunNormally("jobs taken out of the batch");
  ExpectTheBatchOfAnUninterruptedRun("jobs taken out of the batch");
}

}  // namespace
}  // namespace tv::e2e
