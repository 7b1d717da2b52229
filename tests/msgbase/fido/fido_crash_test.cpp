// A Fido area after a deletion or a save that stopped at any step: the
// process is killed just before its n-th write, rename or erase (for every
// n), or its writes fail from the n-th on (a full disk). Afterwards the area
// holds exactly the messages of before or of after the operation, each one
// whole, the check finds nothing but the temporary file of an unfinished
// save, and the operation done again completes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "msgbase/fido/fido_msg_base.h"
#include "msgbase/fido/fido_records.h"
#include "msgbase/fido/msg_fixture.h"
#include "platform/dos_clock.h"
#include "platform/dos_error.h"
#include "platform/fault_injection.h"
#include "support/temp_dir.h"

namespace tv::msgbase {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::Bytes;
using testing::ReadBytes;
using testing::WriteBytes;
using testing::fido::MsgBytes;
using testing::fido::MsgFixture;

using AreaFiles = std::map<std::string, Bytes>;  // message file name -> bytes

constexpr int kKilled = 70;
constexpr int kFinished = 71;
constexpr int kFailed = 72;
constexpr int kMaxSteps = 1000;

bool ChangesTheDisk(platform::FileOp op) {
  return op == platform::FileOp::Write || op == platform::FileOp::Rename || op == platform::FileOp::Erase;
}

// The message files of the area; temporary files are no messages.
AreaFiles MessageFiles() {
  AreaFiles files;
  for (const auto& entry : fs::directory_iterator("area")) {
    const std::string name = entry.path().filename().string();
    if (!fido::IsTemporaryName(name)) files[name] = ReadBytes(entry.path());
  }
  return files;
}

std::vector<std::string> TemporaryFiles() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator("area")) {
    if (fido::IsTemporaryName(entry.path().filename().string())) names.push_back(entry.path().filename().string());
  }
  return names;
}

// A scan reads every message whole.
void ExpectEveryMessageReadsWhole() {
  FidoMsgBase reader;
  reader.BindArea("area");
  int guard = 0;
  for (reader.ScanFrom(1); reader.ScanFound() && guard < 100; reader.ScanNext(), ++guard) {
    reader.LoadHeader();
    reader.BeginTextRead();
    while (!reader.AtTextEnd()) reader.NextTextLine(78);
    EXPECT_EQ(reader.LastReadError(), 0) << reader.MessageNumber();
  }
  EXPECT_LT(guard, 100);
}

void ExpectSoundExceptAnUnfinishedSave() {
  FidoMsgBase checker;
  checker.BindArea("area");
  const AreaReport report = checker.CheckArea();
  for (const AreaProblem& problem : report) {
    EXPECT_TRUE(fido::IsTemporaryName(problem.file)) << problem.file << ": " << problem.what;
  }
  EXPECT_LE(report.size(), 1u);
}

class FidoCrashTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    platform::LocalDateTime fixed;
    fixed.year = 2026, fixed.month = 12, fixed.day = 20, fixed.hour = 9;
    platform::SetClockForTesting(&fixed);
    MakeArea();
    before = MessageFiles();
  }
  void TearDown() override {
    platform::SetFaultHook(nullptr);
    platform::SetClockForTesting(nullptr);
    TempDirTest::TearDown();
  }

  static void MakeArea() {
    fs::remove_all("area");
    fs::create_directory("area");
    for (int number : {2, 3, 4, 5}) {
      MsgFixture m;
      m.from = "Caller " + std::to_string(number);
      m.text = "Please fax this.\r" + std::string(300 * number, 'x') + "\r\0"s;
      WriteBytes("area/" + std::to_string(number) + ".msg", MsgBytes(m));
    }
  }

  // Deletes message 3 in the middle of a scan.
  static ErrorCode DeleteThree() {
    FidoMsgBase base;
    base.BindArea("area");
    base.ScanFrom(3);
    base.LoadHeader();
    return base.DeleteMessage();
  }

  // Saves a short letter: appending writes each text byte on its own, so
  // every byte is a step.
  static ErrorCode SaveLetter() {
    FidoMsgBase base;
    base.BindArea("area");
    base.BeginNewMessage();
    base.PutSenderName("New Caller");
    base.PutRecipientName("Fax Desk");
    base.PutSubject("555-0199/Crash");
    base.PutDateText("12-20-26");
    base.PutTimeText("09:00");
    base.PutDestAddress({2, 250, 14, 3});
    base.PutOrigAddress({2, 250, 1, 0});
    for (int i = 0; i < 3; ++i) base.AddLine("Line " + std::to_string(i) + " of a letter that must arrive whole.");
    base.FlagPrivate(true);
    return base.SaveMessage();
  }

  // What the operation leaves when nothing stops it.
  AreaFiles After(const std::function<ErrorCode()>& operation) {
    EXPECT_EQ(operation(), 0);
    AreaFiles files = MessageFiles();
    MakeArea();
    return files;
  }

  // Runs the operation in a child that exits just before its n-th write,
  // rename or erase; true when the child got there.
  static bool KilledAtStep(int n, const std::function<ErrorCode()>& operation) {
    const pid_t child = fork();
    if (child == 0) {
      int steps = 0;
      platform::SetFaultHook([&steps, n](platform::FileOp op) -> std::optional<platform::DosError> {
        if (ChangesTheDisk(op) && ++steps == n) _exit(kKilled);
        return std::nullopt;
      });
      _exit(operation() == 0 ? kFinished : kFailed);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), kFailed) << "step " << n;
    return WEXITSTATUS(status) == kKilled;
  }

  void KillAtEveryStep(const std::function<ErrorCode()>& operation) {
    const AreaFiles after = After(operation);
    int n = 1;
    for (; n < kMaxSteps && KilledAtStep(n, operation); ++n) {
      const AreaFiles found = MessageFiles();
      EXPECT_TRUE(found == before || found == after) << "killed before step " << n;
      ExpectSoundExceptAnUnfinishedSave();
      ExpectEveryMessageReadsWhole();
      if (found == before) {
        // The next run does it again.
        EXPECT_EQ(operation(), 0) << "step " << n;
        EXPECT_EQ(MessageFiles().size(), after.size()) << "step " << n;
        ExpectEveryMessageReadsWhole();
      }
      MakeArea();
    }
    EXPECT_GT(n, 1);  // the operation changed the disk at all
    EXPECT_LT(n, kMaxSteps);
  }

  // The writes fail from the n-th on: the result says truly whether the
  // operation happened, and no file of it stays behind.
  void FailWritesFromEveryStep(const std::function<ErrorCode()>& operation) {
    const AreaFiles after = After(operation);
    for (int n = 1; n < kMaxSteps; ++n) {
      int writes = 0;
      platform::SetFaultHook([&writes, n](platform::FileOp op) -> std::optional<platform::DosError> {
        if (op == platform::FileOp::Write && ++writes >= n) return platform::kDiskWrite;
        return std::nullopt;
      });
      const ErrorCode result = operation();
      platform::SetFaultHook(nullptr);
      platform::TakeIoResult();
      const AreaFiles found = MessageFiles();
      EXPECT_EQ(found, result == 0 ? after : before) << "writes fail from " << n << ", result " << result;
      EXPECT_TRUE(TemporaryFiles().empty()) << n;
      FidoMsgBase checker;
      checker.BindArea("area");
      EXPECT_TRUE(checker.CheckArea().empty()) << n;
      MakeArea();
      if (writes < n) return;  // no write failed: every step was tried
    }
    ADD_FAILURE() << "the operation never finished";
  }

  AreaFiles before;
};

TEST_F(FidoCrashTest, ADeletionKilledAtAnyStepHappenedOrNot) { KillAtEveryStep(DeleteThree); }

TEST_F(FidoCrashTest, ASaveKilledAtAnyStepLeavesNoHalfMessage) { KillAtEveryStep(SaveLetter); }

TEST_F(FidoCrashTest, ASaveOnAFullDiskReportsItsFailureAndLeavesNothing) { FailWritesFromEveryStep(SaveLetter); }

TEST_F(FidoCrashTest, ADeletionOnAFullDiskStillHappens) { FailWritesFromEveryStep(DeleteThree); }

}  // namespace
}  // namespace tv::msgbase
