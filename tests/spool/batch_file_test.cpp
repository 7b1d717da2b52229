/*
 * Follows the fax batch through AppendToBatch, TakeOverBatch and FindBatchSize on real files under
 * fax/. Jobs are appended to rared.bat, a take-over renames it to rared.run, and its size can
 * still be found by file identity after that rename. Append and take-over both wait for a lock on
 * the batch, which a LockHolder takes here to play the other party. Callbacks installed as the
 * delay hook count the waits and release the lock or rename files between two tries, so each race
 * happens at a chosen point and not by chance.
 */
#include "spool/batch_file.h"

#include <gtest/gtest.h>

#include <ostream>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/dos_clock.h"
#include "platform/dos_file.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"
#include "support/case_name.h"

namespace tv::spool {
namespace {

using platform::kOk;
using testing::FilesIn;
using testing::ReadText;
using testing::WriteText;

constexpr const char* kJob = "FAXSEND 555-1212 WORK\\1.txt\r\n\r\n";

class BatchFileTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    std::filesystem::create_directory("fax");
  }
  void TearDown() override {
    // The tests' callbacks capture locals of the test body by reference, and those are gone by
    // now. Left installed, a callback would touch dead variables as soon as a later test had to
    // wait.
    platform::SetDelayForTesting(nullptr);
    TempDirTest::TearDown();
  }
};

TEST_F(BatchFileTest, AppendCreatesALowerCaseBatchAndKeepsAnExistingOneInAnyCase) {
  ASSERT_EQ(AppendToBatch("fax/", kJob, {}), kOk);
  EXPECT_EQ(FilesIn("fax"), std::vector<std::string>{"rared.bat"});
  // On a file system that tells case apart, an append looking only for the lower-case name would
  // miss this file and start a second one; the listing of the directory below would then show two
  // names.
  std::filesystem::rename("fax/rared.bat", "fax/RARED.BAT");
  ASSERT_EQ(AppendToBatch("fax/", "SECOND\r\n\r\n", {}), kOk);
  EXPECT_EQ(FilesIn("fax"), std::vector<std::string>{"RARED.BAT"});
  EXPECT_EQ(ReadText("fax/RARED.BAT"), std::string(kJob) + "SECOND\r\n\r\n");
}

// What is there before the append, and what the file holds after it.
struct TextEndCase {
  const char* before;
  const char* after;
};

// What the case is about, for the test name and gtest's messages.
void PrintTo(const TextEndCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.before)); }

// BatchFileTest already derives from gtest's Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class BatchTextEndTest : public BatchFileTest, public ::testing::WithParamInterface<TextEndCase> {};

TEST_P(BatchTextEndTest, JobStartsOnALineOfItsOwn) {
  WriteText("fax/rared.bat", GetParam().before);
  ASSERT_EQ(AppendToBatch("fax/", "NEXT\r\n", {}), kOk);
  EXPECT_EQ(ReadText("fax/rared.bat"), GetParam().after);
}

// Trailing 0x1A bytes go first, then a CR LF is added unless the text is empty or already ends in
// one. "OLD" with two end marks shrinks to "OLD", which is a torn line, and so becomes "OLD", CR
// LF, "NEXT", CR LF. A lone CR does not count as a line end: it stays and a full CR LF follows it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchTextEndTest,
    ::testing::Values(TextEndCase{"", "NEXT\r\n"},                                  // empty file
                      TextEndCase{"OLD\r\n", "OLD\r\nNEXT\r\n"},                     // whole lines
                      TextEndCase{"OLD\r\nTORN", "OLD\r\nTORN\r\nNEXT\r\n"},         // a cut-off last line
                      TextEndCase{"OLD\r", "OLD\r\r\nNEXT\r\n"},                     // cut between CR and LF
                      TextEndCase{"OLD\r\n\x1a", "OLD\r\nNEXT\r\n"},                 // DOS end mark
                      TextEndCase{"OLD\x1a\x1a", "OLD\r\nNEXT\r\n"}),
    tv::testing::PrintedCase());               // end mark after a torn line

TEST_F(BatchFileTest, HooksSeeTheStateBeforeTheWriteAndAFailureWritesNothing) {
  WriteText("fax/rared.bat", "OLD\r\n");
  platform::FileIdentity expected;
  ASSERT_EQ(platform::IdentityOf("fax/rared.bat", expected), kOk);
  BatchFileState seen;
  std::string seenData;
  bool done = false;
  BatchAppendHooks hooks{[&](const BatchFileState& state, std::string_view data) {
                           seen = state;
                           // Reading the file inside the hook proves the order: `done` turns true
                           // only if the job is already in the file when afterAppend runs.
                           seenData = data;
                         },
                         [&] { done = ReadText("fax/rared.bat") == std::string("OLD\r\n") + kJob; }};
  ASSERT_EQ(AppendToBatch("fax/", kJob, hooks), kOk);
  EXPECT_EQ(seen.identity, expected);
  // The size is the one before the write: "OLD" and its CR LF make 5 bytes.
  EXPECT_EQ(seen.size, 5);
  EXPECT_EQ(seenData, kJob);
  EXPECT_TRUE(done);

  // An exception from beforeAppend must reach the caller before a byte is written, so that no job
  // gets into the batch without its journal record.
  hooks.beforeAppend = [](const BatchFileState&, std::string_view) { throw std::runtime_error("journal full"); };
  hooks.afterAppend = [&] { ADD_FAILURE() << "afterAppend after a failed beforeAppend"; };
  EXPECT_THROW(AppendToBatch("fax/", "LOST\r\n", hooks), std::runtime_error);
  EXPECT_EQ(ReadText("fax/rared.bat"), std::string("OLD\r\n") + kJob);
}

