// A runner killed (SIGKILL) at random points over a batch whose send
// command records every call: after the restarts every job's send has run
// once, and only a command cut off by a kill may have run twice.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "batch_run_fixture.h"

namespace tv::batch {
namespace {

constexpr int kJobs = 60;
constexpr int kKills = 20;

// Starts the runner kKills times and kills it after a delay of up to
// `longestUs` drawn from `seed` (fixed: the same kill points every run);
// the number of runs the kill stopped.
int KillRunnerAtRandomPoints(unsigned seed, int longestUs) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayUs(1000, longestUs);
  int kills = 0;
  for (int round = 0; round < kKills; ++round) {
    const pid_t runner =
        testing::StartProgram(TARVELIN_BATCH_BINARY, {}, (std::filesystem::current_path() / "runner.out").string());
    EXPECT_GT(runner, 0);
    if (runner <= 0) return kills;
    usleep(static_cast<useconds_t>(delayUs(random)));
    kill(runner, SIGKILL);
    if (testing::WaitForProgram(runner) == -1) ++kills;
  }
  return kills;
}

TEST_F(BatchRunTest, KilledRunnerResumesWithoutSendingTwiceExceptTheCommandCutOff) {
  std::vector<std::string> batch;
  for (int i = 1; i <= kJobs; ++i) {
    const std::string file = "WORK\\" + std::to_string(i) + ".txt";
    testing::WriteText("work/" + std::to_string(i) + ".txt", "letter");
    batch.insert(batch.end(), {"faxsend " + std::to_string(i) + " " + file, "If errorlevel 1 del " + file, ""});
  }
  WriteBatch(batch);

  const int kills = KillRunnerAtRandomPoints(12, 60000);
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
  EXPECT_EQ(testing::FilesIn("fax"), (std::vector<std::string>{"rared.lck", "rared.que"}));
}

// The same with jobs that fail and are tried again at later runs (waits of
// 0), and jobs handed to a fax server and followed there until it reports
// them sent at the second follow: every fax goes through once, or is
// given up once after its tries, its file in the bad-message directory
// once; only a command cut off by a kill may have run twice.
TEST_F(BatchRunTest, KilledRunnerKeepsTheQueueOfRetriedJobsExactlyOnce) {
  constexpr int kQueueJobs = 30;
  constexpr int kFollowedJobs = 5;
  testing::WriteText("Tarvelin.ini", "waits = 0\r\n");
  std::vector<testing::FailingNumber> failing;
  std::vector<std::string> batch;
  std::map<std::string, int> expectedCalls;
  for (int i = 1; i <= kQueueJobs + kFollowedJobs; ++i) {
    const std::string number = "555-" + std::to_string(1000 + i);
    const std::string file = "WORK\\" + std::to_string(i) + ".txt";
    testing::WriteText("work/" + std::to_string(i) + ".txt", "letter");
    batch.insert(batch.end(), {"faxsend " + number + " " + file, "If errorlevel 1 del " + file, ""});
    if (i > kQueueJobs) {
      failing.push_back({number, 0, "", 2});
      expectedCalls[number] = 1;
      continue;
    }
    if (i % 3 == 0) failing.push_back({number, -1, "failed"});  // given up after 3 tries
    if (i % 3 == 1) failing.push_back({number, 2, "busy"});     // sent at the third call
    expectedCalls[number] = 3;
    if (i % 3 == 2) expectedCalls[number] = 1;
  }
  testing::WriteFailingSender(Dir() / "bin/faxsend", Dir() / "calls.log", failing);
  WriteBatch(batch);

  const int kills = KillRunnerAtRandomPoints(7, 80000);
  for (int run = 0; run < 4; ++run) {
    const testing::ProgramRun last = RunBatch();
    ASSERT_EQ(last.exitCode, 0) << last.err;
  }
  usleep(100000);  // a send orphaned by the last kill may still be writing its call

  std::map<std::string, int> calls;
  for (const std::string& call : Calls()) ++calls[call.substr(9, call.find(']') - 9)];
  int repeated = 0;
  for (const auto& [number, expected] : expectedCalls) {
    EXPECT_GE(calls[number], expected) << number;
    repeated += calls[number] - expected;
  }
  EXPECT_EQ(calls.size(), expectedCalls.size());
  EXPECT_LE(repeated, kills);
  EXPECT_GT(kills, 0) << "no kill landed during a run";
  std::vector<std::string> givenUp;
  for (int i = 3; i <= kQueueJobs; i += 3) givenUp.push_back(std::to_string(i) + ".txt");
  std::sort(givenUp.begin(), givenUp.end());
  EXPECT_EQ(testing::FilesIn("bad"), givenUp);
  EXPECT_EQ(testing::FilesIn("work"), std::vector<std::string>{});
  const testing::ProgramRun status = RunBatch({"--status", "--json"});
  int sent = 0, gaveUp = 0;
  for (std::size_t at = 0; (at = status.out.find("\"state\":\"", at)) != std::string::npos; ++at) {
    const std::string state = status.out.substr(at + 9, status.out.find('"', at + 9) - at - 9);
    sent += state == "sent";
    gaveUp += state == "given-up";
  }
  EXPECT_EQ(sent, kQueueJobs + kFollowedJobs - static_cast<int>(givenUp.size())) << status.out;
  EXPECT_EQ(gaveUp, static_cast<int>(givenUp.size())) << status.out;
  EXPECT_EQ(testing::FilesIn("fax"), (std::vector<std::string>{"rared.lck", "rared.que"}));
}

}  // namespace
}  // namespace tv::batch
