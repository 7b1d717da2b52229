/*
 * Checks that CompleteDirectories edits the directory settings in place, adding a missing
 * separator only where the value names an existing directory.
 */
#include "faxrun/run_setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "fax_run_fixture.h"

namespace tv::faxrun {
namespace {

using RunSetupTest = testing::FaxRunTest;

TEST_F(RunSetupTest, ADirectoryValueWithoutItsSeparatorGetsOneWhenItNamesADirectory) {
  std::filesystem::create_directories("spool/fax");
  cfg.FaxDir = "spool/fax";
  // The added separator follows the value's own style: a backslash here, a slash for "spool/fax".
  cfg.WorkDir = ".\\WORK";
  cfg.BadMsgDir = "BAD\\";
  CompleteDirectories(cfg);
  EXPECT_EQ(cfg.FaxDir, "spool/fax/");
  EXPECT_EQ(cfg.WorkDir, ".\\WORK\\");
  EXPECT_EQ(cfg.BadMsgDir, "BAD\\");
  EXPECT_TRUE(NewLogLines().empty());
}

TEST_F(RunSetupTest, AValueThatNamesNoDirectoryIsKeptAndWarnedAbout) {
  cfg.WorkDir = "work/out";
  // An empty value is left empty and causes no warning; the one log line concerns WorkDir.
  cfg.FaxDir = "";
  CompleteDirectories(cfg);
  EXPECT_EQ(cfg.WorkDir, "work/out");
  EXPECT_EQ(cfg.FaxDir, "");
  EXPECT_EQ(NewLogLines(), std::vector<std::string>{"Warning: the work directory \"work/out\" ends in neither \\ nor /; "
                                                    "file names are joined to it as they stand"});
}

}  // namespace
}  // namespace tv::faxrun
