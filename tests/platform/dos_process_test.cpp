/*
 * Runs a small shell script through RunProgram and checks its exit code and the environment it
 * saw.
 */
#include "platform/dos_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/recording_program.h"
#include "support/temp_dir.h"

namespace tv::platform {
namespace {

class DosProcessTest : public testing::TempDirTest {};

// The entries given replace the process's own of that name; the others pass.
TEST_F(DosProcessTest, ProgramGetsTheEnvironmentWithTheEntriesGiven) {
  setenv("TV_KEPT", "kept", 1);
  setenv("TV_REPLACED", "old", 1);
  testing::WriteScript("show", "printf '%s %s %s\\n' \"$TV_KEPT\" \"$TV_REPLACED\" \"$TV_ADDED\" > seen.txt; exit 7");
  int level = 0;
  const std::string dir = Dir().string();
  // The exit code comes back in level; a non-zero one is still kOk.
  ASSERT_EQ(RunProgram(dir + "/show", {}, dir, level, {"TV_REPLACED=new value", "TV_ADDED=x"}), kOk);
  EXPECT_EQ(level, 7);
  EXPECT_EQ(testing::ReadText("seen.txt"), "kept new value x\n");
  // The added entries lasted for one run only: the old value is back, and the empty TV_ADDED
  // leaves just the blank before the line end.
  ASSERT_EQ(RunProgram(dir + "/show", {}, dir, level), kOk);
  EXPECT_EQ(testing::ReadText("seen.txt"), "kept old \n");
  unsetenv("TV_KEPT");
  unsetenv("TV_REPLACED");
}

}  // namespace
}  // namespace tv::platform
