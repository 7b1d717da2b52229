/*
 * Runs the record-file helpers on real files in a temporary directory, with a platform hook that
 * sees each file operation before the system does. The hook counts attempts per operation and can
 * answer with a scripted DOS error, so retry limits show up as exact counts. Pauses go to a
 * recorder instead of the clock, which lets a test compare long waits without sitting through
 * them. Hook, delay, clock and pending I/O result outlive a single test, so the fixture clears
 * them at the end. Many files are created in one letter case and opened in another, which
 * exercises the name lookup as well.
 */
#include "msgbase/shared_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_clock.h"
#include "platform/fault_injection.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

namespace tv::msgbase {
namespace {

namespace fs = std::filesystem;
using platform::FileOp;
using tv::testing::Bytes;
using tv::testing::ReadBytes;
using tv::testing::WriteBytes;

// Counts the attempts of each operation and answers from a script: the
// first `failures` attempts of `op` get `error`, the rest go to the system.
struct FaultScript {
  explicit FaultScript(FileOp failingOp = FileOp::Open, int failureCount = 0, platform::DosError answer = 0)
      : op(failingOp), failures(failureCount), error(answer) {}

  FileOp op;
  int failures;
  platform::DosError error;
  std::map<FileOp, int> attempts;
  std::function<void(FileOp)> observe;

  // The hook keeps a pointer to this script, so the script has to stay alive and in place for as
  // long as the hook can be called.
  void Install() {
    platform::SetFaultHook([this](FileOp seen) -> std::optional<platform::DosError> {
      // Counting comes before the decision, so refused attempts are included and the first one is
      // number 1. With failures = 3, attempts 1 to 3 get the error and attempt 4 reaches the
      // system.
      const int attempt = ++attempts[seen];
      // The observer runs before the operation is carried out and therefore sees the file as it
      // was until then.
      if (observe) observe(seen);
      if (seen == op && attempt <= failures) return error;
      return std::nullopt;
    });
  }
};

// Far above any retry limit tested here, so the scripted error does not run out before the helper
// gives up.
constexpr int kAlways = 1 << 30;

class SharedFileTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Without this recorder a lock refused for good would really pause 150 times.
    platform::SetDelayForTesting([this](unsigned ms) { delays.push_back(ms); });
  }
  void TearDown() override {
    platform::SetFaultHook(nullptr);
    platform::SetDelayForTesting(nullptr);
    platform::SetClockForTesting(nullptr);
    platform::TakeIoResult();
    TempDirTest::TearDown();
  }

  std::vector<unsigned> delays;
};

// Values repeat after 256 bytes, since each index is cut to its low byte: byte 256 is 0 again.
Bytes Sequence(std::size_t n) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

TEST_F(SharedFileTest, OpenReadAndWriteRetryOnlyWhileAccessIsDenied) {
  WriteBytes("msghdr.bbs", Sequence(187 * 2));
  struct Case {
    const char* what;
    FileOp op;
    int failures;
    platform::DosError error;
    // Attempts expected for op alone. A limit of 150 includes the first try, and three refusals
    // followed by a success make 4.
    int attempts;
    bool ok;
  };
  const Case cases[] = {
      {"denied for good", FileOp::Open, kAlways, 5, 150, false},
      {"denied three times", FileOp::Open, 3, 5, 4, true},
      {"other error", FileOp::Open, 1, 4, 1, false},
      {"denied for good", FileOp::Read, kAlways, 5, 150, false},
      {"denied three times", FileOp::Read, 3, 5, 4, true},
      {"other error", FileOp::Read, 1, 100, 1, false},
      {"denied for good", FileOp::Write, kAlways, 5, 150, false},
      {"denied three times", FileOp::Write, 3, 5, 4, true},
      {"other error", FileOp::Write, 1, 101, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " on op " + std::to_string(static_cast<int>(c.op)));
    RecordFile file;
    ASSERT_TRUE(BindFileName(file, "MSGHDR.BBS"));
    FaultScript script{c.op, c.failures, c.error};
    // Installed before the open, so the Open cases hit it. In the Read and Write cases the open
    // passes, because the script refuses only its own operation.
    script.Install();
    bool ok = OpenExisting(file, 187, platform::kReadWriteDenyNone);
    std::uint8_t buffer[187 * 2];
    std::uint32_t records = 0;
    // Replaces the result of the open, so ok speaks for the operation under test.
    if (c.op == FileOp::Read) ok = ReadRecords(file, buffer, 2, records);
    if (c.op == FileOp::Write) ok = WriteRecords(file, buffer, 1);
    EXPECT_EQ(script.attempts[c.op], c.attempts);
    EXPECT_EQ(ok, c.ok);
    // A success after three refusals must report 0, not the error 5 of the earlier attempts.
    EXPECT_EQ(LastIoError(), c.ok ? 0 : c.error);
    EXPECT_EQ(platform::PeekIoResult(), 0) << "nothing is left pending";
    if (c.op == FileOp::Read && c.ok) {
      EXPECT_EQ(records, 2u);
    }
    // The hook points to this round's script, so it is removed before the script goes out of
    // scope.
    platform::SetFaultHook(nullptr);
    CloseFile(file);
  }
  EXPECT_TRUE(delays.empty()) << "no pause between these attempts";
}

