// tarvelin-batch killed before each of its file writes, in the first and in
// the second of the runs that settle a queue of four jobs (one sent at
// once, one busy once, one never sent, one handed to a fax server and
// followed there until the server reports it sent at the second follow):
// after more runs every fax is sent once or given up once, and only the
// send cut off by the kill may have run twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "batch/batch_run_fixture.h"
#include "e2e/fault_environment.h"
#include "support/recording_program.h"

namespace tv::batch {
namespace {

constexpr int kSettlingRuns = 4;

class BatchQueueKillTest : public BatchRunTest {
 protected:
  void Reset() {
    for (const char* dir : {"work", "bad", "fax"}) {
      std::filesystem::remove_all(dir);
      std::filesystem::create_directory(dir);
    }
    for (const auto& entry : std::filesystem::directory_iterator(Dir()))
      if (entry.path().filename().string().rfind("calls.log", 0) == 0) std::filesystem::remove(entry.path());
    std::filesystem::remove("tarvelin.log");
    std::vector<std::string> batch;
    for (int i = 1; i <= 4; ++i) {
      const std::string file = "WORK\\" + std::to_string(i) + ".txt";
      testing::WriteText("work/" + std::to_string(i) + ".txt", "letter");
      batch.insert(batch.end(), {"faxsend 555-000" + std::to_string(i) + " " + file, "If errorlevel 1 del " + file, ""});
    }
    WriteBatch(batch);
  }

  // Runs the runner; `killAt` > 0 kills it before that write. The number of
  // writes it made.
  long Run(long killAt) const {
    const std::string count = (Dir() / "writes").string();
    std::filesystem::remove(count);
    testing::RunProgram(TARVELIN_BATCH_BINARY, {}, e2e::FaultEnvironment(killAt, "kill", count));
    return std::atol(testing::ReadText(count).c_str());
  }