TEST_F(BatchFileTest, AppendWaitsForTheBatchLock) {
  WriteText("fax/rared.bat", "");
  // An F_OFD_SETLK lock belongs to the open file description, so it conflicts with other
  // descriptions even within one process, where a classic POSIX lock would not.
  testing::LockHolder holder("fax/rared.bat", 0, 1, F_OFD_SETLK);
  ASSERT_TRUE(holder.Locked());
  int waits = 0;
  platform::SetDelayForTesting([&](unsigned) {
    // The lock goes during the third wait, so a count of exactly 3 shows that the next try
    // succeeds and no further delay is asked for.
    if (++waits == 3) holder.Release();
  });
  ASSERT_EQ(AppendToBatch("fax/", kJob, {}), kOk);
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(ReadText("fax/rared.bat"), kJob);
}

TEST_F(BatchFileTest, AppendGivesUpWithALockViolationWhenTheLockStaysTaken) {
  WriteText("fax/rared.bat", "");
  testing::LockHolder holder("fax/rared.bat", 0, 1, F_OFD_SETLK);
  unsigned waited = 0;
  // Sums the milliseconds asked for, so the limit is checked by the total wait and not by the
  // number or length of the single waits.
  platform::SetDelayForTesting([&](unsigned ms) { waited += ms; });
  EXPECT_EQ(AppendToBatch("fax/", kJob, {}), platform::kLockViolation);
  EXPECT_GE(waited, 25000u);  // about 30 seconds
  EXPECT_LE(waited, 35000u);
  EXPECT_EQ(ReadText("fax/rared.bat"), "");
}

// The runner renames the batch away while an append waits for the lock:
// the job must go into a fresh Rared.bat, not into the file being run.
TEST_F(BatchFileTest, AppendThatLosesTheRaceToATakeOverStartsAFreshBatch) {
  WriteText("fax/rared.bat", "TAKEN\r\n");
  testing::LockHolder holder("fax/rared.bat", 0, 1, F_OFD_SETLK);
  platform::SetDelayForTesting([&](unsigned) {
    // The rename can be done only once, hence the test for rared.run. It comes before the release,
    // so the append gets the lock when the name has already moved. A rename keeps the inode: a
    // descriptor opened earlier now leads to rared.run, and holding its lock does not make it the
    // current batch.
    if (!std::filesystem::exists("fax/rared.run")) {
      std::filesystem::rename("fax/rared.bat", "fax/rared.run");
      holder.Release();
    }
  });
  ASSERT_EQ(AppendToBatch("fax/", kJob, {}), kOk);
  EXPECT_EQ(ReadText("fax/rared.run"), "TAKEN\r\n");
  EXPECT_EQ(ReadText("fax/rared.bat"), kJob);
}

TEST_F(BatchFileTest, TakeOverRenamesTheBatchUnlessDeclined) {
  // The outcome starts as a value other than the expected one, so a call that never sets it fails
  // the test.
  TakeOver outcome = TakeOver::kTaken;
  ASSERT_EQ(TakeOverBatch("fax/", nullptr, outcome), kOk);
  EXPECT_EQ(outcome, TakeOver::kNoBatch);

  WriteText("fax/RARED.BAT", kJob);
  // Declining is a normal result: the call still returns kOk, and the file keeps even the case of
  // its name.
  ASSERT_EQ(TakeOverBatch("fax/", [] { return false; }, outcome), kOk);
  EXPECT_EQ(outcome, TakeOver::kDeclined);
  EXPECT_EQ(FilesIn("fax"), std::vector<std::string>{"RARED.BAT"});

  ASSERT_EQ(TakeOverBatch("fax/", [] { return true; }, outcome), kOk);
  EXPECT_EQ(outcome, TakeOver::kTaken);
  EXPECT_EQ(FilesIn("fax"), std::vector<std::string>{"rared.run"});
  EXPECT_EQ(ReadText("fax/rared.run"), kJob);
}

TEST_F(BatchFileTest, TakeOverWaitsForAnAppendInProgress) {
  WriteText("fax/rared.bat", kJob);
  testing::LockHolder holder("fax/rared.bat", 0, 1, F_OFD_SETLK);
  bool renamedUnderForeignLock = false;
  int waits = 0;
  platform::SetDelayForTesting([&](unsigned) {
    ++waits;
    // Looks before the lock is released: a rared.run found here would mean the batch was renamed
    // while the other party still held it.
    renamedUnderForeignLock |= std::filesystem::exists("fax/rared.run");
    holder.Release();
  });
  TakeOver outcome = TakeOver::kNoBatch;
  ASSERT_EQ(TakeOverBatch("fax/", nullptr, outcome), kOk);
  EXPECT_EQ(outcome, TakeOver::kTaken);
  EXPECT_EQ(waits, 1);
  EXPECT_FALSE(renamedUnderForeignLock);
}

TEST_F(BatchFileTest, FindBatchSizeFollowsTheFileThroughTheTakeOver) {
  WriteText("fax/rared.bat", kJob);
  platform::FileIdentity identity;
  ASSERT_EQ(platform::IdentityOf("fax/rared.bat", identity), kOk);
  EXPECT_EQ(FindBatchSize("fax/", identity), std::string(kJob).size());
  std::filesystem::rename("fax/rared.bat", "fax/rared.run");
  // The new rared.bat has 12 bytes against the job's 31, so a lookup by name would give a
  // different size. It is also created while rared.run still exists, so the two cannot share an
  // identity.
  WriteText("fax/rared.bat", "OTHER FILE\r\n");
  EXPECT_EQ(FindBatchSize("fax/", identity), std::string(kJob).size());
  std::filesystem::remove("fax/rared.run");
  EXPECT_EQ(FindBatchSize("fax/", identity), std::nullopt);
}

}  // namespace
}  // namespace tv::spool
