// A fax run stopped at every one of its file writes, killed, failing as on
// a full disk, or by power loss (what it did not sync lost, the last write
// torn or not), then followed by normal runs: every request ends up exactly
// once as a job in the batch or a file in the bad-message directory, every
// rejected one is listed once by tarvelin-batch --status, and the area is
// left sound and empty, in every format.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "e2e/crash_recovery_fixture.h"
#include "support/lock_holder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tv::e2e {
namespace {

bool LosesPower(const std::string& mode) { return mode == "powerloss" || mode == "tornwrite"; }

std::string CaseName(const std::string& mode) {
  const std::map<std::string, std::string> names = {
      {"kill", "Killed"}, {"full", "DiskFull"}, {"powerloss", "PowerLost"}, {"tornwrite", "WriteTorn"}};
  return names.at(mode);
}

// After a power loss the system starts afresh: the runs that follow see a
// boot id of their own.
std::vector<std::string> AfterTheStop(const std::string& mode) {
  if (mode != "powerloss" && mode != "tornwrite") return {};
  WriteText("next-boot", "after-the-power-came-back\n");
  return ShimEnvironment({"TV_FAULT_AT=0", "TV_FAULT_BOOT=" + fs::absolute("next-boot").string()});
}

// A board whose normal run is stopped at its write points, each followed by
// two normal runs.
class FaultTableTest : public tv::testing::TempDirTest {
  // The board, the writes of its normal run, and the points to stop it at.
  struct Points {
    fs::path board;
    long writes, first, last;
  };

 protected:
  // Checks every point of `mode` (or only the power lost as the run ends)
  // on a board of the first `requests` requests.
  void RunTable(const FormatCase& format, const char* mode, std::size_t requests = kRequests.size(),
                bool onlyTheEnd = false) {
    const fs::path board = Dir() / "board";
    fs::create_directory(board);
    fs::current_path(board);
    MakeBoard(format, "", requests);
    fs::current_path(Dir());
    const long writes = WritesOfANormalRun(board);
    ASSERT_GT(writes, static_cast<long>(4 * requests));
    // Power lost after the last write still loses what the run left unsynced.
    const long end = LosesPower(mode) ? writes + 1 : writes;
    const Points points{board, writes, onlyTheEnd ? end : 1, end};
    StopAtEveryPoint(format, mode, requests, points);
  }

 private:
  // Each point in turn, up to the first whose outcome fails (its copy is
  // kept for a look).
  void StopAtEveryPoint(const FormatCase& format, const char* mode, std::size_t requests, const Points& points) {
    for (long at = points.first; at <= points.last; at += TV_FAULT_STEP) {
      const std::string what =
          std::string(mode) + " at write " + std::to_string(at) + " of " + std::to_string(points.writes);
      SCOPED_TRACE(what);
      const fs::path run = Dir() / ("at" + std::to_string(at));
      fs::copy(points.board, run, fs::copy_options::recursive);
      fs::current_path(run);
      RunProgram(TARVELIN_BINARY, {"/A"}, FaultEnvironment(at, mode, "writes"));
      for (int normal = 0; normal < 2; ++normal) {
        const ProgramRun after = RunProgram(TARVELIN_BINARY, {"/A"}, AfterTheStop(mode));
        EXPECT_EQ(after.exitCode, 0) << what << ": " << after.err << after.out;
      }
      ExpectEveryRequestOnce(format, what, requests);
      ExpectEveryRejectionListedOnce(what, requests);
      fs::current_path(Dir());
      if (HasFailure()) return;
      fs::remove_all(run);
    }
  }
};

class CrashRecoveryTest : public FaultTableTest,
                          public ::testing::WithParamInterface<std::tuple<FormatCase, const char*>> {};

TEST_P(CrashRecoveryTest, EveryRequestEndsUpExactlyOnce) {
  const auto& [format, mode] = GetParam();
  RunTable(format, mode);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CrashRecoveryTest,
    ::testing::Combine(::testing::ValuesIn(kFormats),
                       ::testing::Values("kill", "full", "powerloss", "tornwrite")),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + "_" + CaseName(std::get<1>(info.param)); });

class PowerLossAtTheEndTest : public FaultTableTest, public ::testing::WithParamInterface<FormatCase> {};

