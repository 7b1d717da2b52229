/*
 * Checks the parser of batch lines and the error level condition it can attach to a line. A table
 * of ParseCase rows drives one parameterised test: the row's text goes through ParseBatchLine, and
 * the resulting kind, words, refusal text and condition are compared with the rest of the row. The
 * comparison of an exit code with a level has its own plain test, as parsing alone never evaluates
 * it.
 */
#include "batch/batch_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/case_name.h"

namespace tv::batch {
namespace {

// The fields after words have defaults, so a row for an accepted, unconditional line stops after
// its words. An empty refusal expects a line that is not refused.
struct ParseCase {
  const char* text;
  LineKind kind;
  std::vector<std::string> words;
  const char* refusal = "";
  bool conditional = false;
  bool negated = false;
  // Compared, like negated, only when conditional is set; otherwise the value here has no effect.
  int level = 0;
};

// What the case is about, for the test name and gtest's messages.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.text)); }

class ParseBatchLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseBatchLineTest, ReadsTheLineAsDosWould) {
  const ParseCase& c = GetParam();
  // The 7 is an arbitrary line number; it has to come back unchanged for every kind of line, empty
  // and refused ones included.
  const BatchLine line = ParseBatchLine(c.text, 7);
  EXPECT_EQ(line.number, 7);
  EXPECT_EQ(line.kind, c.kind);
  EXPECT_EQ(line.words, c.words);
  EXPECT_EQ(line.refusal, c.refusal);
  // An ASSERT, because the checks below dereference the condition: a mismatch must end the case
  // here.
  ASSERT_EQ(line.condition.has_value(), c.conditional);
  if (c.conditional) {
    EXPECT_EQ(line.condition->negated, c.negated);
    EXPECT_EQ(line.condition->level, c.level);
  }
}

// An IF ERRORLEVEL prefix goes into the condition and leaves kind and words to the command behind
// it: "If errorlevel 1 del WORK\1.txt" gives kDelete, the one file and level 1. Refused lines
// expect no words and no condition, even when a valid IF came first.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseBatchLineTest,
    ::testing::Values(
        ParseCase{"", LineKind::kEmpty, {}}, ParseCase{" \t ", LineKind::kEmpty, {}},
        ParseCase{"rem a | b > c %x%", LineKind::kRemark, {}}, ParseCase{":end", LineKind::kRemark, {}},
        ParseCase{"@ECHO OFF", LineKind::kEchoSwitch, {}}, ParseCase{"echo on", LineKind::kEchoSwitch, {}},
        ParseCase{"Echo Sending the faxes", LineKind::kEcho, {"Sending the faxes"}},
        ParseCase{"ECHO.", LineKind::kEcho, {""}},
        ParseCase{"FAXSEND 555-1212 C:\\FAX\\WORK\\1.txt /Q", LineKind::kExternal,
                  {"FAXSEND", "555-1212", "C:\\FAX\\WORK\\1.txt", "/Q"}},
        ParseCase{"send \"two  words\"\t\"\" x\"y z\"", LineKind::kExternal, {"send", "two  words", "", "xy z"}},
        ParseCase{"If errorlevel 1 del WORK\\1.txt", LineKind::kDelete, {"WORK\\1.txt"}, "", true, false, 1},
        ParseCase{"IF NOT ERRORLEVEL 3 faxsend x", LineKind::kExternal, {"faxsend", "x"}, "", true, true, 3},
        ParseCase{"erase /p a.txt b.txt", LineKind::kDelete, {"a.txt", "b.txt"}},
        ParseCase{"If errorlevel 1 del /srv/bbs/fax/work/3.txt", LineKind::kDelete, {"/srv/bbs/fax/work/3.txt"}, "",
                  true, false, 1},
        ParseCase{"del /Q /a /p2 /x.txt", LineKind::kDelete, {"/p2", "/x.txt"}},
        ParseCase{"del /P /q", LineKind::kRefused, {}, "a DEL without a file"},
        ParseCase{"/srv/bbs/bin/faxsend /Q /srv/bbs/fax/work/3.txt", LineKind::kExternal,
                  {"/srv/bbs/bin/faxsend", "/Q", "/srv/bbs/fax/work/3.txt"}},
        ParseCase{"send a | more", LineKind::kRefused, {}, "a pipe"},
        ParseCase{"send a > log.txt", LineKind::kRefused, {}, "a redirection"},
        ParseCase{"send < in.txt", LineKind::kRefused, {}, "a redirection"},
        ParseCase{"send %1", LineKind::kRefused, {}, "a % variable"},
        ParseCase{"if errorlevel 1 send a > b", LineKind::kRefused, {}, "a redirection"},
        ParseCase{"goto end", LineKind::kRefused, {}, "GOTO"},
        ParseCase{"Call other.bat", LineKind::kRefused, {}, "CALL"},
        ParseCase{"if exist a.txt del a.txt", LineKind::kRefused, {}, "an IF other than IF ERRORLEVEL"},
        ParseCase{"if errorlevel x del a.txt", LineKind::kRefused, {}, "an IF ERRORLEVEL without a level and a command"},
        ParseCase{"if errorlevel 1", LineKind::kRefused, {}, "an IF ERRORLEVEL without a level and a command"},
        ParseCase{"if errorlevel 1 if errorlevel 2 del a", LineKind::kRefused, {}, "an IF inside an IF"},
        ParseCase{"del", LineKind::kRefused, {}, "a DEL without a file"}),
    tv::testing::PrintedCase());

TEST(ErrorLevelTest, AtLeastTheLevelAndItsNegation) {
  // The members are negated, then level: {true, 2} holds for exit codes below 2, so for 0 but not
  // for 2.
  const ErrorLevelTest atLeast2{false, 2}, below2{true, 2};
  EXPECT_FALSE(atLeast2.Holds(1));
  EXPECT_TRUE(atLeast2.Holds(2));
  EXPECT_TRUE(atLeast2.Holds(255));
  EXPECT_TRUE(below2.Holds(0));
  EXPECT_FALSE(below2.Holds(2));
}

}  // namespace
}  // namespace tv::batch