TEST_F(SharedFileTest, RecordsAreCountedInTheRecordSize) {
  // 424 bytes: two whole records of 187 and a rest of 50.
  Bytes fixture = Sequence(187 * 2 + 50);
  WriteBytes("MsgHdr.Bbs", fixture);
  RecordFile file;
  ASSERT_TRUE(BindFileName(file, "MSGHDR.BBS"));
  ASSERT_TRUE(OpenExisting(file, 187, platform::kReadWriteDenyNone));
  std::uint8_t record[187 * 2];
  std::uint32_t got = 0;
  // Record 1 starts at byte 187, which leaves 237 bytes: one whole record and the 50 byte rest.
  // Asking for two records still succeeds, and the count tells how many are complete.
  ASSERT_TRUE(SeekRecord(file, 1));
  ASSERT_TRUE(ReadRecords(file, record, 2, got));
  EXPECT_EQ(got, 1u) << "the partial record at the end does not count";
  EXPECT_EQ(Bytes(record, record + 187), Bytes(fixture.begin() + 187, fixture.begin() + 374));

  const Bytes replacement(187, 0xAB);
  ASSERT_TRUE(SeekRecord(file, 0));
  ASSERT_TRUE(WriteRecords(file, replacement.data(), 1));
  EXPECT_EQ(CloseFile(file), 0);
  const Bytes after = ReadBytes("MsgHdr.Bbs");
  EXPECT_EQ(Bytes(after.begin(), after.begin() + 187), replacement);
  // The write covers bytes 0 to 186 only; the second record and the partial one must survive.
  EXPECT_EQ(Bytes(after.begin() + 187, after.end()), Bytes(fixture.begin() + 187, fixture.end()));
  // The open has to find the existing mixed-case file rather than create a second one in lower
  // case.
  EXPECT_FALSE(fs::exists("msghdr.bbs"));
}

