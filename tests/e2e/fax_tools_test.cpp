// The shipped senders of contrib/: 1 when the fax went out or was queued,
// 0 with one line on standard error when it did not, so that the batch's
// If errorlevel 1 lines keep the files of every fax not sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "batch_chain_fax_image.h"
#include "support/recording_program.h"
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

std::string PathWith(const std::string& dir) {
  const char* path = std::getenv("PATH");
  return dir + ":" + (path != nullptr ? path : "/usr/bin:/bin");
}

// Two faxes of one name a run apart (one number, one message number on two
// runs of a Fido area): the second never replaces the first. Names that
// are taken by a directory or a dangling link are passed over too; and so
// on a file system without hard links (an ln that always fails).
TEST_F(FaxToolsTest, OutboxNeverReplacesAFaxNotPickedUpYet) {
  std::filesystem::create_directory("nolinks");
  testing::WriteScript("nolinks/ln", "exit 1");
  for (const std::string& path : {PathWith("/nonexistent"), PathWith((Dir() / "nolinks").string())}) {
    std::filesystem::remove_all("outbox");
    std::filesystem::create_directories("outbox/555-1212_2-2.TIF");
    std::filesystem::create_symlink("nowhere", "outbox/555-1212_2-3.TIF");
    testing::WriteText("outbox/555-1212_2.TIF", "first fax");
    testing::WriteText("2.TIF", "second fax");
    const testing::ProgramRun run =
        testing::RunProgram(Tool("faxsend-outbox"), {"555-1212", "2.TIF"}, {"FAX_OUTBOX=outbox", "PATH=" + path});
    EXPECT_EQ(run.exitCode, 1) << path << ": " << run.err;
    EXPECT_EQ(testing::FilesIn("outbox"), (std::vector<std::string>{"555-1212_2-2.TIF", "555-1212_2-3.TIF",
                                                                    "555-1212_2-4.TIF", "555-1212_2.TIF"}))
        << path;
    EXPECT_EQ(testing::ReadText("outbox/555-1212_2.TIF"), "first fax") << path;
    EXPECT_EQ(testing::ReadText("outbox/555-1212_2-4.TIF"), "second fax") << path;
  }
}

TEST_F(FaxToolsTest, OutboxWithEveryNameTakenSaysSoAndExits0) {
  std::filesystem::create_directory("outbox");
  testing::WriteText("outbox/555-1212_2.TIF", "fax");
  for (int i = 2; i <= 99; ++i) testing::WriteText("outbox/555-1212_2-" + std::to_string(i) + ".TIF", "fax");
  testing::WriteText("2.TIF", "one more fax");
  const testing::ProgramRun run =
      testing::RunProgram(Tool("faxsend-outbox"), {"555-1212", "2.TIF"}, {"FAX_OUTBOX=outbox"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(LineCount(run.err), 1) << run.err;
  EXPECT_EQ(testing::FilesIn("outbox").size(), 99u);  // no copy left behind
  EXPECT_EQ(testing::ReadText("outbox/555-1212_2-99.TIF"), "fax");
}

// efix reads a text as an image when it begins as one (II, MM: TIFF; P4:
// PBM) and gives up on control bytes; it ends the fax at a form feed.
TEST_F(FaxToolsTest, Txt2faxConvertsAnyTextAndEveryPageOfIt) {
  using namespace std::string_literals;
  if (!OnPath("efix") || !OnPath("tiffcp"))
    GTEST_SKIP() << "efix (Debian package efax) or tiffcp (libtiff-tools) is not installed";
  struct Case {
    const char* name;
    std::string text;
    int pages;
  };
  const Case cases[] = {
      {"pbm-like", "P4 paper, please\r\n", 1},
      {"tiff-like", "II*\0\x08\0\0\0 and more\r\n"s, 1},
      {"big-endian-tiff-like", "MM\0*\0\0\0\x08\r\n"s, 1},
      {"control bytes", "Dear \x10reader\x01,\r\n\x1b[1mregards\x7f\r\n", 1},
      {"form feeds", "page one\r\n\fpage two\r\nstill two\fpage three\f\r\n", 3},
  };
  for (const Case& c : cases) {
    testing::WriteText("request.txt", c.text);
    std::filesystem::remove("request.tif");
    const testing::ProgramRun run = testing::RunProgram(Tool("txt2fax"), {"request.txt", "request.tif"});
    EXPECT_EQ(run.exitCode, 0) << c.name << ": " << run.err;
    const testing::Bytes fax =
        std::filesystem::exists("request.tif") ? testing::ReadBytes("request.tif") : testing::Bytes{};
    EXPECT_EQ(FirstImage(fax).width, 1728u) << c.name;
    EXPECT_EQ(PageCount(fax), c.pages) << c.name;
  }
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
