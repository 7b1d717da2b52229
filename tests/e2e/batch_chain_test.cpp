// tarvelin /A, then tarvelin-batch with the shipped txt2fax and
// faxsend-outbox: one fax per accepted request in the outbox, whether
// Tarvelin.cfg names its directories the DOS way or as Linux paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "batch_chain_fixture.h"
#include "support/le_bytes.h"

namespace tv::e2e {
namespace {

using testing::Bytes;
using testing::FilesIn;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  for (std::size_t start = 0, end; start <= dirs.size(); start = end + 1) {
    end = std::min(dirs.find(':', start), dirs.size());
    if (std::filesystem::exists(std::filesystem::path(dirs.substr(start, end - start)) / program)) return true;
  }
  return false;
}

// The first image of a little-endian TIFF file: its width and compression.
struct TiffImage {
  std::uint32_t width = 0;
  std::uint32_t compression = 0;
};

constexpr std::uint16_t kTagImageWidth = 256, kTagCompression = 259;
constexpr std::uint32_t kCompressionGroup3 = 3;
constexpr std::size_t kIfdEntry = 12;

std::uint32_t EntryValue(const Bytes& tiff, std::size_t entry) {
  const std::uint16_t type = testing::WordAt(tiff, entry + 2);
  return type == 3 ? testing::WordAt(tiff, entry + 8) : testing::DwordAt(tiff, entry + 8);  // SHORT or LONG
}

TiffImage FirstImage(const Bytes& tiff) {
  TiffImage image;
  if (tiff.size() < 8 || tiff[0] != 'I' || tiff[1] != 'I' || testing::WordAt(tiff, 2) != 42) return image;
  const std::size_t ifd = testing::DwordAt(tiff, 4);
  if (ifd + 2 > tiff.size()) return image;
  const std::size_t count = testing::WordAt(tiff, ifd);
  for (std::size_t i = 0; i < count && ifd + 2 + (i + 1) * kIfdEntry <= tiff.size(); ++i) {
    const std::size_t entry = ifd + 2 + i * kIfdEntry;
    const std::uint16_t tag = testing::WordAt(tiff, entry);
    if (tag == kTagImageWidth) image.width = EntryValue(tiff, entry);
    if (tag == kTagCompression) image.compression = EntryValue(tiff, entry);
  }
  return image;
}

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
// file, and the work and bad directories when they lie inside it.
std::vector<std::string> FaxDirAfterTheBatch(DirectoryLines lines) {
  if (lines == DirectoryLines::kDos) return {"rared.lck"};
  return {"bad", "rared.lck", "work"};
}

TEST_P(FaxChainTest, EveryAcceptedRequestBecomesOneGroup3FaxInTheOutbox) {
  WriteSettings("TXT2FAX ^F ^O", "TIF", "faxsend-outbox ^P ^F");
  Post("555-1212", "Box \xc9\xcd\xbb and caf\x82 in code page 437");
  Post("555-9999");  // barred: never reaches the batch
  Post("555-3434", std::string(100, 'x') + "\n" + std::string(70, '\n') + "second page");
  ASSERT_EQ(testing::RunUnattended(), 0);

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
