// A Squish deletion or save stopped before any of its writes, or with every
// write from some point on failing (a full disk), leaves an area that the
// next open takes soundly: the check finds nothing, the messages are those
// from before the change or those after it, nothing else vanished or came
// twice, and the change can be made again.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/squish/squish_msg_base.h"
#include "platform/fault_injection.h"
#include "squish_fixture.h"
#include "support/temp_dir.h"

namespace tv::msgbase {
namespace {

using namespace tv::squish_test;

// The messages of an area as a reader finds them: unique id and text.
using Messages = std::vector<std::pair<std::int32_t, std::string>>;

constexpr int kStoppedByHook = 0;
constexpr int kCompleted = 1;

class SquishCrashTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    squish::Settings() = squish::SizeSettings{};
    for (const char* text : {"one\r", "two\r", "three\r", "four\r", "five\r"}) {
      FixtureMessage m;
      m.text = text;
      area.Add(m);
    }
    area.AddFree(300);  // a short new text reuses it, a long one is appended
  }
  void TearDown() override {
    platform::SetFaultHook(nullptr);
    TempDirTest::TearDown();
  }

  static std::unique_ptr<SquishMsgBase> Opened() {
    auto base = std::make_unique<SquishMsgBase>();
    base->BindArea("fax");
    EXPECT_EQ(base->OpenArea(), 0);
    return base;
  }

  static Messages Live() {
    auto base = Opened();
    Messages messages;
    for (base->ScanFrom(1); base->ScanFound() && messages.size() < 100; base->ScanNext()) {
      base->LoadHeader();
      base->BeginTextRead();
      std::string text;
      for (char c = base->NextTextChar(); !base->AtTextEnd(); c = base->NextTextChar()) text += c;
      EXPECT_EQ(base->LastReadError(), 0) << base->MessageNumber();
      messages.emplace_back(base->MessageNumber(), text);
    }
    return messages;
  }

  static void ExpectSound(const std::string& when) {
    SquishMsgBase base;
    base.BindArea("fax");
    const AreaReport report = base.CheckArea();
    for (const AreaProblem& p : report) ADD_FAILURE() << when << ": " << p.file << "@" << p.offset << " " << p.what;
  }

  static ErrorCode DeleteNumber(std::int32_t number) {
    auto base = Opened();
    base->ScanFrom(number);
    if (base->MessageNumber() != number) return kSquishGone;
    base->LoadHeader();
    return base->DeleteMessage();
  }

  static ErrorCode SaveText(const std::string& text) {
    auto base = Opened();
    base->BeginNewMessage();
    base->PutSenderName("Joe Caller");
    base->PutRecipientName("Aunt May");
    base->PutSubject("555-1212 / Hi");
    base->PutDateText("12-19-26");
    base->PutTimeText("06:05");
    base->AddText(text);
    return base->SaveMessage();
  }