// A run that rejects nothing moves no file to the bad-message directory, and
// so makes nothing durable after its deletions: the power lost just after
// it ended must not bring its requests back.
TEST_P(PowerLossAtTheEndTest, ARunThatRejectsNothingSendsEachRequestOnce) {
  RunTable(GetParam(), "powerloss", 3, true);
}

INSTANTIATE_TEST_SUITE_P(Formats, PowerLossAtTheEndTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs tarvelin /A in each directory at the same moment.
std::vector<int> RunAtOnce(const std::vector<fs::path>& dirs) {
  std::vector<pid_t> pids;
  for (const fs::path& dir : dirs) {
    const pid_t pid = fork();
    if (pid == 0) {
      const int devNull = open("/dev/null", O_RDWR);
      dup2(devNull, 0);
      dup2(devNull, 1);
      dup2(devNull, 2);
      if (chdir(dir.c_str()) == 0) execl(TARVELIN_BINARY, TARVELIN_BINARY, "/A", static_cast<char*>(nullptr));
      _exit(127);
    }
    pids.push_back(pid);
  }
  std::vector<int> codes;
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return codes;
}

class ConcurrentRunsTest : public tv::testing::TempDirTest, public ::testing::WithParamInterface<FormatCase> {
 protected:
  // Every marker counted over the batches and bad directories of the dirs.
  static std::map<std::string, int> DeliveredIn(const std::vector<fs::path>& dirs) {
    std::map<std::string, int> seen;
    for (const fs::path& dir : dirs) {
      fs::current_path(dir);
      for (const auto& [marker, n] : DeliveredMarkers()) seen[marker] += n;
    }
    return seen;
  }
};

// Two runs of one directory, and two directories whose configurations name
// the same area: each request is taken by exactly one run.
TEST_P(ConcurrentRunsTest, TwoRunsAtOnceNeverShareARequest) {
  const FormatCase& format = GetParam();
  for (int trial = 0; trial < 10 && !HasFailure(); ++trial) {
    const fs::path trialDir = Dir() / ("trial" + std::to_string(trial));
    const fs::path one = trialDir / "one", two = trialDir / "two";
    fs::create_directories(one);
    fs::create_directories(two);
    fs::current_path(one);
    MakeBoard(format, "../");
    fs::current_path(two);
    MakeTarvelinDir(format, "../");
    const std::vector<fs::path> dirs = trial % 2 == 0 ? std::vector<fs::path>{one, one} : std::vector<fs::path>{one, two};
    for (int code : RunAtOnce(dirs)) EXPECT_TRUE(code == 0 || code == 32) << "trial " << trial << ": exit " << code;
    fs::current_path(one);
    EXPECT_EQ(RunProgram(TARVELIN_BINARY, {"/A"}).exitCode, 0);
    const std::map<std::string, int> seen = DeliveredIn({one, two});
    for (std::size_t i = 0; i < kRequests.size(); ++i) {
      const auto found = seen.find(MarkerOf(i));
      EXPECT_EQ(found == seen.end() ? 0 : found->second, 1) << "trial " << trial << ": " << MarkerOf(i);
    }
    fs::current_path(one);
    EXPECT_EQ(LiveMessages(format.Area("../")), 0) << "trial " << trial;
    fs::current_path(Dir());
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ConcurrentRunsTest,
                         ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// A peer that holds the area's lock for longer than the deletion retries:
// the request is not batched in that run, the log names it, and the next
// run sends it once.
TEST_F(ConcurrentRunsTest, ARequestWhoseMessageStaysLockedIsSentByTheNextRun) {
  MakeBoard(kFormats[0], "", 1);  // each deletion waits out the retries
  std::optional<tv::testing::LockHolder> peer;
  peer.emplace(Dir() / "area" / "msginfo.bbs", 406, 2, F_SETLK);
  ASSERT_TRUE(peer->Locked());
  EXPECT_EQ(RunProgram(TARVELIN_BINARY, {"/A"}).exitCode, 0);
  EXPECT_FALSE(fs::exists("fax/rared.bat"));
  EXPECT_NE(ReadText("tarvelin.log").find("not sent this time: it cannot be deleted"), std::string::npos);
  peer.reset();
  EXPECT_EQ(RunProgram(TARVELIN_BINARY, {"/A"}).exitCode, 0);
  EXPECT_EQ(DeliveredMarkers(), (std::map<std::string, int>{{MarkerOf(0), 1}}));
}

}  // namespace
}  // namespace tv::e2e
