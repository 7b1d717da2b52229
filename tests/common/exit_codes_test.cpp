/*
 * Checks that the exit code table in the README and the one in the code hold the same codes. The
 * README is scanned once, first to the heading and then through the first table below it. Both
 * sides become sets, so row order plays no part.
 */
#include "common/exit_codes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <string>

namespace tv::common {
namespace {

// The codes in the first column of README.md's "Exit codes" table.
std::set<int> ReadmeTableCodes() {
  std::ifstream readme(std::string(TARVELIN_SOURCE_DIR) + "/README.md");
  std::set<int> codes;
  std::string line;
  while (std::getline(readme, line) && line != "### Exit codes") {
  }
  bool inTable = false;
  while (std::getline(readme, line)) {
    const bool tableLine = line.starts_with('|');
    if (inTable && !tableLine) break;
    inTable = tableLine;
    // In a row such as "| 22 | text" the code starts at index 2 and stoi stops at the blank after
    // it; the title and rule rows have no digit there.
    if (tableLine && line.size() > 2 && std::isdigit(static_cast<unsigned char>(line[2])))
      codes.insert(std::stoi(line.substr(2)));
  }
  return codes;
}

TEST(ExitCodesTest, ReadmeTableListsExactlyTheTableCodes) {
  const std::set<int> table(kTableExitCodes.begin(), kTableExitCodes.end());
  // The set drops duplicates, so a repeated code would show up only as this difference in size.
  ASSERT_EQ(table.size(), kTableExitCodes.size()) << "a code is listed twice";
  EXPECT_EQ(ReadmeTableCodes(), table);
}

}  // namespace
}  // namespace tv::common
