// scripts/demo with the programs of this build and its board in the test's
// directory: it names the three programs it runs, every section it shows
// holds something, and the four accepted requests reach the outbox.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch_chain_fax_image.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tv::e2e {
namespace {

class DemoTest : public testing::TempDirTest {};

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

bool IsSectionHeading(const std::string& line) { return line.rfind("=== ", 0) == 0; }

TEST_F(DemoTest, NamesItsProgramsAndShowsNoEmptySection) {
  if (!OnPath("efix") || !OnPath("tiffcp")) GTEST_SKIP() << "efix (Debian package efax) or tiffcp is not installed";
  const std::string programs = std::filesystem::path(TARVELIN_BATCH_BINARY).parent_path().string();
  const std::filesystem::path board = Dir() / "board";
  const testing::ProgramRun run =
      testing::RunProgram(std::string(TARVELIN_SOURCE_DIR) + "/scripts/demo", {},
                          {"TARVELIN_DEMO_PROGRAMS=" + programs, "TARVELIN_DEMO_BOARD=" + board.string()});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Using " + programs + "/tarvelin, " + programs + "/tarvelin-msg and " + programs +
                         "/tarvelin-batch."),
            std::string::npos)
      << run.out;
  const std::vector<std::string> lines = LinesOf(run.out);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!IsSectionHeading(lines[i])) continue;
    // A heading, an empty line, then what the section shows.
    ASSERT_LT(i + 2, lines.size()) << lines[i];
    EXPECT_FALSE(lines[i + 2].empty() || IsSectionHeading(lines[i + 2])) << lines[i];
  }
  EXPECT_EQ(testing::FilesIn(board / "outbox").size(), 4u);
  EXPECT_EQ(testing::FilesIn(board / "work"), std::vector<std::string>{});
}

}  // namespace
}  // namespace tv::e2e
