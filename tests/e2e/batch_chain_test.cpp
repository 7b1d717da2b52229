// tarvelin /A, then tarvelin-batch with the shipped txt2fax and
// faxsend-outbox: one fax per accepted request in the outbox, whether
// Tarvelin.cfg names its directories the DOS way or as Linux paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "batch_chain_fax_image.h"
#include "batch_chain_fixture.h"

namespace tv::e2e {
namespace {

using testing::FilesIn;

class FaxChainTest : public BatchChainTest, public ::testing::WithParamInterface<DirectoryLines> {
 protected:
  void SetUp() override {
    if (!OnPath("efix") || !OnPath("tiffcp"))
      GTEST_SKIP() << "efix (Debian package efax) or tiffcp (libtiff-tools) is not installed";
    BatchChainTest::SetUp();
    UseDirectoryLines(GetParam());
    const char* path = std::getenv("PATH");
    previousPath_ = path != nullptr ? path : "";
    setenv("PATH", (std::string(TARVELIN_SOURCE_DIR) + "/contrib:" + previousPath_).c_str(), 1);
    setenv("FAX_OUTBOX", (Dir() / "outbox").c_str(), 1);
  }
  void TearDown() override {
    if (!previousPath_.empty()) setenv("PATH", previousPath_.c_str(), 1);
    unsetenv("FAX_OUTBOX");
    BatchChainTest::TearDown();
  }

 private:
  std::string previousPath_;
};

// What the fax directory holds once the batch has run: the runners' lock
// file, the fax queue, the fax run's rejections (one request is barred), and
// the work and bad directories when they lie inside it.
std::vector<std::string> FaxDirAfterTheBatch(DirectoryLines lines) {
  if (lines == DirectoryLines::kDos) return {"rared.lck", "rared.que", "rared.rej"};
  return {"bad", "rared.lck", "rared.que", "rared.rej", "work"};
}

TEST_P(FaxChainTest, EveryAcceptedRequestBecomesOneGroup3FaxInTheOutbox) {
  WriteSettings("TXT2FAX ^F ^O", "TIF", "faxsend-outbox ^P ^F");
  Post("555-1212", "Box \xc9\xcd\xbb and caf\x82 in code page 437");
  Post("555-9999");  // barred: never reaches the batch
  Post("555-3434", std::string(100, 'x') + "\n" + std::string(70, '\n') + "second page");
  ASSERT_EQ(testing::RunUnattended(), 0);
  EXPECT_EQ(FilesIn(BadDir()), std::vector<std::string>{"2.txt"});

  const testing::ProgramRun run = RunBatch();
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("2 jobs: 2 sent, 0 not sent, 0 failed"), std::string::npos) << run.out;

  const std::vector<std::string> outbox = FilesIn("outbox");
  ASSERT_EQ(outbox, (std::vector<std::string>{"555-1212_1.TIF", "555-3434_3.TIF"}));
  for (const std::string& fax : outbox) {
    const TiffImage image = FirstImage(testing::ReadBytes("outbox/" + fax));
    EXPECT_EQ(image.width, 1728u) << fax;
    EXPECT_EQ(image.compression, kCompressionGroup3) << fax;
  }
  EXPECT_EQ(FilesIn(WorkDir()), std::vector<std::string>{});  // the sent files deleted by the If errorlevel lines
  EXPECT_EQ(FilesIn(FaxDir()), FaxDirAfterTheBatch(GetParam()));

  const testing::ProgramRun again = RunBatch();
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(again.out, "No jobs waiting in Rared.bat\n");
  EXPECT_EQ(FilesIn("outbox"), outbox);
}

// Without a conversion the send line names the exported file with the work
// directory of line 7, and so does each If errorlevel line.
TEST_P(FaxChainTest, UnconvertedRequestIsSentFromTheWorkDirectory) {
  WriteSettings("NONE", "NONE", "faxsend-outbox ^P ^F");
  Post("555-1212");
  ASSERT_EQ(testing::RunUnattended(), 0);
  const testing::ProgramRun run = RunBatch();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("1 job: 1 sent, 0 not sent, 0 failed"), std::string::npos) << run.out;
  EXPECT_EQ(FilesIn("outbox"), std::vector<std::string>{"555-1212_1.txt"});
  EXPECT_EQ(FilesIn(WorkDir()), std::vector<std::string>{});
}

TEST_P(FaxChainTest, MissingOutboxLeavesTheFilesForTheNextBatch) {
  WriteSettings("TXT2FAX ^F ^O", "TIF", "faxsend-outbox ^P ^F");
  unsetenv("FAX_OUTBOX");
  Post("555-1212");
  ASSERT_EQ(testing::RunUnattended(), 0);
  const testing::ProgramRun run = RunBatch();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("1.txt         555-1212              not sent (exit 0)"), std::string::npos) << run.out;
  EXPECT_TRUE(std::filesystem::exists(WorkDir() / "1.txt"));
  EXPECT_TRUE(std::filesystem::exists(WorkDir() / "1.TIF"));
}

INSTANTIATE_TEST_SUITE_P(DirectoryLines, FaxChainTest,
                         ::testing::Values(DirectoryLines::kDos, DirectoryLines::kLinux,
                                           DirectoryLines::kLinuxUpperCase),
                         [](const ::testing::TestParamInfo<DirectoryLines>& info) {
                           switch (info.param) {
                             case DirectoryLines::kDos: return std::string("DosPaths");
                             case DirectoryLines::kLinux: return std::string("LinuxPaths");
                             default: return std::string("LinuxPathsInUpperCase");
                           }
                         });

}  // namespace
}  // namespace tv::e2e
