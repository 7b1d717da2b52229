/*
 * Checks the text form of a work list entry, "sender,number,file", in both directions, and the
 * test for plain file names. WorkListLine writes a line and SplitWorkListLine reads it back from
 * the right, which works because commas are escaped in the number but left alone in the sender
 * name. Lines are limited to 255 characters, and control characters from the caller turn into
 * blanks, so one entry stays one line.
 */
#include "spool/work_list.h"
#include "support/case_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace tv::spool {
namespace {

struct SplitCase {
  const char* line;
  WorkListEntry entry;
};

// What the case is about, for the test name and gtest's messages.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.line; }

class WorkListSplitTest : public ::testing::TestWithParam<SplitCase> {};

// The last comma ends the number and the one before it ends the sender, so extra commas fall to
// the sender. With a single comma, as in "John,17.txt", the left part is the sender and the number
// is empty. Blanks after the file name are dropped.
TEST_P(WorkListSplitTest, SplitsFromTheRight) {
  EXPECT_EQ(SplitWorkListLine(GetParam().line), GetParam().entry);
}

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
  // Each control character becomes one blank, so CR LF leaves two. The sender's forged fields stay
  // in the line but do no harm to the split, which takes the file name after the last comma.
  const std::string line = WorkListLine({"A,555-1212,x & del *.*\r\nB", "555-1212\n\x1a", "19.txt"});
  EXPECT_EQ(line, "A,555-1212,x & del *.*  B,555-1212  ,19.txt");
  EXPECT_EQ(SplitWorkListLine(line).fileName, "19.txt");
}

// Commas and file name are never cut. With ",555-1212,1.txt" taking 15 characters, 240 remain for
// the name. In the last case the number is 249 characters once its comma is written as %2C, one
// more than the 248 that fit; the whole escape goes, and the 2 characters gained are filled with
// "Jo".
TEST(WorkListLineTest, IsCutTo255CharactersInTheSenderNameThenInTheNumber) {
  EXPECT_EQ(WorkListLine({std::string(300, 'N'), "555-1212", "1.txt"}), std::string(240, 'N') + ",555-1212,1.txt");
  EXPECT_EQ(WorkListLine({"Joe", std::string(300, '5'), "1.txt"}), "," + std::string(248, '5') + ",1.txt");
  // An escape is never cut in half.
  EXPECT_EQ(WorkListLine({"Joe", std::string(246, '5') + ",", "1.txt"}), "Jo," + std::string(246, '5') + ",1.txt");
}

TEST(WorkListLineTest, ANumberReadsBackAsItWasWrittenWhateverItHolds) {
  // The third number holds a literal %2C, which must come back as those three characters and not
  // as a comma.
  const std::vector<WorkListEntry> entries = {
      {"Joe", "evil,555-1212", "5.txt"},
      {"Smith, John", ",,", "6.txt"},
      {"Joe", "100%,%2C,%25", "7.txt"},
      {"A, B", "1-800-555-1212", "8.txt"},
  };
  for (const WorkListEntry& entry : entries) {
    const std::string line = WorkListLine(entry);
    // Two separators plus the sender's own commas: "Smith, John" gives 3, although its number
    // consists of commas.
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), std::count(entry.senderName.begin(), entry.senderName.end(), ',') + 2)
        << line;
    EXPECT_EQ(SplitWorkListLine(line), entry) << line;
  }
  EXPECT_EQ(WorkListLine({"Joe", "evil,555-1212", "5.txt"}), "Joe,evil%2C555-1212,5.txt");
}

TEST(WorkListLineTest, ControlCharactersOfTheCallerBecomeBlanks) {
  // The lengths are given because a string built from a plain literal would end at the embedded
  // zero byte.
  const std::string line = WorkListLine({std::string("Jo\0e\x1b[2J", 8), std::string("555\0-1212\t", 10), "9.txt"});
  EXPECT_EQ(line, "Jo e [2J,555 -1212 ,9.txt");
}

TEST(PlainFileNameTest, HoldsNoDirectoryDriveWildcardOrControlCharacter) {
  for (const char* good : {"17.txt", "notes", "a b.txt", "M\x81ller.txt"}) EXPECT_TRUE(IsPlainFileName(good)) << good;
  // The zero byte and "1.txt" are separate literals because "\01" would be read as one octal
  // escape. A name with a zero byte inside is refused since C file functions would see only the
  // part before it.
  for (const std::string& bad : {std::string(), std::string("."), std::string(".."), std::string("..\\secure.lst"),
                                std::string("a/b"), std::string("C:x"), std::string("*.txt"), std::string("1?.txt"),
                                std::string("\0" "1.txt", 6), std::string("1.txt\0abc", 9), std::string("1.txt\x1b"),
                                std::string("1.txt\x7f")})
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}

}  // namespace
}  // namespace tv::spool