  std::map<std::string, int> CallsByNumber() const {
    std::map<std::string, int> calls;
    for (const std::string& call : Calls()) {
      const std::size_t open = call.find('[') + 1;
      ++calls[call.substr(open, call.find(']') - open)];
    }
    return calls;
  }
};

TEST_F(BatchQueueKillTest, EveryFaxIsSentOrGivenUpOnceWhereverTheRunnerIsKilled) {
  testing::WriteText("Tarvelin.ini", "waits = 0\r\ntries = 2\r\n");
  testing::WriteFailingSender(Dir() / "bin/faxsend-real", Dir() / "calls.log",
                              {{"555-0002", 1, "busy"}, {"555-0003", -1, "failed"}, {"555-0004", 0, "", 2}});
  // The sender runs without the fault shim, which counts only the runner's writes.
  testing::WriteText("bin/faxsend", "#!/usr/bin/env -S -u LD_PRELOAD /bin/sh\nexec faxsend-real \"$@\"\n");
  std::filesystem::permissions("bin/faxsend", std::filesystem::perms::owner_all);

  Reset();
  std::vector<long> writes;
  for (int run = 0; run < kSettlingRuns; ++run) writes.push_back(Run(0));
  const std::map<std::string, int> once = {{"555-0001", 1}, {"555-0002", 2}, {"555-0003", 2}, {"555-0004", 1}};
  ASSERT_EQ(CallsByNumber(), once);
  ASSERT_EQ(testing::RecordedCalls(Dir() / "calls.log.follows"), (std::vector<std::string>{"J555-0004", "J555-0004"}));
  ASSERT_GT(writes[0], 10);
  ASSERT_GT(writes[1], 5);

  for (int killedRun = 0; killedRun < 2; ++killedRun) {
    for (long at = 1; at <= writes[killedRun]; ++at) {
      const std::string what = "run " + std::to_string(killedRun + 1) + ", write " + std::to_string(at);
      Reset();
      for (int run = 0; run < killedRun; ++run) Run(0);
      Run(at);
      for (int run = 0; run < kSettlingRuns; ++run) Run(0);
      int repeated = 0;
      std::map<std::string, int> calls = CallsByNumber();
      for (const auto& [number, expected] : once) {
        EXPECT_GE(calls[number], expected) << what << ": " << number;
        repeated += calls[number] - expected;
      }
      EXPECT_LE(repeated, 1) << what;
      EXPECT_EQ(testing::FilesIn("bad"), std::vector<std::string>{"3.txt"}) << what;
      EXPECT_EQ(testing::FilesIn("work"), std::vector<std::string>{}) << what;
      EXPECT_EQ(testing::FilesIn("fax"), (std::vector<std::string>{"rared.lck", "rared.que"})) << what;
      const std::string status = RunBatch({"--status", "--json"}).out;
      for (const char* state : {"\"state\":\"sent\"", "\"state\":\"given-up\""})
        EXPECT_NE(status.find(state), std::string::npos) << what << ": " << status;
      EXPECT_EQ(status.find("\"state\":\"retrying\""), std::string::npos) << what << ": " << status;
      EXPECT_EQ(status.find("\"state\":\"queued\""), std::string::npos) << what << ": " << status;
      EXPECT_NE(status.find("\"number\":\"555-0004\",\"sender\":\"\",\"subject\":\"\",\"state\":\"sent\""),
                std::string::npos)
          << what << ": " << status;
      EXPECT_EQ(std::count(status.begin(), status.end(), '\n'), 4) << what << ": " << status;
      if (HasFailure()) return;
    }
  }
}

// A run that drops a long finished job from the queue file, killed before
// each of its writes: the job waiting for its next try is sent once, the
// old one stays dropped, and no half-written queue is left.
TEST_F(BatchQueueKillTest, ACompactingRunKilledAnywhereKeepsTheWaitingJob) {
  testing::WriteText("Tarvelin.ini", "waits = 0\r\n");
  testing::WriteFailingSender(Dir() / "bin/faxsend-real", Dir() / "calls.log", {});
  testing::WriteText("bin/faxsend", "#!/usr/bin/env -S -u LD_PRELOAD /bin/sh\nexec faxsend-real \"$@\"\n");
  std::filesystem::permissions("bin/faxsend", std::filesystem::perms::owner_all);
  const auto reset = [] {
    std::filesystem::remove_all("fax");
    std::filesystem::create_directory("fax");
    for (const char* file : {"calls.log", "calls.log.count.555-0002"}) std::filesystem::remove(file);
    testing::WriteText("work/2.txt", "letter");
    testing::WriteText("fax/rared.que",
                       "N 1 .\r\n"
                       "J 1-1 100 '1.txt '555-0001 ' ' 'faxsend%20555-0001%20WORK\\1.txt .\r\n"
                       "S 1-1 1 200 sent 1 ' .\r\n"
                       "J 1-4 100 '2.txt '555-0002 ' ' 'faxsend%20555-0002%20WORK\\2.txt "
                       "'If%20errorlevel%201%20del%20WORK\\2.txt .\r\n"
                       "T 1-4 1 200 1 0 300 failed 'not%20sent .\r\n");
  };
  reset();
  const long writes = Run(0);
  ASSERT_EQ(Calls().size(), 1u);
  ASSERT_GT(writes, 3);
  for (long at = 1; at <= writes; ++at) {
    const std::string what = "write " + std::to_string(at);
    reset();
    Run(at);
    for (int run = 0; run < 2; ++run) Run(0);
    const std::size_t calls = Calls().size();
    EXPECT_TRUE(calls == 1 || calls == 2) << what << ": " << calls;
    const std::string status = RunBatch({"--status", "--json"}).out;
    EXPECT_EQ(status.rfind("{\"file\":\"2.txt\"", 0), 0u) << what << ": " << status;
    EXPECT_NE(status.find("\"state\":\"sent\""), std::string::npos) << what << ": " << status;
    EXPECT_EQ(std::count(status.begin(), status.end(), '\n'), 1) << what << ": " << status;
    EXPECT_EQ(testing::FilesIn("fax"), (std::vector<std::string>{"rared.lck", "rared.que"})) << what;
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace tv::batch