TEST_F(SharedFileTest, LockRangeRetriesRefusalsWithADelayAfterEach) {
  WriteBytes("area.jhr", Bytes(64));
  struct Case {
    const char* what;
    int failures;
    platform::DosError error;
    int attempts;
    // A refusal is followed by a pause even when it is the last one, so 150 refusals give 150
    // pauses, while three refusals and a success give 3.
    std::size_t delays;
    // Error 1 means that locking is not available and counts as success, so the result is 0. Error
    // 6 is handed back after a single attempt.
    platform::DosError result;
  };
  const Case cases[] = {
      {"refused for good", kAlways, 33, 150, 150, 33},
      {"refused three times", 3, 33, 4, 3, 0},
      {"no file sharing", kAlways, 1, 1, 0, 0},
      {"other error", kAlways, 6, 1, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordFile file;
    BindFileName(file, "AREA.JHR");
    ASSERT_TRUE(OpenExisting(file, 1, platform::kReadWriteDenyNone));
    delays.clear();
    FaultScript script{FileOp::Lock, c.failures, c.error};
    script.Install();
    EXPECT_EQ(LockRange(file, 0, 1), c.result);
    EXPECT_EQ(script.attempts[FileOp::Lock], c.attempts);
    EXPECT_EQ(delays, std::vector<unsigned>(c.delays, 100));
    platform::SetFaultHook(nullptr);
  }
}

TEST_F(SharedFileTest, TryLockAndUnlockMakeOneAttempt) {
  WriteBytes("area.sqd", Bytes(64));
  RecordFile file;
  BindFileName(file, "AREA.SQD");
  ASSERT_TRUE(OpenExisting(file, 1, platform::kReadWriteDenyNone));
  for (platform::DosError answer : {platform::DosError{33}, platform::DosError{1}}) {
    FaultScript script{FileOp::Lock, kAlways, answer};
    script.Install();
    // The same reading of error 1 as in LockRange, but a refusal with 33 comes back at once.
    EXPECT_EQ(TryLockRange(file, 0, 1), answer == 1 ? 0 : 33);
    EXPECT_EQ(script.attempts[FileOp::Lock], 1);
  }
  platform::SetFaultHook(nullptr);
  EXPECT_EQ(TryLockRange(file, 0, 1), 0);
  EXPECT_EQ(UnlockRange(file, 0, 1), 0);
  EXPECT_TRUE(delays.empty());
}

TEST_F(SharedFileTest, LockHeldByAnotherProgramIsWaitedForThenRefused) {
  WriteBytes("msginfo.bbs", Bytes(406));
  // Another board program: a classic fcntl write lock on the area byte.
  tv::testing::LockHolder other("msginfo.bbs", 406);
  ASSERT_TRUE(other.Locked());

  RecordFile file;
  BindFileName(file, "MSGINFO.BBS");
  ASSERT_TRUE(OpenExisting(file, 406, platform::kReadWriteDenyNone));
  FaultScript counter;  // counts, answers nothing
  counter.Install();
  // The offset is in bytes although the record size is 406: it is the byte just behind the 406
  // byte file. Counted in records it would miss the other program's lock.
  EXPECT_EQ(LockRange(file, 406, 1), 33);
  EXPECT_EQ(counter.attempts[FileOp::Lock], 150);
  unsigned waited = 0;
  for (unsigned ms : delays) waited += ms;
  // 150 pauses of 100 ms, recorded and not really waited.
  EXPECT_EQ(waited, 15000u);

  other.Release();
  EXPECT_EQ(LockRange(file, 406, 1), 0);
  // The counter runs on from the 150 refused attempts; one more is enough once the lock is free.
  EXPECT_EQ(counter.attempts[FileOp::Lock], 151);
  EXPECT_EQ(UnlockRange(file, 406, 1), 0);
}

TEST_F(SharedFileTest, ReadFileAtReadsABlockOfANamedFile) {
  const Bytes fixture = Sequence(300);
  WriteBytes("Area.Jdx", fixture);
  FaultScript counter;
  counter.Install();
  std::uint8_t buffer[8] = {};
  EXPECT_EQ(ReadFileAt("AREA.JDX", buffer, 8, 100), 0);
  EXPECT_EQ(Bytes(buffer, buffer + 8), Bytes(fixture.begin() + 100, fixture.begin() + 108));
  EXPECT_EQ(ReadFileHead("area.jdx", buffer, 4), 0);
  EXPECT_EQ(Bytes(buffer, buffer + 4), Bytes(fixture.begin(), fixture.begin() + 4));
  // One open for each of the two calls.
  EXPECT_EQ(counter.attempts[FileOp::Open], 2);

  EXPECT_EQ(ReadFileAt("MISSING.JDX", buffer, 8, 0), kReadMissingFile);
  // A missing directory gives the same answer as a missing file.
  EXPECT_EQ(ReadFileHead("NODIR\\MISSING.JDX", buffer, 8), kReadMissingFile);
  EXPECT_EQ(counter.attempts[FileOp::Open], 2) << "a missing file is not opened";
  EXPECT_EQ(platform::PeekIoResult(), 0);
}

TEST_F(SharedFileTest, WriteFileAtCreatesAMissingFileAndWritesAtTheOffset) {
  FaultScript counter;
  counter.Install();
  EXPECT_EQ(WriteFileAt("AREA.SQD", "ABCD", 4, 400), 0);
  // The 400 bytes in front of the offset were not written by the caller and must read as zeros.
  Bytes expected(400, 0);
  expected.insert(expected.end(), {'A', 'B', 'C', 'D'});
  EXPECT_EQ(ReadBytes("area.sqd"), expected);

  EXPECT_EQ(WriteFileHead("AREA.SQD", "xy", 2), 0);  // an existing file keeps its length
  expected[0] = 'x';
  expected[1] = 'y';
  EXPECT_EQ(ReadBytes("area.sqd"), expected);
  EXPECT_EQ(counter.attempts[FileOp::Write], 2);

  // Count 0 only makes sure the file is there.
  EXPECT_EQ(WriteFileHead("AREA.SQI", nullptr, 0), 0);
  EXPECT_EQ(WriteFileHead("AREA.SQD", nullptr, 0), 0);
  // Still 2: a count of 0 issues no write, which is why a null buffer is accepted.
  EXPECT_EQ(counter.attempts[FileOp::Write], 2);
  EXPECT_TRUE(fs::exists("area.sqi"));
  EXPECT_EQ(fs::file_size("area.sqi"), 0u);
  EXPECT_EQ(ReadBytes("area.sqd"), expected);

  // Only the file is created on demand, not its directory.
  EXPECT_EQ(WriteFileHead("NODIR\\AREA.SQL", "x", 1), platform::kPathNotFound);
  EXPECT_EQ(platform::PeekIoResult(), 0);
}

TEST_F(SharedFileTest, ExtendFileAppendsZerosInPiecesOf8000) {
  struct Case {
    std::size_t initial;  // SIZE_MAX: no file
    std::uint32_t size;
    // File size seen as each write begins. From 0 to 20000 the pieces are 8000, 8000 and 4000, so
    // the sizes are 0, 8000 and 16000; an empty list means that the file was already long enough
    // and is not cut.
    std::vector<std::uintmax_t> sizesBeforeEachWrite;
    std::size_t finalSize;
  };
  const std::size_t kMissing = SIZE_MAX;
  const Case cases[] = {
      {0, 20000, {0, 8000, 16000}, 20000},
      {kMissing, 20000, {0, 8000, 16000}, 20000},
      {10, 5, {}, 10},
      {10, 10, {}, 10},
      {100, 8100, {100}, 8100},
      {0, 16000, {0, 8000}, 16000},
      {0, 16001, {0, 8000, 16000}, 16001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.initial) + " -> " + std::to_string(c.size));
    fs::remove("msgtxt.bbs");
    // Filled with a nonzero byte so that old content can be told from the appended zeros.
    if (c.initial != kMissing) WriteBytes("msgtxt.bbs", Bytes(c.initial, 0x55));
    std::vector<std::uintmax_t> sizesSeen;
    FaultScript counter;
    counter.observe = [&](FileOp op) {
      if (op == FileOp::Write) sizesSeen.push_back(fs::file_size("msgtxt.bbs"));
    };
    counter.Install();
    EXPECT_EQ(ExtendFile("MSGTXT.BBS", c.size), 0);
    platform::SetFaultHook(nullptr);
    EXPECT_EQ(sizesSeen, c.sizesBeforeEachWrite);
    const Bytes after = ReadBytes("msgtxt.bbs");
    ASSERT_EQ(after.size(), c.finalSize);
    // SIZE_MAX has to be turned into 0 first; the minimum would otherwise claim that the whole new
    // file is old content.
    const std::size_t kept = c.initial == kMissing ? 0 : std::min(c.initial, c.finalSize);
    EXPECT_EQ(Bytes(after.begin(), after.begin() + kept), Bytes(kept, 0x55));
    EXPECT_EQ(Bytes(after.begin() + kept, after.end()), Bytes(after.size() - kept, 0));
  }
}

