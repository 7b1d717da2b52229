/*
 * Feeds lists of lines to ParseRunnerSettings and checks either the settings it returns or the
 * exact error text it leaves in its second argument. The lines it refuses form one table run
 * through a parameterized test, where each row supplies a line and the error expected for it. A
 * last test has LoadRunnerSettings look for a real Tarvelin.ini in a temporary directory, first
 * without the file and then with it.
 */
#include "config/runner_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tv::config {
namespace {

TEST(RunnerSettingsTest, KeysInAnyCaseWithCommentsAndBlankLines) {
  std::string error;
  const std::optional<RunnerSettings> settings =
      ParseRunnerSettings({"; the fax queue", "", "  Tries = 5 ", "DIALS=20", "# waits", "waits = 0 10\t30",
                           "keep-days = 0", "Follow-Days = 7"},
                          error);
  // An ASSERT, since the checks below dereference the optional, which is undefined when it is
  // empty.
  ASSERT_TRUE(settings) << error;
  EXPECT_EQ(settings->followDays, 7);
  EXPECT_EQ(settings->tries, 5);
  EXPECT_EQ(settings->dials, 20);
  // The value mixes a space and a tab, and either separates two waits.
  EXPECT_EQ(settings->waitMinutes, (std::vector<int>{0, 10, 30}));
  EXPECT_EQ(settings->keepDays, 0);
}

TEST(RunnerSettingsTest, WaitsGrowAndTheLastRepeats) {
  const RunnerSettings defaults;
  EXPECT_EQ(defaults.tries, 3);
  EXPECT_EQ(defaults.dials, 12);
  EXPECT_EQ(defaults.keepDays, 30);
  EXPECT_EQ(defaults.followDays, 3);
  std::vector<int> waits;
  // The argument counts from 1 and may pass the end of the list: 1, 2 and 3 give 5, 15 and 60,
  // then 4 and 5 stay at 60.
  for (int tries = 1; tries <= 5; ++tries) waits.push_back(defaults.WaitBeforeTry(tries));
  EXPECT_EQ(waits, (std::vector<int>{5, 15, 60, 60, 60}));
}

TEST(RunnerSettingsTest, ReplyKeysAndTheirDefaults) {
  const RunnerSettings defaults;
  EXPECT_EQ(defaults.replyArea, "");
  EXPECT_EQ(defaults.replyFrom, "");
  EXPECT_TRUE(defaults.replyPrivate);
  std::string error;
  const std::optional<RunnerSettings> settings = ParseRunnerSettings(
      {"reply-area = F/srv/bbs/replies/", "Reply-From = The Fax Desk", "reply-private = No", "reply-texts = my.txt"},
      error);
  ASSERT_TRUE(settings) << error;
  EXPECT_EQ(settings->replyArea, "F/srv/bbs/replies/");
  // Keys match in any letter case, but a text value keeps its own case and its inner spaces.
  EXPECT_EQ(settings->replyFrom, "The Fax Desk");
  EXPECT_FALSE(settings->replyPrivate);
  EXPECT_EQ(settings->replyTexts, "my.txt");
}

struct BadLine {
  const char* name;
  const char* line;
  const char* error;  // the error after "Tarvelin.ini line 2 ("
};

class RunnerSettingsBadLineTest : public ::testing::TestWithParam<BadLine> {};

TEST_P(RunnerSettingsBadLineTest, IsOneErrorNamingTheFileTheLineAndWhatIsAllowed) {
  std::string error;
  // A valid line comes first, so the error has to count lines from 1, and one bad line refuses the
  // whole list.
  EXPECT_FALSE(ParseRunnerSettings({"tries = 2", GetParam().line}, error));
  EXPECT_EQ(error, std::string("Tarvelin.ini line 2 (") + GetParam().error);
}

// Errors quote the key as the line spells it, hence "Dials" with a capital. The long reply-from
// has 36 characters, one over the limit. The names become parts of test names, so they must be
// unique.
INSTANTIATE_TEST_SUITE_P(
    Lines, RunnerSettingsBadLineTest,
    ::testing::Values(
        BadLine{"NoEquals", "tries 3", "tries 3): not a line 'key = value' (keys: tries, dials, waits, keep-days, follow-days, reply-area, reply-from, reply-private, reply-texts)"},
        BadLine{"UnknownKey", "retries = 3", "retries = 3): unknown key (keys: tries, dials, waits, keep-days, follow-days, reply-area, reply-from, reply-private, reply-texts)"},
        BadLine{"TriesZero", "tries = 0", "tries = 0): tries must be a whole number from 1 to 99"},
        BadLine{"DialsText", "Dials = many", "Dials = many): Dials must be a whole number from 1 to 99"},
        BadLine{"WaitsEmpty", "waits =",
                "waits =): waits must be 1 to 20 numbers of minutes from 0 to 10080, such as 5 15 60"},
        BadLine{"WaitsNegative", "waits = 5 -1",
                "waits = 5 -1): waits must be 1 to 20 numbers of minutes from 0 to 10080, such as 5 15 60"},
        BadLine{"KeepDaysTooMany", "keep-days = 4000",
                "keep-days = 4000): keep-days must be a whole number of days from 0 to 3650"},
        BadLine{"FollowDaysZero", "follow-days = 0",
                "follow-days = 0): follow-days must be a whole number of days from 1 to 365"},
        BadLine{"ReplyPrivateMaybe", "reply-private = maybe", "reply-private = maybe): reply-private must be yes or no"},
        BadLine{"ReplyAreaEmpty", "reply-area =",
                "reply-area =): reply-area must be a type letter and an area, as line 5 of Tarvelin.cfg"},
        BadLine{"ReplyFromLong", "reply-from = 123456789012345678901234567890123456",
                "reply-from = 123456789012345678901234567890123456): reply-from must be a name of 1 to 35 characters"}),
    [](const ::testing::TestParamInfo<BadLine>& info) { return std::string(info.param.name); });

class RunnerSettingsFileTest : public testing::TempDirTest {};

TEST_F(RunnerSettingsFileTest, NoFileGivesTheDefaultsAndAFileIsRead) {
  std::string error;
  // Must run before the file is written below, as this call checks the defaults.
  const std::optional<RunnerSettings> defaults = LoadRunnerSettings(error);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->waitMinutes, (std::vector<int>{5, 15, 60}));
  testing::WriteText("Tarvelin.ini", "waits = 0\r\ntries = 4\r\n");
  const std::optional<RunnerSettings> read = LoadRunnerSettings(error);
  ASSERT_TRUE(read) << error;
  // The single wait replaces the whole default list, not just its first entry, and the carriage
  // return ending the line does not spoil the number.
  EXPECT_EQ(read->waitMinutes, std::vector<int>{0});
  EXPECT_EQ(read->tries, 4);
}

}  // namespace
}  // namespace tv::config
