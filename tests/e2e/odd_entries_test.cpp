// What tarvelin /A and tarvelin-batch do when another local user has put a
// symbolic link, a FIFO or a directory at one of the names of their own
// files: a link is followed only where an operator may link on purpose (the
// log, the batch) and only to an existing regular file; anything else is
// refused with one I/O error naming the file, and no run hangs or writes
// through a link. In the bad-message directory such a name is only taken.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "batch_chain_fixture.h"
#include "support/recording_program.h"

namespace tv::e2e {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;

enum class Program { kTarvelin, kBatch };

enum class Treatment {
  kRefused,       // every kind is refused
  kLinkFollowed,  // a link to a regular file is followed, the rest refused
  kNameTaken,     // the name counts as taken, whatever holds it
};

struct PlacedCase {
  const char* name;
  Program program;
  const char* path;                    // where the odd entry is put
  std::vector<const char*> leftovers;  // batches and files of an interrupted run, "record job" each
  Treatment treatment;
};

// The case name, for gtest's messages.
void PrintTo(const PlacedCase& c, std::ostream* os) { *os << c.name; }

enum class Entry { kDanglingLink, kLinkToElsewhere, kFifo, kDirectory };

const char* NameOf(Entry kind) {
  switch (kind) {
    case Entry::kDanglingLink:
      return "DanglingLink";
    case Entry::kLinkToElsewhere:
      return "LinkToElsewhere";
    case Entry::kFifo:
      return "Fifo";
    case Entry::kDirectory:
      return "Directory";
  }
  return "";
}

void PrintTo(Entry kind, std::ostream* os) { *os << NameOf(kind); }

constexpr const char* kJob = "record job\r\n";
constexpr const char* kTarget = "elsewhere/target";  // a regular file outside the board
constexpr const char* kMissing = "elsewhere/missing";
constexpr int kAccessDeniedExit = 105;  // I/O error 5
constexpr const char* kTimeout = "/usr/bin/timeout";
constexpr int kKilledExit = 128 + 9;

std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

fs::file_type KindOnDisk(const fs::path& path) { return fs::symlink_status(path).type(); }

fs::file_type ExpectedKind(Entry kind) {
  switch (kind) {
    case Entry::kFifo:
      return fs::file_type::fifo;
    case Entry::kDirectory:
      return fs::file_type::directory;
    default:
      return fs::file_type::symlink;
  }
}

class OddEntryTest : public BatchChainTest,
                        public ::testing::WithParamInterface<std::tuple<PlacedCase, Entry>> {
 protected:
  void SetUp() override {
    if (!fs::exists(kTimeout)) GTEST_SKIP() << kTimeout << " (coreutils) is needed to stop a run that hangs";
    BatchChainTest::SetUp();
    fs::create_directory("elsewhere");
    fs::create_directory("bin");
    testing::WriteText(kTarget, kJob);
    testing::WriteRecordingProgram("bin/record", Dir() / "calls.log", 0);
    WriteSettings("NONE", "NONE", "FAXSEND ^P ^F /Q");
  }

  void Place(const fs::path& path, Entry kind) const {
    switch (kind) {
      case Entry::kDanglingLink:
        fs::create_symlink(Dir() / kMissing, path);
        break;
      case Entry::kLinkToElsewhere:
        fs::create_symlink(Dir() / kTarget, path);
        break;
      case Entry::kFifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
        break;
      case Entry::kDirectory:
        fs::create_directory(path);
        break;
    }
  }

  // The program, killed should it hang.
  testing::ProgramRun Run(Program program) const {
    const std::string binary = program == Program::kTarvelin ? TARVELIN_BINARY : TARVELIN_BATCH_BINARY;
    std::vector<std::string> arguments{"--signal=KILL", "60", binary};
    if (program == Program::kTarvelin) arguments.push_back("/A");
    return testing::RunProgram(kTimeout, arguments,
                               {"PATH=" + (Dir() / "bin").string() + ":/usr/bin:/bin"});
  }

  std::vector<std::string> Calls() const { return testing::RecordedCalls(Dir() / "calls.log"); }
};

TEST_P(OddEntryTest, IsRefusedFollowedOrTakenWithoutHangingOrWritingThroughIt) {
  const auto& [placed, kind] = GetParam();
  if (placed.program == Program::kTarvelin) {
    Post("555-1212");  // accepted: a job for Rared.bat
    Post("555-9999");  // barred: 2.txt goes to the bad-message directory
  }
  for (const char* leftover : placed.leftovers) testing::WriteText(leftover, kJob);
  Place(placed.path, kind);

  const testing::ProgramRun run = Run(placed.program);
  ASSERT_NE(run.exitCode, kKilledExit) << "hung";

  EXPECT_FALSE(fs::exists(kMissing)) << "written through a dangling link";
  const bool followed = placed.treatment == Treatment::kLinkFollowed && kind == Entry::kLinkToElsewhere;
  if (placed.treatment == Treatment::kNameTaken) {
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(KindOnDisk(placed.path), ExpectedKind(kind));
    EXPECT_EQ(KindOnDisk("bad/3.txt"), fs::file_type::regular);
    const std::string log = ReadText("tarvelin.log");
    EXPECT_NE(log.find("2.txt moved to BAD\\ as 3.txt"), std::string::npos) << log;
    EXPECT_EQ(ReadText(kTarget), kJob);
  } else if (!followed) {
    EXPECT_EQ(run.exitCode, kAccessDeniedExit) << run.out << run.err;
    EXPECT_NE(LowerCase(run.err).find(fs::path(placed.path).filename().string()), std::string::npos) << run.err;
    EXPECT_EQ(KindOnDisk(placed.path), ExpectedKind(kind));
    EXPECT_EQ(ReadText(kTarget), kJob);
    EXPECT_EQ(Calls(), std::vector<std::string>{}) << "a job ran";
  } else if (placed.program == Program::kTarvelin) {
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string target = ReadText(kTarget);
    EXPECT_EQ(target.substr(0, std::string(kJob).size()), kJob);
    EXPECT_GT(target.size(), std::string(kJob).size()) << "appended to through the link";
  } else {
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Calls(), std::vector<std::string>{"record [job]"});
    EXPECT_EQ(ReadText(kTarget), kJob);
  }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<PlacedCase, Entry>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + NameOf(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(
    OwnFiles, OddEntryTest,
    ::testing::Combine(
        ::testing::Values(
            PlacedCase{"Log", Program::kTarvelin, "tarvelin.log", {}, Treatment::kLinkFollowed},
            PlacedCase{"Batch", Program::kTarvelin, "fax/rared.bat", {}, Treatment::kLinkFollowed},
            PlacedCase{"WorkList", Program::kTarvelin, "work/rared.tmp", {}, Treatment::kRefused},
            PlacedCase{"RunJournal", Program::kTarvelin, "work/rared.jnl", {"work/rared.tmp"}, Treatment::kRefused},
            PlacedCase{"BadMessageName", Program::kTarvelin, "bad/2.txt", {}, Treatment::kNameTaken},
            PlacedCase{"RunnerLock", Program::kBatch, "fax/rared.lck", {"fax/Rared.bat"}, Treatment::kRefused},
            PlacedCase{"ProgressJournal", Program::kBatch, "fax/rared.prg", {"fax/rared.run"}, Treatment::kRefused},
            PlacedCase{"FaxQueue", Program::kBatch, "fax/rared.que", {"fax/Rared.bat"}, Treatment::kRefused},
            PlacedCase{"RunningBatch", Program::kBatch, "fax/rared.run", {}, Treatment::kLinkFollowed},
            PlacedCase{"BatchTakenOver", Program::kBatch, "fax/rared.bat", {}, Treatment::kLinkFollowed}),
        ::testing::Values(Entry::kDanglingLink, Entry::kLinkToElsewhere, Entry::kFifo, Entry::kDirectory)),
    CaseName);

}  // namespace
}  // namespace tv::e2e
