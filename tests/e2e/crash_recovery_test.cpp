// A fax run stopped at every one of its file writes, killed or failing as on
// a full disk, then followed by normal runs: every request ends up exactly
// once as a job in the batch or a file in the bad-message directory, and the
// area is left sound and empty, in every format.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/lock_holder.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tv::e2e {
namespace {

namespace fs = std::filesystem;
using tv::testing::ProgramRun;
using tv::testing::ReadText;
using tv::testing::RunProgram;
using tv::testing::WriteText;

struct Request {
  const char* sender;
  const char* subject;
};

// Three accepted (local, toll-free, long distance from a secure sender),
// three rejected (not authorised, bad format, barred).
const std::vector<Request> kRequests = {
    {"Joe Caller", "555-1212 / One"},     {"Joe Caller", "1-800-555-1212 / Two"},
    {"Trusted Caller", "1-312-555-1212 / Three"}, {"Joe Caller", "1-312-555-0000 / Four"},
    {"Joe Caller", "call me / Five"},     {"Joe Caller", "555-9999 / Six"},
};

struct FormatCase {
  const char* name;
  const char* letter;  // the type letter and the format's number, if any
  const char* path;    // the area's path within the board directory
  const char* subdir;  // a directory the area needs before it is created
  // Line 5 of the configuration, the area's directory under `root`.
  std::string Area(const std::string& root = "") const { return letter + root + path; }
};

// The format's name, for gtest's messages.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

const std::vector<FormatCase> kFormats = {
    {"Hudson", "H001", "area/", ""}, {"Fido", "F", "area/", ""},         {"Squish", "S", "area/fax", ""},
    {"Jam", "J", "area/fax", ""},    {"Ezycom", "E   1", "area/", "area/AREA1"},
};

std::string MarkerOf(std::size_t i) { return "Request marker R" + std::to_string(i + 1); }

// A Tarvelin directory in the current directory whose area lies under `root`.
void MakeTarvelinDir(const FormatCase& format, const std::string& root = "") {
  for (const char* dir : {"fax", "work", "bad"}) fs::create_directory(dir);
  WriteText("Tarvelin.cfg", "Jo\r\nBoard\r\n555-0100\r\nTown\r\n" + format.Area(root) +
                                "\r\nfax/\r\nwork/\r\nbad/\r\nNONE\r\nNONE\r\nFAXSEND ^P ^F\r\n1\r\nDEFAULT\r\n");
  WriteText("Secure.lst", "Trusted Caller\r\n");
  WriteText("numbers.bad", "555-9999\r\n");
}

void MakeBoard(const FormatCase& format, const std::string& root = "", std::size_t requests = kRequests.size()) {
  MakeTarvelinDir(format, root);
  fs::create_directories(root + "area");
  if (*format.subdir) fs::create_directories(root + format.subdir);
  const std::string area = format.Area(root);
  ASSERT_EQ(RunProgram(TARVELIN_MSG_BINARY, {"create", area}).exitCode, 0);
  for (std::size_t i = 0; i < requests; ++i) {
    WriteText("text.txt", "Hello\r" + MarkerOf(i) + "\r");
    const ProgramRun post = RunProgram(TARVELIN_MSG_BINARY, {"post", area, "--from", kRequests[i].sender,
                                                             "--to", "Aunt May", "--subject", kRequests[i].subject,
                                                             "--file", "text.txt"});
    ASSERT_EQ(post.exitCode, 0) << post.err;
  }
  fs::remove("text.txt");
}

std::vector<std::string> FaultEnvironment(long at, const char* mode, const std::string& countFile) {
  return {std::string("LD_PRELOAD=") + TV_FAULT_SHIM, "TV_FAULT_AT=" + std::to_string(at),
          std::string("TV_FAULT_MODE=") + mode, "TV_FAULT_COUNT=" + countFile,
          "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
}

// The markers of every request that reached the batch or the bad directory.
std::map<std::string, int> DeliveredMarkers() {
  std::map<std::string, int> seen;
  const std::regex marker("Request marker R[0-9]+");
  auto count = [&](const std::string& text, const std::string& where) {
    std::smatch m;
    if (std::regex_search(text, m, marker)) ++seen[m.str()];
    else ADD_FAILURE() << where << " holds no request";
  };
  std::ifstream batch("fax/rared.bat");
  for (std::string line; std::getline(batch, line);) {
    if (line.rfind("FAXSEND ", 0) != 0) continue;
    const std::size_t file = line.find("WORK\\") != std::string::npos ? line.find("WORK\\") + 5 : line.find("work/") + 5;
    std::string name = line.substr(file);
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
    count(ReadText("work/" + name), line);
  }
  for (const auto& entry : fs::directory_iterator("bad")) count(ReadText(entry.path()), entry.path().string());
  return seen;
}

// Messages of the area not marked deleted (Ezycom keeps marked ones).
int LiveMessages(const std::string& area) {
  const ProgramRun list = RunProgram(TARVELIN_MSG_BINARY, {"list", area});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  int live = 0;
  std::istringstream lines(list.out);
  const std::regex message("^ *[0-9]+  .*");
  for (std::string line; std::getline(lines, line);)
    if (std::regex_match(line, message) && line.find(" deleted") == std::string::npos) ++live;
  return live;
}

void ExpectEveryRequestOnce(const FormatCase& format, const std::string& what) {
  const std::map<std::string, int> seen = DeliveredMarkers();
  for (std::size_t i = 0; i < kRequests.size(); ++i) {
    const auto found = seen.find(MarkerOf(i));
    EXPECT_EQ(found == seen.end() ? 0 : found->second, 1) << what << ": " << MarkerOf(i);
  }
  EXPECT_EQ(LiveMessages(format.Area()), 0) << what << ": messages left in the area";
  const ProgramRun check = RunProgram(TARVELIN_MSG_BINARY, {"check", format.Area()});
  EXPECT_EQ(check.exitCode, 0) << what << ":\n" << check.out << check.err;
}

long WritesOfANormalRun(const fs::path& board) {
  const fs::path copy = board.parent_path() / "count";
  fs::copy(board, copy, fs::copy_options::recursive);
  fs::current_path(copy);
  RunProgram(TARVELIN_BINARY, {"/A"}, FaultEnvironment(0, "kill", "writes"));
  const long writes = std::stol(ReadText("writes"));
  fs::current_path(board.parent_path());
  fs::remove_all(copy);
  return writes;
}

class CrashRecoveryTest : public tv::testing::TempDirTest,
                          public ::testing::WithParamInterface<std::tuple<FormatCase, const char*>> {};

TEST_P(CrashRecoveryTest, EveryRequestEndsUpExactlyOnce) {
  const auto& [format, mode] = GetParam();
  const fs::path board = Dir() / "board";
  fs::create_directory(board);
  fs::current_path(board);
  MakeBoard(format);
  fs::current_path(Dir());
  const long writes = WritesOfANormalRun(board);
  ASSERT_GT(writes, 20);

  for (long at = 1; at <= writes && !HasFailure(); at += TV_FAULT_STEP) {
    const fs::path run = Dir() / ("at" + std::to_string(at));
    fs::copy(board, run, fs::copy_options::recursive);
    fs::current_path(run);
    RunProgram(TARVELIN_BINARY, {"/A"}, FaultEnvironment(at, mode, "writes"));
    for (int normal = 0; normal < 2; ++normal) {
      const ProgramRun after = RunProgram(TARVELIN_BINARY, {"/A"});
      EXPECT_EQ(after.exitCode, 0) << mode << " at write " << at << ": " << after.err << after.out;
    }
    ExpectEveryRequestOnce(format, std::string(mode) + " at write " + std::to_string(at) + " of " +
                                       std::to_string(writes));
    fs::current_path(Dir());
    if (!HasFailure()) fs::remove_all(run);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CrashRecoveryTest,
    ::testing::Combine(::testing::ValuesIn(kFormats),
                       ::testing::Values("kill", "full")),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + (std::string(std::get<1>(info.param)) == "kill" ? "Killed" : "DiskFull");
    });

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
