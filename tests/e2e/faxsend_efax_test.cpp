// faxsend-efax reports a fax sent only when efax's log confirms every page
// with all its rows: efax exits 0 for pages that ran into each other or
// for fewer pages than the file holds. Here efax is a stand-in that prints
// the log given and exits with the code given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tv::e2e {
namespace {

std::string Contrib(const std::string& tool) { return std::string(TARVELIN_SOURCE_DIR) + "/contrib/" + tool; }

// Passes the name as $1, with "sh" filling $0, so the shell treats it as data and not as part of
// the command; exit code 0 means the name was found.
bool OnPath(const char* tool) {
  return testing::RunProgram("/bin/sh", {"-c", "command -v \"$1\"", "sh", tool}).exitCode == 0;
}

// Each test starts with a real three-page fax.tif made by txt2fax and a PATH whose first efax is
// the script written here. Send then chooses what that script prints and returns, so no modem is
// involved.
class FaxsendEfaxLogTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"efix", "tiffcp", "tiffsplit", "tiffinfo"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (Debian packages efax, libtiff-tools)";
    TempDirTest::SetUp();
    std::string letter;
    // The length matters: 150 lines fill three pages, and the expected messages below count "of 3
    // pages".
    for (int line = 1; line <= 150; ++line) letter += "Line " + std::to_string(line) + "\n";
    testing::WriteText("letter.txt", letter);
    ASSERT_EQ(testing::RunProgram(Contrib("txt2fax"), {"letter.txt", "fax.tif"}).exitCode, 0);  // three pages
    std::filesystem::create_directory("bin");
    testing::WriteText("bin/efax", "#!/bin/sh\ncat \"$EFAX_LOG\"\nexit \"$EFAX_EXIT\"\n");
    std::filesystem::permissions("bin/efax", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    previousPath_ = path != nullptr ? path : "";
    // The script's directory goes first so that it hides an installed efax, while the other tools
    // are still found further along. PATH is changed in this process because Send does not set it
    // for the program it runs.
    setenv("PATH", ((Dir() / "bin").string() + ":" + previousPath_).c_str(), 1);
  }
  void TearDown() override {
    // Still empty when SetUp skipped or failed before changing PATH, and then there is nothing to
    // put back.
    if (!previousPath_.empty()) setenv("PATH", previousPath_.c_str(), 1);
    TempDirTest::TearDown();
  }

  testing::ProgramRun Send(const std::string& log, int efaxExit) {
    testing::WriteText("efax.log", log);
    return testing::RunProgram(Contrib("faxsend-efax"), {"555-1212", "fax.tif"},
                               {"FAXDEV=/dev/null", "EFAX_LOG=" + (Dir() / "efax.log").string(),
                                "EFAX_EXIT=" + std::to_string(efaxExit)});
  }

 private:
  std::string previousPath_;
};

// The page always ends in MCF, the receiver's confirmation, so cases built from it differ only in
// the row count: PageSent(1146) logs "sent 20+1146 lines" and is still confirmed.
std::string PageSent(int rows) {
  return "efax: 13:42 sent 20+" + std::to_string(rows) + " lines, 9434+0 bytes, 2 s  37736 bps\n"
         "efax: 13:42 sent MPS - not done\nefax: 13:42 received MCF - page OK\nefax: 13:42 sent -> page\n";
}

TEST_F(FaxsendEfaxLogTest, SentOnlyWhenEveryPageIsConfirmedWithAllItsRows) {
  // This attempt is answered by RTN instead of MCF. Placed between good pages it makes four
  // transmissions of which three are confirmed, and the fax still counts as sent.
  const std::string retrained = "efax: 13:44 sent 20+1200 lines, 5000+0 bytes, 2 s  20000 bps\n"
                                "efax: 13:44 received RTN - channel not OK, retrain\n";
  struct Case {
    const char* name;
    std::string log;
    int efaxExit;
    const char* reason;  // nullptr: sent
  };
  // The last case confirms all three pages but exits 3: a failing exit code outweighs a complete
  // log, and the reason repeats the text after "Error: ".
  const Case cases[] = {
      {"all three pages", PageSent(2287) + PageSent(2287) + PageSent(2287), 0, nullptr},
      {"a page sent again after a retrain", PageSent(2287) + retrained + PageSent(2287) + PageSent(2287), 0, nullptr},
      {"pages run into each other", PageSent(6944) + PageSent(4650) + PageSent(2334), 0,
       "efax confirmed 0 of 3 pages with all their rows"},
      {"a page short", PageSent(2287) + PageSent(2287) + PageSent(1146), 0,
       "efax confirmed 2 of 3 pages with all their rows"},
      {"the last page missing", PageSent(2287) + PageSent(2287), 0, "efax confirmed 2 of 3 pages with all their rows"},
      {"the last page failed", PageSent(2287) + PageSent(2287) + "efax: 13:48 failed -> page\n", 0,
       "efax confirmed 2 of 3 pages with all their rows"},
      {"efax failed after every page",
       PageSent(2287) + PageSent(2287) + PageSent(2287) + "efax: 13:49 Error: timed out waiting for DCN\n", 3,
       "efax failed (exit 3: timed out waiting for DCN)"},
  };
  for (const Case& c : cases) {
    const testing::ProgramRun run = Send(c.log, c.efaxExit);
    if (c.reason == nullptr) {
      // Success is 1 here, the reverse of the usual convention, because the batch deletes the fax
      // on errorlevel 1.
      EXPECT_EQ(run.exitCode, 1) << c.name << ": " << run.err;
      EXPECT_EQ(run.err, "") << c.name;
    } else {
      EXPECT_EQ(run.exitCode, 0) << c.name;
      EXPECT_EQ(run.err, std::string("faxsend-efax: fax.tif not sent to 555-1212: ") + c.reason + "\n") << c.name;
    }
  }
}

}  // namespace
}  // namespace tv::e2e
