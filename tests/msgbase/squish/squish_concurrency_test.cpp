// Two processes that export one Squish area at the same time, each deleting
// every message it finds: every message is deleted by exactly one of them,
// the other is told it is gone, and the area ends empty and sound.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "msgbase/squish/squish_msg_base.h"
#include "platform/dos_clock.h"
#include "squish_fixture.h"
#include "support/temp_dir.h"

namespace tv::msgbase {
namespace {

using namespace tv::squish_test;

class SquishConcurrencyTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    squish::Settings() = squish::SizeSettings{};
  }

  // The fax run's loop; the unique ids this process deleted go to `log`.
  static void ExportAll(const std::string& log) {
    platform::SetDelayForTesting([](unsigned) { usleep(1000); });
    std::ofstream out(log);
    SquishMsgBase base;
    base.BindArea("fax");
    if (base.OpenArea() != 0) return;
    for (base.ScanFrom(1); base.ScanFound(); base.ScanNext()) {
      base.LoadHeader();
      if (base.LastReadError() != 0) continue;
      const std::int32_t id = base.MessageNumber();
      if (base.DeleteMessage() == 0) out << id << "\n";
    }
  }
};

TEST_F(SquishConcurrencyTest, EachMessageIsDeletedByExactlyOneOfTwoRuns) {
  constexpr int kMessages = 300;
  SquishArea area;
  for (int i = 0; i < kMessages; ++i) {
    FixtureMessage m;
    m.text = "request " + std::to_string(i) + "\r";
    area.Add(m);
  }
  area.Write("fax");

  // Both start when the parent closes the pipe.
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  for (const char* log : {"first.log", "second.log"}) {
    const pid_t child = fork();
    if (child == 0) {
      close(start[1]);
      char byte;
      while (read(start[0], &byte, 1) > 0) {
      }
      ExportAll(log);
      _exit(0);
    }
    children.push_back(child);
  }
  close(start[0]);
  close(start[1]);
  for (pid_t child : children) waitpid(child, nullptr, 0);

  std::map<std::int32_t, int> deletions;
  for (const char* log : {"first.log", "second.log"}) {
    std::ifstream in(log);
    for (std::int32_t id = 0; in >> id;) ++deletions[id];
  }
  EXPECT_EQ(deletions.size(), static_cast<std::size_t>(kMessages));
  for (const auto& [id, times] : deletions) EXPECT_EQ(times, 1) << "message " << id;

  SquishMsgBase base;
  base.BindArea("fax");
  EXPECT_TRUE(base.CheckArea().empty());
  EXPECT_EQ(base.MessageCount(), 0);
}

}  // namespace
}  // namespace tv::msgbase
