// The manual pages of doc/man/ and what the programs say about themselves:
// every page passes mandoc's lint, every program has its page, names it in
// its --help and gives its version with --version.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tv::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kManDir = fs::path(TARVELIN_SOURCE_DIR) / "doc" / "man";
constexpr const char* kMandoc = "/usr/bin/mandoc";

struct Program {
  std::string name;
  std::string path;
};

std::string Contrib(const std::string& name) { return std::string(TARVELIN_SOURCE_DIR) + "/contrib/" + name; }

const std::vector<Program>& Programs() {
  static const std::vector<Program> programs = {
      {"tarvelin", TARVELIN_BINARY},
      {"tarvelin-batch", TARVELIN_BATCH_BINARY},
      {"tarvelin-msg", TARVELIN_MSG_BINARY},
      {"txt2fax", Contrib("txt2fax")},
      {"faxsend-efax", Contrib("faxsend-efax")},
      {"faxsend-hylafax", Contrib("faxsend-hylafax")},
      {"faxsend-mgetty", Contrib("faxsend-mgetty")},
      {"faxsend-outbox", Contrib("faxsend-outbox")},
  };
  return programs;
}

std::vector<fs::path> Pages() {
  std::vector<fs::path> pages;
  for (const fs::directory_entry& entry : fs::directory_iterator(kManDir)) pages.push_back(entry.path());
  std::sort(pages.begin(), pages.end());
  return pages;
}

TEST(ManualPagesTest, EveryPagePassesTheLinter) {
  if (!fs::exists(kMandoc)) GTEST_SKIP() << "mandoc is not installed (Debian package mandoc)";
  ASSERT_FALSE(Pages().empty());
  for (const fs::path& page : Pages()) {
    const testing::ProgramRun lint = testing::RunProgram(kMandoc, {"-T", "lint", "-W", "warning", page.string()});
    EXPECT_EQ(lint.exitCode, 0) << page << ":\n" << lint.out << lint.err;
  }
}

TEST(ManualPagesTest, EveryProgramAndTheConfigurationHaveAPage) {
  for (const Program& program : Programs())
    EXPECT_TRUE(fs::exists(kManDir / (program.name + ".1"))) << program.name;
  EXPECT_TRUE(fs::exists(kManDir / "tarvelin.cfg.5"));
}

class ProgramPageTest : public testing::TempDirTest {};

TEST_F(ProgramPageTest, VersionPrintsTheVersionAndExitsZero) {
  for (const Program& program : Programs()) {
    const testing::ProgramRun run = testing::RunProgram(program.path, {"--version"});
    EXPECT_EQ(run.exitCode, 0) << program.name;
    EXPECT_EQ(run.out.rfind(program.name + " ", 0), 0u) << program.name << ": " << run.out;
    EXPECT_NE(run.out.find(std::string(" ") + TARVELIN_VERSION + "\n"), std::string::npos)
        << program.name << ": " << run.out;
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << program.name << ": one line";
  }
}

TEST_F(ProgramPageTest, HelpNamesThePage) {
  for (const char* name : {"tarvelin", "tarvelin-batch", "tarvelin-msg", "txt2fax", "faxsend-efax", "faxsend-hylafax",
                           "faxsend-mgetty", "faxsend-outbox"}) {
    const auto program = std::find_if(Programs().begin(), Programs().end(),
                                      [&](const Program& p) { return p.name == name; });
    const testing::ProgramRun run = testing::RunProgram(program->path, {"--help"});
    EXPECT_EQ(run.exitCode, 0) << name;
    EXPECT_NE(run.out.find(std::string(name) + "(1)"), std::string::npos) << name << ":\n" << run.out;
  }
}

}  // namespace
}  // namespace tv::e2e
