// The shipped senders of contrib/: 1 when the fax went out or was queued,
// 0 with one line on standard error when it did not, so that the batch's
// If errorlevel 1 lines keep the files of every fax not sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tv::e2e {
namespace {

std::string Tool(const std::string& name) { return std::string(TARVELIN_SOURCE_DIR) + "/contrib/" + name; }

class FaxToolsTest : public testing::TempDirTest {};

int LineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// A directory of links to every program of /usr/bin but the fax packages':
// a PATH on which the senders find the shell's tools and no fax program.
std::string PathWithoutFaxPrograms() {
  const std::vector<std::string> faxPrograms = {"efax", "efix", "fax", "sendfax", "faxspool", "faxrunq", "faxstat"};
  const std::filesystem::path bin = std::filesystem::absolute("bin");
  std::filesystem::create_directory(bin);
  for (const auto& entry : std::filesystem::directory_iterator("/usr/bin")) {
    const std::string name = entry.path().filename().string();
    if (std::find(faxPrograms.begin(), faxPrograms.end(), name) == faxPrograms.end())
      std::filesystem::create_symlink(entry.path(), bin / name);
  }
  return bin.string();
}

TEST_F(FaxToolsTest, SendersThatCannotSendSayWhyInOneLineAndExit0) {
  testing::WriteText("fax.tif", "II*");
  struct Case {
    const char* tool;
    std::vector<std::string> environment;
    std::vector<std::string> arguments;
  };
  // PATH without the fax packages' programs, a device that is not there.
  const std::vector<std::string> bare = {"PATH=" + PathWithoutFaxPrograms(), "FAXDEV=/nonexistent/ttyS9"};
  const Case cases[] = {
      {"faxsend-efax", bare, {"555-1212", "fax.tif"}},
      {"faxsend-hylafax", bare, {"555-1212", "fax.tif"}},
      {"faxsend-mgetty", bare, {"555-1212", "fax.tif"}},
      {"faxsend-outbox", {"FAX_OUTBOX=/nonexistent"}, {"555-1212", "fax.tif"}},
      {"faxsend-outbox", {"FAX_OUTBOX=."}, {"555-1212", "missing.tif"}},
      {"faxsend-outbox", {"FAX_OUTBOX=."}, {"555-1212"}},
  };
  for (const Case& c : cases) {
    const testing::ProgramRun run = testing::RunProgram(Tool(c.tool), c.arguments, c.environment);
    EXPECT_EQ(run.exitCode, 0) << c.tool << ": " << run.err;
    if (c.arguments.size() == 2) {
      EXPECT_EQ(LineCount(run.err), 1) << c.tool << ": " << run.err;
    }
  }
}

TEST_F(FaxToolsTest, OutboxGetsTheFaxUnderItsNumberWithUnsafeCharactersReplaced) {
  std::filesystem::create_directory("outbox");
  testing::WriteText("7.TIF", "fax image");
  const testing::ProgramRun run =
      testing::RunProgram(Tool("faxsend-outbox"), {"555-1212;rm -rf /", "7.TIF"}, {"FAX_OUTBOX=outbox"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(testing::FilesIn("outbox"), std::vector<std::string>{"555-1212_rm_-rf___7.TIF"});
  EXPECT_EQ(testing::ReadText("outbox/555-1212_rm_-rf___7.TIF"), "fax image");
}

TEST_F(FaxToolsTest, Txt2faxRefusesBadArgumentsAndAnUnreadableFile) {
  EXPECT_EQ(testing::RunProgram(Tool("txt2fax"), {"only-one"}).exitCode, 2);
  EXPECT_EQ(testing::RunProgram(Tool("txt2fax"), {"missing.txt", "out.tif"}).exitCode, 2);
  EXPECT_FALSE(std::filesystem::exists("out.tif"));
  for (const char* tool : {"txt2fax", "faxsend-efax", "faxsend-hylafax", "faxsend-mgetty", "faxsend-outbox"}) {
    const testing::ProgramRun help = testing::RunProgram(Tool(tool), {"--help"});
    EXPECT_EQ(help.exitCode, 0) << tool;
    EXPECT_EQ(help.out.rfind("Usage: ", 0), 0u) << tool;
  }
}

}  // namespace
}  // namespace tv::e2e
