// A runner killed (SIGKILL) at random points over a batch whose send
// command records every call: after the restarts every job's send has run
// once, and only a command cut off by a kill may have run twice.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "batch_run_fixture.h"

namespace tv::batch {
namespace {

constexpr int kJobs = 60;
constexpr int kKills = 20;

TEST_F(BatchRunTest, KilledRunnerResumesWithoutSendingTwiceExceptTheCommandCutOff) {
  std::vector<std::string> batch;
  for (int i = 1; i <= kJobs; ++i) {
    const std::string file = "WORK\\" + std::to_string(i) + ".txt";
    testing::WriteText("work/" + std::to_string(i) + ".txt", "letter");
    batch.insert(batch.end(), {"faxsend " + std::to_string(i) + " " + file, "If errorlevel 1 del " + file, ""});
  }
  WriteBatch(batch);

  std::mt19937 random(12);  // fixed: the same kill points every run
  std::uniform_int_distribution<int> delayUs(1000, 60000);
  int kills = 0;
  for (int round = 0; round < kKills; ++round) {
    const pid_t runner = testing::StartProgram(TARVELIN_BATCH_BINARY, {}, (Dir() / "runner.out").string());
    ASSERT_GT(runner, 0);
    usleep(static_cast<useconds_t>(delayUs(random)));
    kill(runner, SIGKILL);
    if (testing::WaitForProgram(runner) == -1) ++kills;
  }
  const testing::ProgramRun last = RunBatch();
  ASSERT_EQ(last.exitCode, 0) << last.err;
  usleep(100000);  // a send orphaned by the last kill may still be writing its call

  std::map<std::string, int> sends;
  for (const std::string& call : Calls()) ++sends[call];
  int repeated = 0;
  for (int i = 1; i <= kJobs; ++i) {
    const std::string call = "faxsend [" + std::to_string(i) + "] [" + (Dir() / "work").string() + "/" +
                             std::to_string(i) + ".txt]";
    EXPECT_GE(sends[call], 1) << call;
    repeated += sends[call] - 1;  // a command cut off twice in a row runs three times
  }
  EXPECT_EQ(sends.size(), static_cast<std::size_t>(kJobs));
  EXPECT_LE(repeated, kills);  // each kill repeats at most the command it cut off
  EXPECT_GT(kills, 0) << "no kill landed during a run";
  EXPECT_EQ(testing::FilesIn("work"), std::vector<std::string>{});
  EXPECT_EQ(testing::FilesIn("fax"), std::vector<std::string>{"rared.lck"});
}

}  // namespace
}  // namespace tv::batch
