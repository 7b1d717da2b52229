// tarvelin /A and tarvelin-batch started at the same moment, round after
// round, on one board: every request is sent exactly once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "batch_chain_fixture.h"
#include "support/recording_program.h"

namespace tv::e2e {
namespace {

constexpr int kRounds = 40;
constexpr int kRequestsPerRound = 3;

TEST_F(BatchChainTest, ConcurrentRunsAndRunnersSendEveryRequestOnce) {
  std::filesystem::create_directory("bin");
  testing::WriteRecordingProgram("bin/faxsend", Dir() / "calls.log", 1);
  WriteSettings("NONE", "NONE", (Dir() / "bin/faxsend").string() + " ^P ^F");
  int request = 0;
  for (int round = 0; round < kRounds; ++round) {
    // The number goes on rising from round to round, from 555-1001 to 555-1120, so no two requests
    // share one.
    for (int i = 0; i < kRequestsPerRound; ++i) Post("555-" + std::to_string(1000 + ++request));
    const pid_t tarvelin = testing::StartProgram(TARVELIN_BINARY, {"/A"}, (Dir() / "tarvelin.out").string());
    // Started before the first program is waited for, so that the two can overlap.
    const pid_t runner = testing::StartProgram(TARVELIN_BATCH_BINARY, {}, (Dir() / "runner.out").string());
    EXPECT_EQ(testing::WaitForProgram(tarvelin), 0) << testing::ReadText("tarvelin.out");
    const int runnerExit = testing::WaitForProgram(runner);
    EXPECT_TRUE(runnerExit == 0) << testing::ReadText("runner.out");
  }
  // Sends what a round's runner came too early to see.
  ASSERT_EQ(RunBatch().exitCode, 0);

  std::map<std::string, int> sent;
  for (const std::string& call : testing::RecordedCalls(Dir() / "calls.log"))
    ++sent[call.substr(0, call.find("] ") + 1)];
  for (int i = 1; i <= request; ++i) {
    const std::string number = "faxsend [555-" + std::to_string(1000 + i) + "]";
    EXPECT_EQ(sent[number], 1) << number;
  }
  // Each expected number is in the map by now, so a larger size means a call for a number that was
  // not posted.
  EXPECT_EQ(sent.size(), static_cast<std::size_t>(request));
  EXPECT_FALSE(std::filesystem::exists(testing::FileInAnyCase("fax", "rared.bat")));
  EXPECT_FALSE(std::filesystem::exists("fax/rared.run"));
}

// The same with senders that fail: some numbers are busy or fail a few
// times before they go through, some never do. Tries come at later runs
// (waits of 0), while tarvelin /A goes on adding jobs: every number is
// called exactly as often as it fails, plus once when it goes through, and
// those that never do are given up once, their file in bad/.
TEST_F(BatchChainTest, ConcurrentRunsAndRunnersRetryEveryFailedRequestAsOften) {
  std::filesystem::create_directory("bin");
  testing::WriteText("Tarvelin.ini", "waits = 0\r\n");
  std::vector<testing::FailingNumber> failing;
  std::map<std::string, int> expected;
  const int requests = kRounds / 2 * kRequestsPerRound;
  for (int i = 1; i <= requests; ++i) {
    const std::string number = "555-" + std::to_string(1000 + i);
    const int kind = i % 4;  // 0: sent at once, 1: busy twice, 2: fails once, 3: never
    if (kind == 1) failing.push_back({number, 2, "busy"});
    if (kind == 2) failing.push_back({number, 1, "no-carrier"});
    if (kind == 3) failing.push_back({number, -1, ""});
    expected["faxsend [" + number + "]"] = kind == 0 ? 1 : kind == 2 ? 2 : 3;
  }
  testing::WriteFailingSender("bin/faxsend", Dir() / "calls.log", failing);
  WriteSettings("NONE", "NONE", (Dir() / "bin/faxsend").string() + " ^P ^F");
  int request = 0;
  for (int round = 0; round < kRounds / 2; ++round) {
    for (int i = 0; i < kRequestsPerRound; ++i) Post("555-" + std::to_string(1000 + ++request));
    const pid_t tarvelin = testing::StartProgram(TARVELIN_BINARY, {"/A"}, (Dir() / "tarvelin.out").string());
    const pid_t runner = testing::StartProgram(TARVELIN_BATCH_BINARY, {}, (Dir() / "runner.out").string());
    EXPECT_EQ(testing::WaitForProgram(tarvelin), 0) << testing::ReadText("tarvelin.out");
    EXPECT_EQ(testing::WaitForProgram(runner), 0) << testing::ReadText("runner.out");
  }
  for (int run = 0; run < 4; ++run) ASSERT_EQ(RunBatch().exitCode, 0);

  std::map<std::string, int> calls;
  for (const std::string& call : testing::RecordedCalls(Dir() / "calls.log"))
    ++calls[call.substr(0, call.find("] ") + 1)];
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(testing::FilesIn("bad").size(), static_cast<std::size_t>(requests / 4));
  EXPECT_EQ(testing::FilesIn("work"), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(testing::FileInAnyCase("fax", "rared.bat")));
}

}  // namespace
}  // namespace tv::e2e
