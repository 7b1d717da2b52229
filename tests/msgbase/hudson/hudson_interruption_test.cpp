// Saves and deletions cut short at every write, by a kill or by a full
// disk: the next open finds a sound base holding either the messages from
// before or those from after, and the operation then completes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "hudson_fixture.h"
#include "msgbase/hudson/hudson_msg_base.h"
#include "platform/fault_injection.h"

namespace tv::msgbase {
namespace {

namespace fx = tv::testing::hudson_fixture;
using fx::HudsonTest;
using tv::testing::Bytes;

enum class Stop { Kill, DiskFull };

// What a child process running the operation came to.
enum Outcome { kSucceeded = 0, kFailed = 1, kKilled = 2, kNoSuchWrite = 3 };

// Number and subject of every live message, by board.
using Messages = std::map<std::tuple<int, int>, std::string>;

class HudsonInterruptionTest : public HudsonTest {
 protected:
  static constexpr int kBoards[] = {1, 2};

  static void WriteStartBase() {
    fx::Base files;
    files.Add({.number = 1, .board = 1, .subject = "1/one"});
    files.Add({.number = 2, .board = 2, .subject = "2/two"});
    files.Add({.number = 3, .board = 1, .subject = "3/three", .text = std::string(700, 't') + "\r"});
    files.Add({.number = 4, .board = 1, .subject = "4/four"});
    files.Write();
  }

  static Messages LiveMessages() {
    Messages live;
    for (int board : kBoards) {
      HudsonMsgBase base;
      base.BindArea(AreaText(board));
      EXPECT_EQ(base.OpenArea(), 0);
      for (base.ScanFrom(1); base.ScanFound(); base.ScanNext()) {
        base.LoadHeader();
        EXPECT_EQ(base.LastReadError(), 0);
        live[{board, base.MessageNumber()}] = base.SubjectText();
      }
    }
    return live;
  }

  // Deletes message 3 of board 1.
  static ErrorCode DeleteThree() {
    HudsonMsgBase base;
    base.BindArea(AreaText(1));
    if (const ErrorCode opened = base.OpenArea(); opened != 0) return opened;
    base.ScanFrom(3);
    if (!base.ScanFound()) return 1;
    base.LoadHeader();
    return base.DeleteMessage();
  }

  static ErrorCode SaveOne() {
    HudsonMsgBase base;
    base.BindArea(AreaText(1));
    if (const ErrorCode opened = base.OpenArea(); opened != 0) return opened;
    base.BeginNewMessage();
    base.PutSubject("5/five");
    base.AddLine(std::string(600, 'f'));
    return base.SaveMessage();
  }