  // Runs `operation` in a child that stops just before its n-th write; true
  // when it finished without reaching that write.
  static bool RunStoppedAt(int n, const std::function<ErrorCode()>& operation) {
    const pid_t child = fork();
    if (child == 0) {
      int writes = 0;
      platform::SetFaultHook([&writes, n](platform::FileOp op) -> std::optional<platform::DosError> {
        if (op == platform::FileOp::Write && ++writes == n) _exit(kStoppedByHook);
        return std::nullopt;
      });
      operation();
      _exit(kCompleted);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    return WEXITSTATUS(status) == kCompleted;
  }

  struct Change {
    std::string name;
    std::function<ErrorCode()> operation;
    Messages before, after;
  };

  std::vector<Change> Changes() {
    area.Write("fax");
    const Messages before = Live();
    std::vector<Change> changes;
    for (std::int32_t number : {1, 3, 5}) {
      Messages after = before;
      after.erase(after.begin() + (number - 1));
      changes.push_back({"delete " + std::to_string(number), [number] { return DeleteNumber(number); }, before, after});
    }
    for (const std::string& text : {std::string("short"), std::string(400, 'L')}) {
      Messages after = before;
      after.emplace_back(6, text + std::string(1, '\0'));
      after.back().second.pop_back();  // the NUL ends the text
      changes.push_back({"save " + std::to_string(text.size()), [text] { return SaveText(text); }, before, after});
    }
    return changes;
  }

  SquishArea area;
};

TEST_F(SquishCrashTest, AChangeStoppedBeforeAnyWriteLeavesTheOldOrTheNewAreaAndCanBeMadeAgain) {
  for (const Change& change : Changes()) {
    bool completed = false;
    for (int n = 1; !completed && n < 40; ++n) {
      const std::string when = change.name + ", stopped before write " + std::to_string(n);
      area.Write("fax");
      completed = RunStoppedAt(n, change.operation);
      const Messages found = Live();
      ExpectSound(when);
      EXPECT_TRUE(found == change.before || found == change.after) << when;
      if (completed) {
        EXPECT_EQ(found, change.after) << when;
        continue;
      }
      // The change made again completes (a deletion finished meanwhile is
      // reported as gone), and the area ends as after one change.
      const ErrorCode again = change.operation();
      if (found == change.after && change.name.starts_with("delete")) {
        EXPECT_EQ(again, kSquishGone) << when;
      } else {
        EXPECT_EQ(again, 0) << when;
      }
      ExpectSound(when + ", made again");
      if (change.name.starts_with("delete")) EXPECT_EQ(Live(), change.after) << when;
      else EXPECT_EQ(Live().size(), found.size() + 1) << when;
    }
    EXPECT_TRUE(completed) << change.name;
  }
}

// An object that read the area before another run's change stopped part way
// deletes message 3: the area ends sound, without message 3 and as the
// stopped change left it. A deletion has taken effect once its index is
// written (its first write), a save only with its last.
TEST_F(SquishCrashTest, ADeletionAfterAnotherRunsStoppedChangeLeavesASoundArea) {
  constexpr std::int32_t ours = 3;
  const struct {
    const char* name;
    std::function<ErrorCode()> theirs;
    std::int32_t deleted;  // the message their change takes away, 0 for none
  } cases[] = {
      {"delete 1", [] { return DeleteNumber(1); }, 1},
      {"delete 5", [] { return DeleteNumber(5); }, 5},
      {"save", [] { return SaveText("short"); }, 0},
  };
  area.Write("fax");
  const Messages before = Live();
  for (const auto& c : cases) {
    for (int n = 1; n < 12; ++n) {
      const std::string when = std::string(c.name) + " stopped before write " + std::to_string(n);
      area.Write("fax");
      auto base = Opened();
      base->ScanFrom(ours);
      base->LoadHeader();
      if (RunStoppedAt(n, c.theirs)) break;
      EXPECT_EQ(base->DeleteMessage(), 0) << when;
      base.reset();
      ExpectSound(when);
      Messages after = before;
      std::erase_if(after, [&](const auto& m) { return m.first == ours || (n > 1 && m.first == c.deleted); });
      EXPECT_EQ(Live(), after) << when;
    }
  }
}

TEST_F(SquishCrashTest, WritesFailingFromAnyPointOnGiveATruthfulResultAndASoundArea) {
  for (const Change& change : Changes()) {
    bool untouched = false;
    for (int n = 1; !untouched && n < 40; ++n) {
      const std::string when = change.name + ", writes failing from " + std::to_string(n);
      area.Write("fax");
      int writes = 0;
      platform::SetFaultHook([&writes, n](platform::FileOp op) -> std::optional<platform::DosError> {
        if (op == platform::FileOp::Write && ++writes >= n) return platform::kDiskWrite;
        return std::nullopt;
      });
      const ErrorCode result = change.operation();
      platform::SetFaultHook(nullptr);
      untouched = writes < n;
      const Messages found = Live();
      ExpectSound(when);
      EXPECT_EQ(found, result == 0 ? change.after : change.before) << when << ", result " << result;
    }
    EXPECT_TRUE(untouched) << change.name;
  }
}

}  // namespace
}  // namespace tv::msgbase
