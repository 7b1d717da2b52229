/*
 * Covers both directions of the work list format: WorkListLine joins sender, number and file name
 * into one line, and SplitWorkListLine takes such a line apart again.
 */
#include "faxrun/work_list.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tv::faxrun {
namespace {

struct SplitCase {
  const char* line;
  WorkListEntry entry;
};

// What the case is about, for the test name and gtest's messages.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.line; }

class WorkListSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(WorkListSplitTest, SplitsFromTheRight) {
  EXPECT_EQ(SplitWorkListLine(GetParam().line), GetParam().entry);
}

// Only the last two commas separate fields, so "Smith, John,555-1212,17.txt" gives the sender
// "Smith, John". With one comma the number stays empty, with none the whole line is the file name.
// Blanks at the end are dropped.
INSTANTIATE_TEST_SUITE_P(
    Lines, WorkListSplitTest,
    ::testing::Values(SplitCase{"John Smith,555-1212,17.txt", {"John Smith", "555-1212", "17.txt"}},
                      SplitCase{"John Smith,555-1212,17.txt   ", {"John Smith", "555-1212", "17.txt"}},
                      // a sender name keeps its commas
                      SplitCase{"Smith, John,555-1212,17.txt", {"Smith, John", "555-1212", "17.txt"}},
                      SplitCase{"A, B, C,1-312-555-1212,9.txt", {"A, B, C", "1-312-555-1212", "9.txt"}},
                      SplitCase{",,17.txt", {"", "", "17.txt"}},
                      SplitCase{"John,17.txt", {"John", "", "17.txt"}},
                      SplitCase{"17.txt ", {"", "", "17.txt"}},
                      SplitCase{"", {"", "", ""}}),
    tv::testing::PrintedCase());

TEST(WorkListLineTest, JoinsFieldsWithCommasAndKeepsNameUnpadded) {
  EXPECT_EQ(WorkListLine({"John Smith", "555-1212", "19.txt"}), "John Smith,555-1212,19.txt");
  EXPECT_EQ(WorkListLine({std::string(50, 'N'), "", "1.txt"}), std::string(50, 'N') + ",,1.txt");
}

TEST(WorkListLineTest, LineBreaksFromTheCallerCannotStartANewEntry) {
  // Each control character becomes one blank, so CR LF leaves two, and so do LF and 1A hex. Commas
  // in the name stay, as splitting from the right copes with them.
  const std::string line = WorkListLine({"A,555-1212,x & del *.*\r\nB", "555-1212\n\x1a", "19.txt"});
  EXPECT_EQ(line, "A,555-1212,x & del *.*  B,555-1212  ,19.txt");
  EXPECT_EQ(SplitWorkListLine(line).fileName, "19.txt");
}

TEST(WorkListLineTest, IsCutTo255Characters) {
  // The cut falls on the finished line, so a name of 300 characters leaves no room for number and
  // file name.
  EXPECT_EQ(WorkListLine({std::string(300, 'N'), "555-1212", "1.txt"}), std::string(255, 'N'));
}

}  // namespace
}  // namespace tv::faxrun
