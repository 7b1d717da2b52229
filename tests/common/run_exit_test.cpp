/*
 * Checks the ways a run is stopped: StopRun shows a message on the screen, logs a line and throws
 * a RunExit, and StopOnIoError throws one that names the file and the error. The screen and the
 * log are shared by the whole process, so the fixture resets them around each test.
 */
#include "common/run_exit.h"

#include <gtest/gtest.h>

#include <string>

#include "common/activity_log.h"
#include "support/temp_dir.h"
#include "ui/screen.h"

namespace tv::common {
namespace {

class RunExitTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    ui::TheScreen().Clear();
    ui::TheScreen().SetMonochrome(false);
  }
  void TearDown() override {
    // Closed while the temporary directory still exists, and so that the next test can open a log
    // of its own.
    TheLog().Close();
    ui::TheScreen().SetMonochrome(false);
    ui::TheScreen().Clear();
    TempDirTest::TearDown();
  }

  // Hands back a copy of the exception for the tests to look at. Should StopRun return, a failure
  // is recorded and an empty RunExit returned, so the caller's checks still run.
  RunExit Stopped(int code, std::string_view text, int row, std::string_view logLine) {
    try {
      StopRun(code, text, row, logLine);
    } catch (const RunExit& exit) {
      return exit;
    }
    ADD_FAILURE() << "StopRun returned";
    return {};
  }
};

TEST_F(RunExitTest, StopRunShowsTheMessageLogsTheLineAndThrows) {
  // StopRun does not open the log itself; the line is written only if it is open already.
  TheLog().Open();
  const RunExit exit = Stopped(1, "Configuration File Not Found", 8, "ERROR 1 - Configuration File not found");
  EXPECT_EQ(exit.exitCode, 1);

  const std::string text = "Configuration File Not Found";  // 28 characters: column 40 - 14
  // 25 blanks, 28 characters and 27 blanks fill the 80 columns, so with columns counted from 1 the
  // text begins in column 26.
  EXPECT_EQ(ui::TheScreen().RowText(8), std::string(25, ' ') + text + std::string(27, ' '));
  EXPECT_EQ(ui::TheScreen().At(26, 8).attr, ui::Attribute(14, 0));

  TheLog().Close();
  const std::string log = tv::testing::ReadText(Dir() / "tarvelin.log");
  const std::string last = "ERROR 1 - Configuration File not found\r\n";
  ASSERT_GE(log.size(), last.size());
  // Only the end is compared, as the title of the new log comes before it.
  EXPECT_EQ(log.substr(log.size() - last.size()), last);
}

TEST_F(RunExitTest, StopRunUsesWhiteOnMonochromeDisplays) {
  ui::TheScreen().SetMonochrome(true);
  Stopped(23, "Invalid message base type in configuration file", 8, "");
  // The text is 47 characters long and centred, so column 40 lies inside it.
  EXPECT_EQ(ui::TheScreen().At(40, 8).attr, ui::Attribute(15, 0));
}

// A closed log is passed over here without an error and without creating the file, unlike
// AppendLine, which stops the program. With the log open and no line to write, the file holds just
// its title.
TEST_F(RunExitTest, StopRunSkipsEmptyTextsAndAClosedLog) {
  const RunExit exit = Stopped(26, "", 8, "never written");
  EXPECT_EQ(exit.exitCode, 26);
  EXPECT_EQ(ui::TheScreen().RowText(8), std::string(80, ' '));
  EXPECT_FALSE(std::filesystem::exists(Dir() / "tarvelin.log"));

  TheLog().Open();
  Stopped(26, "Error in output file", 8, "");
  TheLog().Close();
  EXPECT_EQ(tv::testing::ReadText(Dir() / "tarvelin.log"),
            std::string(30, ' ') + "Tarvelin Log" + std::string(30, ' ') + "\r\n");
}

// The code is 100 plus the DOS error as long as that fits into one byte: 155 gives 255, the
// highest exit status, and from 156 on the result is 99.
TEST(IoErrorExitCodeTest, IdentifiesTheDosError) {
  EXPECT_EQ(IoErrorExitCode(platform::kFileNotFound), 102);
  EXPECT_EQ(IoErrorExitCode(platform::kDiskWrite), 201);
  EXPECT_EQ(IoErrorExitCode(155), 255);
  EXPECT_EQ(IoErrorExitCode(156), 99);
  EXPECT_EQ(IoErrorExitCode(0xFFFF), 99);
}

TEST(StopOnIoErrorTest, NamesTheFileAndTheError) {
  try {
    StopOnIoError(platform::kAccessDenied, "C:\\FAX\\Rared.bat");
    FAIL() << "no RunExit";
  } catch (const RunExit& exit) {
    EXPECT_EQ(exit.exitCode, 105);
    EXPECT_EQ(exit.message, "I/O error 5 (file access denied) on C:\\FAX\\Rared.bat");
  }
}

}  // namespace
}  // namespace tv::common
