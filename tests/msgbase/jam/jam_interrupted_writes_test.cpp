// Deletion and saving cut short at every file write: by a crash (the
// process ends just before its n-th write) and by a full disk (every write
// from the n-th on fails). Afterwards the next open finds a sound area
// whose messages are the old set or the new one, and the operation done
// again completes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "jam_fixture.h"
#include "msgbase/jam/jam_msg_base.h"
#include "platform/fault_injection.h"

namespace tv::msgbase {
namespace {

namespace fx = tv::testing::jam_fixture;
using platform::FileOp;

constexpr int kKilled = 0;
constexpr int kFinished = 3;
constexpr int kMostWrites = 64;  // far more than one deletion or save makes
const std::string kLetter = std::string(5000, 'L') + "\r";  // long enough to go through the spill file

const std::vector<int> kAll = {1, 2, 3, 4, 5, 6};
const std::vector<int> kWithoutThree = {1, 2, 4, 5, 6};
const std::vector<int> kWithSeven = {1, 2, 3, 4, 5, 6, 7};

class JamInterruptedWritesTest : public fx::JamTest {
 protected:
  void SetUp() override {
    fx::JamTest::SetUp();
    for (int i = 1; i <= 6; ++i) area_.Add({.text = "Letter " + std::to_string(i) + "\r"});
  }
  void TearDown() override {
    platform::SetFaultHook(nullptr);
    fx::JamTest::TearDown();
  }

  void WriteFreshArea() const { area_.Write(); }

  // Runs the operation in a child that ends just before its n-th write;
  // true when the child got through without reaching it.
  static bool FinishedBeforeWrite(int n, const std::function<void(MsgBase&)>& operation) {
    const pid_t pid = fork();
    if (pid == 0) {
      int writes = 0;
      platform::SetFaultHook([&writes, n](FileOp op) -> std::optional<platform::DosError> {
        if (op == FileOp::Write && ++writes == n) _exit(kKilled);
        return std::nullopt;
      });
      JamMsgBase base;
      base.BindArea(fx::kAreaText);
      if (base.OpenArea() == 0) operation(base);
      _exit(kFinished);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == kFinished;
  }

  // Runs the operation with every write from the n-th on failing as on a
  // full disk; its result, and in `writes` how many writes it attempted.
  static ErrorCode WithDiskFullFrom(int n, int& writes, const std::function<ErrorCode(MsgBase&)>& operation) {
    auto base = Opened();
    writes = 0;
    platform::SetFaultHook([&writes, n](FileOp op) -> std::optional<platform::DosError> {
      if (op == FileOp::Write && ++writes >= n) return platform::kDiskWrite;
      return std::nullopt;
    });
    const ErrorCode result = operation(*base);
    platform::SetFaultHook(nullptr);
    return result;
  }

  static ErrorCode DeleteThird(MsgBase& base) {
    base.GoToPosition(3);
    base.LoadHeader();
    return base.DeleteMessage();
  }

  static ErrorCode SaveLetter(MsgBase& base) {
    base.BeginNewMessage();
    base.PutSenderName("Some Caller");
    base.PutRecipientName("Fax Person");
    base.PutSubject("5551234/Late");
    base.AddText(kLetter);
    return base.SaveMessage();
  }

  // The next run's view: opened (which puts an interrupted count right),
  // checked, scanned.
  static std::vector<int> SoundAreaNumbers(int n) {
    auto base = Opened();
    for (const AreaProblem& p : base->CheckArea()) ADD_FAILURE() << "n=" << n << ": " << p.file << " " << p.offset << " " << p.what;
    return fx::ScanNumbers(*base, 1);
  }

  static std::string TextOf(int number) {
    auto base = Opened();
    base->GoToPosition(number);
    base->LoadHeader();
    std::string text;
    base->BeginTextRead();
    for (char c = base->NextTextChar(); !base->AtTextEnd(); c = base->NextTextChar()) text += c;
    return text;
  }

  fx::Area area_;
};

TEST_F(JamInterruptedWritesTest, ADeletionKilledAtAnyWriteIsFinishedOrNotBegunAndCanBeDoneAgain) {
  int n = 1;
  for (; n <= kMostWrites; ++n) {
    WriteFreshArea();
    const bool finished = FinishedBeforeWrite(n, [](MsgBase& base) { DeleteThird(base); });
    const std::vector<int> live = SoundAreaNumbers(n);
    EXPECT_TRUE(live == kAll || live == kWithoutThree) << "n=" << n << " " << ::testing::PrintToString(live);
    if (live == kAll) {
      EXPECT_EQ(DeleteThird(*Opened()), 0) << n;
    }
    EXPECT_EQ(SoundAreaNumbers(n), kWithoutThree) << n;
    EXPECT_EQ(fx::DwordAt(fx::ReadAreaFile(".JDX"), 16), fx::kNone) << n;  // the open finished the index mark
    EXPECT_EQ(DeleteThird(*Opened()), kJamNoMessage) << n;  // the other run finds it gone
    if (finished) break;
  }
  EXPECT_GT(n, 2);  // there were writes to cut short
  EXPECT_LT(n, kMostWrites);
}

TEST_F(JamInterruptedWritesTest, ASaveKilledAtAnyWriteLeavesTheMessageWholeOrAbsentAndCanBeDoneAgain) {
  int n = 1;
  for (; n <= kMostWrites; ++n) {
    WriteFreshArea();
    const bool finished = FinishedBeforeWrite(n, [](MsgBase& base) { SaveLetter(base); });
    const std::vector<int> live = SoundAreaNumbers(n);
    EXPECT_TRUE(live == kAll || live == kWithSeven) << "n=" << n << " " << ::testing::PrintToString(live);
    if (live == kAll) {
      EXPECT_EQ(SaveLetter(*Opened()), 0) << n;
    }
    EXPECT_EQ(SoundAreaNumbers(n), kWithSeven) << n;
    EXPECT_EQ(TextOf(7), kLetter) << n;
    if (finished) break;
  }
  EXPECT_GT(n, 3);
  EXPECT_LT(n, kMostWrites);
}

TEST_F(JamInterruptedWritesTest, ADeletionOnAFullDiskReportsWhatHappened) {
  int writes = 0;
  for (int n = 1; n <= kMostWrites; ++n) {
    WriteFreshArea();
    const ErrorCode result = WithDiskFullFrom(n, writes, DeleteThird);
    const std::vector<int> live = SoundAreaNumbers(n);
    EXPECT_EQ(live, result == 0 ? kWithoutThree : kAll) << "n=" << n << " result " << result;
    if (result == 0) {
      EXPECT_EQ(fx::DwordAt(fx::ReadAreaFile(".JDX"), 16), fx::kNone) << n;
    }
    if (writes < n) break;
  }
}

TEST_F(JamInterruptedWritesTest, ASaveOnAFullDiskReportsWhatHappened) {
  int writes = 0;
  for (int n = 1; n <= kMostWrites; ++n) {
    WriteFreshArea();
    const ErrorCode result = WithDiskFullFrom(n, writes, SaveLetter);
    const std::vector<int> live = SoundAreaNumbers(n);
    EXPECT_EQ(live, result == 0 ? kWithSeven : kAll) << "n=" << n << " result " << result;
    if (result == 0) {
      EXPECT_EQ(TextOf(7), kLetter) << n;
    }
    if (writes < n) break;
  }
}

}  // namespace
}  // namespace tv::msgbase
