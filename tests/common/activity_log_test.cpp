/*
 * Checks how clock times, dates and the run stamp are worded, then drives the program's one log
 * through creation, reopening and failure in a temporary directory. The fixture pins the clock to
 * a fixed moment so that whole log files can be compared byte for byte. The clock, the fault hook
 * and the log are shared by the whole process, so each test has to hand them back as it found
 * them.
 */
#include "common/activity_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/run_exit.h"
#include "platform/fault_injection.h"
#include "support/temp_dir.h"

namespace tv::common {
namespace {

// 30 blanks, 12 characters and 30 blanks make a width of 72; with the line end that is 74 bytes.
const std::string kTitleLine = std::string(30, ' ') + "Tarvelin Log" + std::string(30, ' ') + "\r\n";
const platform::LocalDateTime kSaturdayAfternoon{2026, 12, 19, 13, 5, 7, 6};

// Two habits of the format are easy to break: the hour after midnight is written as 24, not 12,
// and a one-digit hour gets a leading blank in the afternoon but not in the morning. So 0:30 gives
// "24:30:00 a.m." and 13:05:07 gives " 1:05:07 p.m.".
TEST(ClockTimeTextTest, WritesTwelveHourTimesTheWayTheLogDoes) {
  struct Case {
    int hour, minute, second;
    std::string text;
  };
  const Case cases[] = {
      {0, 30, 0, "24:30:00 a.m."},  {9, 5, 3, "9:05:03 a.m."},   {11, 59, 59, "11:59:59 a.m."},
      {12, 0, 0, "12:00:00 p.m."},  {13, 5, 7, " 1:05:07 p.m."}, {21, 0, 9, " 9:00:09 p.m."},
      {22, 10, 0, "10:10:00 p.m."}, {23, 59, 59, "11:59:59 p.m."}, {1, 0, 0, "1:00:00 a.m."},
  };
  for (const Case& c : cases) EXPECT_EQ(ClockTimeText(c.hour, c.minute, c.second), c.text) << c.hour;
}

TEST(DateLongTextTest, NamesWeekdayAndMonth) {
  struct Case {
    int year, month, day;
    std::string text;
  };
  const Case cases[] = {
      {2026, 12, 19, "Saturday December 19, 2026"}, {2026, 12, 20, "Sunday December 20, 2026"},
      {2000, 1, 1, "Saturday January 1, 2000"},     {2024, 2, 29, "Thursday February 29, 2024"},
      {1980, 3, 3, "Monday March 3, 1980"},         {2027, 9, 1, "Wednesday September 1, 2027"},
  };
  for (const Case& c : cases) {
    // Only the date fields are filled in, so the weekday has to be worked out from them.
    platform::LocalDateTime t;
    t.year = c.year;
    t.month = c.month;
    t.day = c.day;
    EXPECT_EQ(DateLongText(t), c.text);
  }
}

TEST(RunStampTest, JoinsTimeAndDate) {
  EXPECT_EQ(RunStamp(kSaturdayAfternoon), "---  1:05:07 p.m.  Saturday December 19, 2026");
}

class ActivityLogTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The clock is handed over by address, which is why it points at a constant that outlives
    // every test.
    platform::SetClockForTesting(&kSaturdayAfternoon);
  }
  void TearDown() override {
    // The hook goes first: a test may leave it failing writes, and closing the log must not run
    // into that.
    platform::SetFaultHook(nullptr);
    platform::SetClockForTesting(nullptr);
    TheLog().Close();
    TempDirTest::TearDown();
  }
  std::string LogText() { return tv::testing::ReadText(Dir() / "tarvelin.log"); }
};

// What each start adds: an empty line, then the stamp for the pinned clock.
const std::string kStampLines = "\r\n---  1:05:07 p.m.  Saturday December 19, 2026\r\n";

TEST_F(ActivityLogTest, ANewLogStartsWithTheCentredTitle) {
  StartActivityLog();
  TheLog().AppendLine("Message Number: 1");
  TheLog().Close();
  EXPECT_EQ(kTitleLine.size(), 74u);
  EXPECT_EQ(LogText(), kTitleLine + kStampLines + "Message Number: 1\r\n");
}

// The title belongs to a new file only, while the stamp is written at every start.
TEST_F(ActivityLogTest, ReopeningAppendsWithoutAnotherTitle) {
  StartActivityLog();
  TheLog().Close();
  StartActivityLog();
  TheLog().Close();
  EXPECT_EQ(LogText(), kTitleLine + kStampLines + kStampLines);
}

// The file is found whatever the case of its name. Creating a second log in lower case would split
// the history over two files.
TEST_F(ActivityLogTest, AnExistingLogKeepsItsNameAndText) {
  tv::testing::WriteText(Dir() / "Tarvelin.log", "old line\r\n");
  StartActivityLog();
  TheLog().Close();
  EXPECT_FALSE(std::filesystem::exists(Dir() / "tarvelin.log"));
  EXPECT_EQ(tv::testing::ReadText(Dir() / "Tarvelin.log"), "old line\r\n" + kStampLines);
}

// Ctrl-Z marks the end of a DOS text. Left in place, it would hide all later lines from a reader
// that stops there.
TEST_F(ActivityLogTest, AppendingOverwritesAFinalCtrlZ) {
  tv::testing::WriteText(Dir() / "tarvelin.log", "old line\r\n\x1A");
  StartActivityLog();
  TheLog().Close();
  EXPECT_EQ(LogText(), "old line\r\n" + kStampLines);
}

// A refused open must not be taken for a missing file, because creating the log anew would wipe
// its text. Access denied is DOS error 5, hence exit code 105.
TEST_F(ActivityLogTest, AnExistingLogThatCannotBeOpenedIsNotReplaced) {
  tv::testing::WriteText(Dir() / "tarvelin.log", "keep me\r\n");
  platform::SetFaultHook([](platform::FileOp op) -> std::optional<platform::DosError> {
    if (op == platform::FileOp::Open) return platform::kAccessDenied;
    return std::nullopt;
  });
  try {
    TheLog().Open();
    FAIL() << "no RunExit";
  } catch (const RunExit& exit) {
    EXPECT_EQ(exit.exitCode, 105);
  }
  platform::SetFaultHook(nullptr);
  EXPECT_FALSE(TheLog().IsOpen());
  EXPECT_EQ(LogText(), "keep me\r\n");
}

TEST_F(ActivityLogTest, AWriteErrorStopsTheProgram) {
  StartActivityLog();
  platform::SetFaultHook([](platform::FileOp op) -> std::optional<platform::DosError> {
    if (op == platform::FileOp::Write) return platform::kDiskWrite;
    return std::nullopt;
  });
  try {
    TheLog().AppendLine("lost");
    FAIL() << "no RunExit";
  } catch (const RunExit& exit) {
    EXPECT_EQ(exit.exitCode, 201);
    // The message gives the program's own spelling of the name, though the file it created is
    // tarvelin.log.
    EXPECT_NE(exit.message.find("Tarvelin.log"), std::string::npos) << exit.message;
  }
}

// Nothing has opened the log here. A line that cannot be stored stops the program instead of being
// dropped.
TEST_F(ActivityLogTest, AppendingToAClosedLogStopsTheProgram) {
  EXPECT_THROW(TheLog().AppendLine("nowhere"), RunExit);
}

}  // namespace
}  // namespace tv::common