  // Runs the operation in a child whose n-th file write (from 1) ends it or
  // fails, with every later one, as on a full disk.
  static Outcome RunStoppedAt(int n, Stop stop, ErrorCode (*operation)()) {
    const pid_t pid = fork();
    if (pid == 0) {
      int writes = 0;
      bool reached = false;
      platform::SetFaultHook([&](platform::FileOp op) -> std::optional<platform::DosError> {
        if (op != platform::FileOp::Write || ++writes < n) return std::nullopt;
        if (stop == Stop::Kill) _exit(kKilled);
        reached = true;
        return platform::kDiskWrite;
      });
      const ErrorCode result = operation();
      _exit(stop == Stop::DiskFull && !reached ? kNoSuchWrite : result == 0 ? kSucceeded : kFailed);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return kFailed;
    const int code = WEXITSTATUS(status);
    if (stop == Stop::Kill && code != kKilled) return kNoSuchWrite;
    return static_cast<Outcome>(code);
  }

  // For every write of the operation: stopped there, the base is sound and
  // holds `before` or `after`, the result (on a full disk) tells which, and
  // the operation done again (when it had not happened) gives `after`.
  void CheckEveryWrite(Stop stop, ErrorCode (*operation)(), const Messages& before, const Messages& after) {
    int points = 0;
    for (int n = 1;; ++n) {
      std::filesystem::remove_all(fx::kDir);
      WriteStartBase();
      const Outcome outcome = RunStoppedAt(n, stop, operation);
      if (outcome == kNoSuchWrite) break;
      ++points;
      const Messages live = LiveMessages();
      EXPECT_EQ(Bound(1)->CheckArea(), AreaReport{}) << "write " << n;
      EXPECT_TRUE(live == before || live == after) << "write " << n;
      if (outcome != kKilled) {
        EXPECT_EQ(live, outcome == kSucceeded ? after : before) << "write " << n << ", result";
      }
      if (live == before) {
        EXPECT_EQ(operation(), 0) << "write " << n;
        EXPECT_EQ(LiveMessages(), after) << "write " << n;
        EXPECT_EQ(Bound(1)->CheckArea(), AreaReport{}) << "write " << n;
      }
    }
    EXPECT_GE(points, 4);
  }

  static Messages Start() {
    return {{{1, 1}, "1/one"}, {{2, 2}, "2/two"}, {{1, 3}, "3/three"}, {{1, 4}, "4/four"}};
  }
};

TEST_F(HudsonInterruptionTest, DeletionKilledAtAnyWriteLeavesASoundBase) {
  Messages after = Start();
  after.erase({1, 3});
  CheckEveryWrite(Stop::Kill, DeleteThree, Start(), after);
}

TEST_F(HudsonInterruptionTest, DeletionOnAFullDiskAtAnyWriteReportsTruthfully) {
  Messages after = Start();
  after.erase({1, 3});
  CheckEveryWrite(Stop::DiskFull, DeleteThree, Start(), after);
}

TEST_F(HudsonInterruptionTest, SaveKilledAtAnyWriteLeavesASoundBase) {
  Messages after = Start();
  after[{1, 5}] = "5/five";
  CheckEveryWrite(Stop::Kill, SaveOne, Start(), after);
}

TEST_F(HudsonInterruptionTest, SaveOnAFullDiskAtAnyWriteReportsTruthfully) {
  Messages after = Start();
  after[{1, 5}] = "5/five";
  CheckEveryWrite(Stop::DiskFull, SaveOne, Start(), after);
}

// The state a deletion killed after its header write leaves: the header
// marked, its entries live, the counters not yet lowered.
fx::Base HalfDeleted() {
  fx::Base files;
  files.Add({.number = 1});
  files.Add({.number = 2});
  files.headers()[187 + 24] |= 1;
  return files;
}

TEST_F(HudsonInterruptionTest, OpenFinishesADeletionCutShort) {
  HalfDeleted().Write();
  ASSERT_FALSE(Bound(1)->CheckArea().empty());
  auto base = Opened(1);
  EXPECT_EQ(Bound(1)->CheckArea(), AreaReport{});
  EXPECT_EQ(fx::WordAt(fx::ReadBaseFile("MSGIDX.BBS"), 3), 0xFFFF);
  EXPECT_EQ(fx::TextAt(fx::ReadBaseFile("MSGTOIDX.BBS"), 36), "* Deleted *");
  EXPECT_EQ(fx::WordAt(fx::ReadBaseFile("MSGINFO.BBS"), 4), 1);
  EXPECT_EQ(fx::WordAt(fx::ReadBaseFile("MSGINFO.BBS"), 6), 1);
}

// Another program holds the lock at the open, so the open repairs nothing;
// the deletion then finds the header marked, finishes the entries and the
// counters, and says the message was deleted before.
TEST_F(HudsonInterruptionTest, DeletionFinishesADeletionCutShortWhenTheOpenCouldNot) {
  HalfDeleted().Write();
  auto base = Bound(1);
  {
    fx::ClassicLockHolder holder(fx::BaseFilePath("MSGINFO.BBS"), 406);
    ASSERT_TRUE(holder.Locked());
    ASSERT_EQ(base->OpenArea(), 0);
  }
  EXPECT_EQ(fx::WordAt(fx::ReadBaseFile("MSGIDX.BBS"), 3), 2);
  base->ScanFrom(2);
  ASSERT_TRUE(base->ScanFound());
  base->LoadHeader();
  EXPECT_EQ(base->LastReadError(), kHudsonAlreadyDeleted);  // not to be exported
  EXPECT_EQ(base->DeleteMessage(), kHudsonAlreadyDeleted);
  EXPECT_EQ(Bound(1)->CheckArea(), AreaReport{});
}

// A poster appending a message while the area is opened: the lock is its,
// the record it appends is not yet in the index. The open succeeds, the
// scan sees the messages before it, and nothing of it is cut away.
TEST_F(HudsonInterruptionTest, OpenToleratesARecordBeingAppended) {
  fx::Base files;
  files.Add({.number = 1});
  files.Add({.number = 2});
  Bytes& info = files.info();
  const Bytes infoBefore = info;
  files.Add({.number = 3});
  files.info() = infoBefore;  // the counters are written last
  files.index().resize(2 * 3);
  struct Stage {
    const char* what;
    std::size_t headerBytes, toBytes;
  };
  for (const Stage& s : {Stage{"header half written", 2 * 187 + 90, 2 * 36}, Stage{"header written", 3 * 187, 2 * 36},
                         Stage{"addressee written", 3 * 187, 3 * 36}}) {
    std::filesystem::remove_all(fx::kDir);
    fx::Base stage = files;
    stage.headers().resize(s.headerBytes);
    stage.toIndex().resize(s.toBytes);
    stage.Write();
    auto base = Bound(1);
    {
      fx::ClassicLockHolder poster(fx::BaseFilePath("MSGINFO.BBS"), 406);
      ASSERT_TRUE(poster.Locked());
      ASSERT_EQ(base->OpenArea(), 0) << s.what;
      EXPECT_EQ(fx::ReadBaseFile("MSGHDR.BBS").size(), s.headerBytes) << s.what;
      int found = 0;
      for (base->ScanFrom(1); base->ScanFound(); base->ScanNext()) ++found;
      EXPECT_EQ(found, 2) << s.what;
    }
    base.reset();
    // The poster died there: the next open takes the partial record away.
    Opened(1).reset();
    EXPECT_EQ(fx::ReadBaseFile("MSGHDR.BBS").size(), 2u * 187) << s.what;
    EXPECT_EQ(Bound(1)->CheckArea(), AreaReport{}) << s.what;
  }
}

// The sizes seen without the lock can mix two moments of a poster's saves
// (here: more addressee entries than headers). The open then checks again
// under the lock, after the poster is done.
TEST_F(HudsonInterruptionTest, OpenChecksAgainUnderTheLockWhenThePosterIsDone) {
  fx::Base done;
  done.Add({.number = 1});
  done.Add({.number = 2});
  fx::Base seen = done;
  seen.toIndex().resize(3 * 36);
  seen.Write();
  auto poster = std::make_unique<fx::ClassicLockHolder>(fx::BaseFilePath("MSGINFO.BBS"), 406);
  ASSERT_TRUE(poster->Locked());
  std::thread finish([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    done.Write();
    poster->Release();
  });
  auto base = Bound(1);
  const ErrorCode opened = base->OpenArea();
  finish.join();
  EXPECT_EQ(opened, 0);
}

}  // namespace
}  // namespace tv::msgbase
