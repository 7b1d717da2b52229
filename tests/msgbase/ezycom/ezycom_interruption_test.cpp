// Ezycom deletions and saves stopped at every file write: killed just before
// the n-th write (in a child process), or refused every write from the n-th
// on (disk full). Afterwards the area checks sound, holds either the old or
// the new set of live messages, and the operation can be run to its end.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "msgbase/ezycom/ezycom_fixture.h"
#include "msgbase/ezycom/ezycom_msg_base.h"
#include "platform/dos_error.h"
#include "platform/fault_injection.h"

namespace tv::msgbase {
namespace {

namespace fx = testing::ezycom_fixture;
using platform::FileOp;
using testing::Bytes;
using Subjects = std::multiset<std::string>;

constexpr int kMaxWrites = 40;  // far more than one operation makes
constexpr int kExitCompleted = 3;
constexpr int kExitFailed = 4;

std::string AreaText(const std::string& dir) { return "0012" + dir + "\\"; }

// Four messages, none waiting for export, counted and indexed as a saver
// leaves them.
void WriteArea(const std::string& dir) {
  fx::Area area(dir, 12);
  for (const char* subject : {"s1", "s2", "s3", "s4"}) {
    fx::Message m;
    m.subject = subject;
    m.text = std::string(subject) + " text\r";
    area.Add(m);
  }
  area.Write();
  Bytes counts(2048, 0);
  fx::PutWord(counts, 22, 4);
  testing::WriteBytes(area.CountTable(), counts);
  testing::WriteBytes(area.FastIndex(), Bytes(32, 0));
}

// The subjects of the messages not marked deleted, each read whole.
Subjects LiveSubjects(const std::string& dir) {
  EzycomMsgBase base;
  base.BindArea(AreaText(dir));
  EXPECT_EQ(base.OpenArea(), 0);
  Subjects live;
  for (base.ScanFrom(1); base.ScanFound(); base.ScanNext()) {
    base.LoadHeader();
    base.BeginTextRead();
    while (!base.AtTextEnd()) base.NextTextLine(78);
    EXPECT_EQ(base.LastReadError(), 0) << base.MessageNumber();
    if (!base.HasDeleted()) live.insert(base.SubjectText());
  }
  return live;
}

AreaReport Check(const std::string& dir) {
  EzycomMsgBase base;
  base.BindArea(AreaText(dir));
  return base.CheckArea();
}

std::string Describe(const AreaReport& report) {
  std::string text;
  for (const AreaProblem& p : report) text += p.file + "@" + std::to_string(p.offset) + ": " + p.what + "\n";
  return text;
}

ErrorCode DeleteSecond(const std::string& dir) {
  EzycomMsgBase base;
  base.BindArea(AreaText(dir));
  if (const ErrorCode opened = base.OpenArea(); opened != 0) return opened;
  base.ScanFrom(2);
  base.LoadHeader();
  return base.DeleteMessage();
}

// A new echo message waiting for export: text, export mark, header, name
// index entry and count.
ErrorCode SaveNew(const std::string& dir) {
  EzycomMsgBase base;
  base.BindArea(AreaText(dir));
  if (const ErrorCode opened = base.OpenArea(); opened != 0) return opened;
  base.PutMailKind(MailKind::Echo);
  base.BeginNewMessage();
  base.PutRecipientName("Aunt May");
  base.PutSenderName("Joe Caller");
  base.PutSubject("new");
  base.PutDateText("12-20-26");
  base.PutTimeText("05:06");
  base.FlagExportPending(true);
  base.AddLine("a new letter");
  return base.SaveMessage();
}

struct Operation {
  const char* name;
  std::function<ErrorCode(const std::string&)> run;
  Subjects after;
};

const Subjects kBefore = {"s1", "s2", "s3", "s4"};
const std::vector<Operation> kOperations = {
    {"deletion", DeleteSecond, {"s1", "s3", "s4"}},
    {"save", SaveNew, {"s1", "s2", "s3", "s4", "new"}},
};

class EzycomInterruptionTest : public testing::TempDirTest {
 protected:
  void TearDown() override {
    platform::SetFaultHook(nullptr);
    TempDirTest::TearDown();
  }

  // Runs the operation in a child that ends just before its n-th write;
  // whether it got to its end without that.
  static bool RunKilledAt(const Operation& op, const std::string& dir, int n) {
    const pid_t pid = fork();
    if (pid == 0) {
      int writes = 0;
      platform::SetFaultHook([&writes, n](FileOp what) -> std::optional<platform::DosError> {
        if (what == FileOp::Write && ++writes == n) _exit(0);
        return std::nullopt;
      });
      _exit(op.run(dir) == 0 ? kExitCompleted : kExitFailed);
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), kExitFailed) << op.name << " failed without a fault, write " << n;
    return WEXITSTATUS(status) == kExitCompleted;
  }

  // The area after an interrupted operation: sound, the old or the new live
  // set, and the operation finishes when run again.
  static void ExpectRecoverable(const Operation& op, const std::string& dir, const std::string& where) {
    EXPECT_EQ(Describe(Check(dir)), "") << where;
    const Subjects live = LiveSubjects(dir);
    EXPECT_TRUE(live == kBefore || live == op.after) << where;
    if (live == kBefore) {
      EXPECT_EQ(op.run(dir), 0) << where;
    }
    EXPECT_EQ(LiveSubjects(dir), op.after) << where;
    EXPECT_EQ(Describe(Check(dir)), "") << where;
  }
};

TEST_F(EzycomInterruptionTest, AKillBeforeAnyWriteLeavesASoundAreaThatRecovers) {
  for (const Operation& op : kOperations) {
    bool completed = false;
    int n = 1;
    for (; n <= kMaxWrites && !completed; ++n) {
      const std::string dir = std::string(op.name) + std::to_string(n);
      WriteArea(dir);
      completed = RunKilledAt(op, dir, n);
      ExpectRecoverable(op, dir, std::string(op.name) + " killed before write " + std::to_string(n));
    }
    EXPECT_TRUE(completed) << op.name;
    EXPECT_GT(n, 2) << op.name << " made no write";
  }
}

TEST_F(EzycomInterruptionTest, ADiskFullFromAnyWriteOnIsReportedTruthfully) {
  for (const Operation& op : kOperations) {
    bool faulted = true;
    for (int n = 1; n <= kMaxWrites && faulted; ++n) {
      const std::string dir = std::string(op.name) + std::to_string(n);
      const std::string where = std::string(op.name) + " disk full from write " + std::to_string(n);
      WriteArea(dir);
      int writes = 0;
      platform::SetFaultHook([&writes, n](FileOp what) -> std::optional<platform::DosError> {
        if (what == FileOp::Write && ++writes >= n) return platform::kDiskWrite;
        return std::nullopt;
      });
      const ErrorCode result = op.run(dir);
      platform::SetFaultHook(nullptr);
      faulted = writes >= n;
      EXPECT_EQ(LiveSubjects(dir), result == 0 ? op.after : kBefore) << where << ", result " << result;
      ExpectRecoverable(op, dir, where);
    }
    EXPECT_FALSE(faulted) << op.name << " made more than " << kMaxWrites << " writes";
  }
}

}  // namespace
}  // namespace tv::msgbase
