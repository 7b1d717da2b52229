// tarvelin /A and tarvelin-batch started at the same moment, round after
// round, on one board: every request is sent exactly once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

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

}  // namespace
}  // namespace tv::e2e