TEST_F(SharedFileTest, FileExistsAndFileSizeOfFindNamesInAnyCase) {
  WriteBytes("Rared.Tmp", Bytes(10));
  WriteBytes(".lastread", Bytes(3));
  fs::create_directory("work");
  platform::SetPendingIoResult(101);
  EXPECT_TRUE(FileExists("RARED.TMP"));
  EXPECT_EQ(platform::PeekIoResult(), 0) << "an earlier pending result is discarded";
  EXPECT_TRUE(FileExists(".LASTREAD"));
  EXPECT_FALSE(FileExists("WORK"));
  EXPECT_FALSE(FileExists("MISSING.TMP"));

  EXPECT_EQ(FileSizeOf("rared.tmp"), 10);
  EXPECT_EQ(FileSizeOf(".LastRead"), 3);
  // A directory is found but has no size, so it gives 0, while -1 is kept for names that do not
  // exist.
  EXPECT_EQ(FileSizeOf("WORK"), 0);
  EXPECT_EQ(FileSizeOf("MISSING.TMP"), -1);
  EXPECT_EQ(FileSizeOf("NODIR\\MISSING.TMP"), -1);
}

TEST_F(SharedFileTest, MakeUniqueNameGivesAFreeNameAndLeavesNoFile) {
  fs::create_directory("area");
  // The separator is added only where it is absent, so both spellings lead to the same form.
  for (const char* dir : {"AREA", "AREA\\"}) {
    const std::string name = MakeUniqueName(dir);
    ASSERT_EQ(name.rfind("AREA\\", 0), 0u) << name;
    EXPECT_GT(name.size(), 5u);
    // The search starts behind the five characters of the prefix, so a doubled separator would be
    // caught here.
    EXPECT_EQ(name.find('\\', 5), std::string::npos) << name;
    EXPECT_FALSE(FileExists(name));
  }
  // The name is not reserved by a file; creating one is left to the caller.
  EXPECT_TRUE(fs::is_empty("area"));
  EXPECT_EQ(MakeUniqueName("MISSING"), "");
  EXPECT_EQ(platform::PeekIoResult(), 0);
}

TEST_F(SharedFileTest, CurrentStampComesFromTheClock) {
  const platform::LocalDateTime fixed{2024, 3, 5, 13, 47, 58};
  platform::SetClockForTesting(&fixed);
  // Packed DOS format with the date in the high word: 44 years after 1980, month 3, day 5 give
  // 0x5865. The low word holds 13:47 and 58 / 2 = 29 two-second units, 0x6DFD.
  EXPECT_EQ(CurrentStamp(), 0x58656DFDu);
}

}  // namespace
}  // namespace tv::msgbase
