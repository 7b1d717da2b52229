/*
 * Pins how a fax request is judged from its number and sender, and what happens to a rejected one.
 * VettingTest writes the list files and its Vet helper calls VetRequest with the shared cfg, so a
 * test changes cfg.CheckMethod or the lists first and then asks for a verdict. Where a list is
 * missing or unreadable, or the method is unknown, the run ends instead, and the tests compare the
 * exit code and mostly also the screen and the new log lines. RejectTest covers the later step, in
 * which LogRejection records the verdict and MoveToBadMessages moves the exported file, under a
 * name that FreeBadMessageName can supply.
 */
#include "faxrun/recipient_vetting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <utility>
#include <vector>

#include "fax_run_fixture.h"
#include "support/case_name.h"

namespace tv::faxrun {
namespace {

using testing::FaxRunTest;
using testing::ReadText;
using testing::WriteText;
using Lines = std::vector<std::string>;

TEST(NumberMaskTest, ReplacesEveryDigit) {
  EXPECT_EQ(NumberMask("555-1212"), "XXX-XXXX");
  EXPECT_EQ(NumberMask("1-312-555-1212"), "X-XXX-XXX-XXXX");
  // Brackets, blanks and letters pass through unchanged, so the mask keeps the length and shape of
  // the number.
  EXPECT_EQ(NumberMask("(0123) 456789a"), "(XXXX) XXXXXXa");
  EXPECT_EQ(NumberMask(""), "");
}

TEST(DialCharsTest, AcceptsOnlyDigitsAndDialPunctuation) {
  EXPECT_TRUE(HasOnlyDialChars("+1(312)555.1212-9"));
  // With no character to object to, the empty string passes here; IsDialableNumber has to refuse
  // it by a rule of its own.
  EXPECT_TRUE(HasOnlyDialChars(""));
  // Each character is appended to a number that is otherwise accepted, so only that character can
  // cause the refusal.
  for (const char* bad : {" ", "&", "|", "<", ">", "^", "%", "\"", "'", ",", ";", "\t", "a", "/", "\\", "*"})
    EXPECT_FALSE(HasOnlyDialChars(std::string("555-1212") + bad)) << bad;
}

TEST(DialableNumberTest, StartsWithADigitPlusOrBracketAndHoldsAtMost40Characters) {
  // The expected value is worked out per entry: "+44 20" holds a blank and must be refused, while
  // the four entries without a blank must pass.
  for (const char* good : {"555-1212", "+44 20", "(0123)456", "1-800-555-1212", "5"})
    EXPECT_EQ(IsDialableNumber(good), std::string(good).find(' ') == std::string::npos) << good;
  // An empty number would leave the file name where the number belongs.
  for (const char* bad : {"-1-800-555-1212", ".5551212", ")555", "555-1212 -o", ""})
    EXPECT_FALSE(IsDialableNumber(bad)) << bad;
  // Both strings are all digits, so length alone decides: 40 is the last accepted length and 41
  // the first refused.
  EXPECT_TRUE(IsDialableNumber(std::string(40, '5')));
  EXPECT_FALSE(IsDialableNumber(std::string(41, '5')));
}

// Base of the vetting suites. CheckMethod keeps the value FaxRunTest gives it unless a test sets
// another, so tests of LIMITED, PREFIX or an unknown method must set it before calling Vet.
class VettingTest : public FaxRunTest {
 protected:
  void SetUp() override {
    FaxRunTest::SetUp();
    WriteText("SECURE.LST", "John Smith\r\nMARY JONES\r\n");
    // The uneven endings matter to cases below: 555-9999 has trailing blanks before its line end
    // and 1-800-555-0000 has no line end at all, yet both must still match.
    WriteText("Numbers.Bad", "555-9999  \r\n1-312-555-0000\r\n1-800-555-0000");
  }
  // The default sender is not in SECURE.LST, so under the default method a long distance number
  // without an explicit sender is not authorised.
  VetVerdict Vet(std::string_view number, std::string_view sender = "Nobody") {
    return VetRequest(cfg, number, sender);
  }
};

struct DefaultCase {
  const char* number;
  const char* sender;
  VetVerdict verdict;
};

// What the case is about, for the test name and gtest's messages.
void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.number << " from " << c.sender; }

class DefaultMethodTest : public VettingTest, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultMethodTest, JudgesByNumberShapeAndLists) {
  const DefaultCase& c = GetParam();
  EXPECT_EQ(Vet(c.number, c.sender), c.verdict) << c.number << " from " << c.sender;
}

// Several cases show which rule wins. 1-312-555-0000 is refused although John Smith is on the
// secure list, so a listed sender does not lift a bad number. "mary jones" matches "MARY JONES",
// but "John Smith " with its trailing blank matches nothing. "1-800-555-1212 & del *.*" contains
// "1-800-" and still has a bad format, because the characters count as well as the shape.
INSTANTIATE_TEST_SUITE_P(
    Requests, DefaultMethodTest,
    ::testing::Values(DefaultCase{"555-1212", "Nobody", VetVerdict::Accepted},
                      DefaultCase{"555-9999", "John Smith", VetVerdict::Refused},  // trailing blanks in the list
                      DefaultCase{"1-800-555-1212", "Nobody", VetVerdict::Accepted},
                      DefaultCase{"9-1-800-12", "Nobody", VetVerdict::Accepted},  // "1-800-" anywhere
                      DefaultCase{"1-800-555-0000", "John Smith", VetVerdict::Refused},  // last line, no CR LF
                      DefaultCase{"1-312-555-1212", "mary jones", VetVerdict::Accepted},
                      DefaultCase{"1-312-555-1212", "John Smith", VetVerdict::Accepted},
                      DefaultCase{"1-312-555-1212", "Nobody", VetVerdict::NotAuthorised},
                      DefaultCase{"1-312-555-1212", "John Smith ", VetVerdict::NotAuthorised},
                      DefaultCase{"1-312-555-0000", "John Smith", VetVerdict::Refused},
                      DefaultCase{"5551212", "John Smith", VetVerdict::BadFormat},
                      DefaultCase{"312-555-1212", "John Smith", VetVerdict::BadFormat},
                      DefaultCase{"", "John Smith", VetVerdict::BadFormat},
                      DefaultCase{"1-800-555-1212 & del *.*", "Nobody", VetVerdict::BadFormat},
                      DefaultCase{"1-800-555-1212|x", "Nobody", VetVerdict::BadFormat},
                      DefaultCase{"555-1212 ", "Nobody", VetVerdict::BadFormat}),
    tv::testing::PrintedCase());

TEST_F(VettingTest, LocalAndBadShapesNeedNoSecureList) {
  // A missing secure list ends the run with code 28 once it is needed, so getting a verdict here
  // shows that these numbers never reach it.
  std::filesystem::remove("SECURE.LST");
  EXPECT_EQ(Vet("555-1212"), VetVerdict::Accepted);
  EXPECT_EQ(Vet("1-800-555-1212"), VetVerdict::Accepted);
  // A missing Numbers.Bad likewise ends the run, with code 29, so the shape must be judged before
  // that list is required.
  std::filesystem::remove("Numbers.Bad");
  EXPECT_EQ(Vet("5551212"), VetVerdict::BadFormat);
}

// An empty file counts as holding one empty name. An empty sender therefore matches it and is
// authorised, while John Smith is not.
TEST_F(VettingTest, EmptySecureListIsOneEmptyLine) {
  WriteText("SECURE.LST", "");
  EXPECT_EQ(Vet("1-312-555-1212", ""), VetVerdict::Accepted);
  EXPECT_EQ(Vet("1-312-555-1212", "John Smith"), VetVerdict::NotAuthorised);
}

TEST_F(VettingTest, ListChangedDuringTheRunIsReadAgain) {
  // An old list, as an operator's usually is; then a rewrite of the same
  // size while the run goes on.
  std::filesystem::last_write_time("SECURE.LST", std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  EXPECT_EQ(Vet("1-312-555-1212", "John Smith"), VetVerdict::Accepted);
  EXPECT_EQ(Vet("1-312-555-1212", "Jane Smith"), VetVerdict::NotAuthorised);
  // "Jane Smith" is as long as "John Smith", so the file stays at 24 bytes. A check of the size
  // alone would miss the change and keep answering from the old names.
  WriteText("SECURE.LST", "Jane Smith\r\nMARY JONES\r\n");
  EXPECT_EQ(Vet("1-312-555-1212", "John Smith"), VetVerdict::NotAuthorised);
  EXPECT_EQ(Vet("1-312-555-1212", "Jane Smith"), VetVerdict::Accepted);
  // Written twice within one tick of the clock: the second write still counts.
  WriteText("SECURE.LST", "John Smith\r\n");
  EXPECT_EQ(Vet("1-312-555-1212", "John Smith"), VetVerdict::Accepted);
  // Again the same size, 12 bytes, and possibly the same time stamp as the write before, so size
  // and time together are not enough to prove a list unchanged.
  WriteText("SECURE.LST", "Mary Smith\r\n");
  EXPECT_EQ(Vet("1-312-555-1212", "John Smith"), VetVerdict::NotAuthorised);
  std::filesystem::remove("SECURE.LST");
  // Names read earlier must not stand in for a list that has since gone: the run has to stop.
  EXPECT_THROW(Vet("1-312-555-1212", "Mary Smith"), common::RunExit);
}

TEST_F(VettingTest, ListsWithLinuxLineEndsWork) {
  WriteText("SECURE.LST", "John Smith\nMary Jones\n");
  WriteText("Numbers.Bad", "555-9999\n555-8888\n");
  EXPECT_EQ(Vet("1-312-555-1212", "MARY JONES"), VetVerdict::Accepted);
  EXPECT_EQ(Vet("555-8888"), VetVerdict::Refused);
  EXPECT_EQ(Vet("555-7777"), VetVerdict::Accepted);
}

// The LIMITED and PREFIX methods, each with its list: the verdict on each
// number.
struct ListMethodCase {
  // Becomes the test name through the lambda at the instantiation, so it must be unique in the
  // suite and hold only letters, digits and underscores, as gtest requires.
  const char* name;
  const char* method;
  const char* listName;
  const char* listText;
  // Removes SECURE.LST before vetting, so that a method which wrongly consulted it would end the
  // run instead of giving a verdict.
  bool withoutSecureList;
  std::vector<std::pair<const char*, VetVerdict>> verdicts;
};
// gtest finds PrintTo by argument-dependent lookup, so it must stay in the same namespace as the
// struct it prints.
void PrintTo(const ListMethodCase& c, std::ostream* os) { *os << c.name; }

class ListMethodTest : public VettingTest, public ::testing::WithParamInterface<ListMethodCase> {};

TEST_P(ListMethodTest, JudgesEachNumberByTheList) {
  const ListMethodCase& c = GetParam();
  cfg.CheckMethod = c.method;
  WriteText(c.listName, c.listText);
  if (c.withoutSecureList) std::filesystem::remove("SECURE.LST");
  for (const auto& [number, verdict] : c.verdicts) EXPECT_EQ(Vet(number), verdict) << number;
}

// Blanks around a list line are ignored, but those inside it count. LIMITED compares whole lines:
// "  555-1212  " allows 555-1212. PREFIX compares the start of the number: " 1-312 " allows
// 1-312-555-1212, whereas 1-800-555-1212 starts with neither "1-312" nor "555". A match never
// excuses a bad character, so "555-1212 & del *.*" has a bad format even when the list holds
// exactly that text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListMethodTest,
    ::testing::Values(
        ListMethodCase{"LimitedMethodAcceptsOnlyListedNumbers",
                       "LIMITED",
                       "limited.lst",
                       "  555-1212  \r\n555 1313\r\n1-312-555-1212\r\n",
                       true,
                       {{"555-1212", VetVerdict::Accepted},
                        {"1-312-555-1212", VetVerdict::Accepted},  // long distance, no Secure.lst needed
                        {"555-1313", VetVerdict::Refused},         // "555 1313" is another number
                        {"1-800-555-1212", VetVerdict::Refused},
                        {"555-9999", VetVerdict::Refused},  // numbers.bad plays no part
                        {"anything", VetVerdict::BadFormat}}},
        ListMethodCase{"LimitedMethodNeverPassesCommandCharacters",
                       "LIMITED",
                       "Limited.lst",
                       "555-1212 & del *.*\r\n",
                       false,
                       {{"555-1212 & del *.*", VetVerdict::BadFormat}}},
        ListMethodCase{"PrefixMethodAcceptsListedPrefixes",
                       "PREFIX",
                       "PREFIX.LST",
                       " 1-312 \r\n555\r\n1-999-555-1212-0\r\n",
                       false,
                       {{"555-1212", VetVerdict::Accepted},
                        {"1-312-555-1212", VetVerdict::Accepted},
                        {"1-800-555-1212", VetVerdict::Refused},
                        {"1-999-555-1212", VetVerdict::Refused},  // a prefix longer than the number
                        {"555;del", VetVerdict::BadFormat}}},
        ListMethodCase{"PrefixListWithAnEmptyLineMatchesEveryNumber",
                       "PREFIX",
                       "Prefix.lst",
                       "1-312\r\n\r\n",
                       false,
                       {{"1-800-555-1212", VetVerdict::Accepted}, {"1-800-555-1212 & x", VetVerdict::BadFormat}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct EmptyNumberCase {
  const char* method;
  const char* list;  // nullptr: the lists of DEFAULT only
  // Ignored when list is nullptr, since no file is written then.
  const char* text;
};

// What the case is about, for the test name and gtest's messages.
void PrintTo(const EmptyNumberCase& c, std::ostream* os) { *os << c.method << " with " << (c.list ? c.list : "no list"); }

class EmptyNumberTest : public VettingTest, public ::testing::WithParamInterface<EmptyNumberCase> {};

// An empty line in a list allows every number under PREFIX, and is a line
// like any other under LIMITED; an empty number it never allows.
TEST_P(EmptyNumberTest, IsABadFormatWhateverTheListsHold) {
  const EmptyNumberCase& c = GetParam();
  cfg.CheckMethod = c.method;
  if (c.list) WriteText(c.list, c.text);
  // The one empty line authorises the empty sender passed below, so the verdict can only come from
  // the empty number.
  WriteText("Secure.lst", "\r\n");
  WriteText("Numbers.Bad", "555-1212\r\n");
  EXPECT_EQ(Vet("", ""), VetVerdict::BadFormat);
}

// The empty entry appears in the middle of a list, at its end, as a last line of blanks, and as an
// empty file, since each could match an empty number in its own way.
INSTANTIATE_TEST_SUITE_P(
    Lists, EmptyNumberTest,
    ::testing::Values(EmptyNumberCase{"PREFIX", "Prefix.lst", "1-312\r\n\r\n5\r\n"},
                      EmptyNumberCase{"PREFIX", "Prefix.lst", "1-312\r\n\r\n"},
                      EmptyNumberCase{"PREFIX", "Prefix.lst", ""},
                      EmptyNumberCase{"LIMITED", "Limited.lst", "555-1212\r\n\r\n"},
                      EmptyNumberCase{"LIMITED", "Limited.lst", "555-1212\r\n   "},
                      EmptyNumberCase{"LIMITED", "Limited.lst", ""},
                      EmptyNumberCase{"DEFAULT", nullptr, ""}),
    tv::testing::PrintedCase());

struct StopCase {
  const char* method;
  // Limited.lst needs no removal, because VettingTest never creates it.
  const char* removedList;  // nullptr: none
  const char* number;
  int exitCode;
  int row;
  const char* screenText;
  const char* logLine;
};

// What the case is about, for the test name and gtest's messages.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.method << " without " << (c.removedList ? c.removedList : "nothing") << " for " << c.number; }

class VettingStopTest : public VettingTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(VettingStopTest, ShowsLogsAndExits) {
  const StopCase& c = GetParam();
  cfg.CheckMethod = c.method;
  if (c.removedList) std::filesystem::remove(c.removedList);
  // Vet's result is dropped because the run is expected to end inside the call.
  EXPECT_EQ(ExitCodeOf([&] { Vet(c.number, "Nobody"); }), c.exitCode);
  EXPECT_EQ(ScreenRow(c.row), CentredRow(c.screenText));
  // First column of a text centred on the 80-column row. "Security names list (Secure.lst)
  // missing" has 40 characters, so it starts at 40 - 20 = 20; the colour is checked at that cell.
  const int col = 40 - static_cast<int>(std::string_view(c.screenText).size()) / 2;
  EXPECT_EQ(ui::TheScreen().At(col, c.row).attr, ui::Attribute(ui::MessageColour(), 0));
  EXPECT_EQ(NewLogLines(), Lines{c.logLine});
}

// Log lines are compared exactly, including leading and trailing blanks. Exit code 31 serves both
// a missing Limited.lst and an unknown or empty method, so only the screen and log texts tell
// those apart.
INSTANTIATE_TEST_SUITE_P(
    Failures, VettingStopTest,
    ::testing::Values(StopCase{"DEFAULT", "SECURE.LST", "1-312-555-1212", 28, 8,
                               "Security names list (Secure.lst) missing", " Error 28 - Secure.lst not found      "},
                      StopCase{"DEFAULT", "Numbers.Bad", "555-1212", 29, 8,
                               "List of Bad Phone numbers (numbers.bad) missing",
                               " Error 29 - Numbers.bad not found      "},
                      StopCase{"LIMITED", nullptr, "555-1212", 31, 10, " Limited.lst File Missing ",
                               "** Error 31 - LIMITED.LST file Missing"},
                      StopCase{"STRICT", nullptr, "555-1212", 31, 10, "Check chosen format for CHECKING",
                               "** ERROR in CHECKING Format"},
                      StopCase{"", nullptr, "555-1212", 31, 10, "Check chosen format for CHECKING",
                               "** ERROR in CHECKING Format"}),
    tv::testing::PrintedCase());

struct UnreadableCase {
  const char* method;
  const char* list;
  const char* number;
  int exitCode;
  const char* errorLine;
};

// What the case is about, for the test name and gtest's messages.
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.method << " with a directory " << c.list; }

class UnreadableListTest : public VettingTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableListTest, StopsAsMissingAfterALineNamingTheCause) {
  const UnreadableCase& c = GetParam();
  cfg.CheckMethod = c.method;
  // The ordinary files go first, so that the directory created next is the only thing found under
  // the list's name.
  for (const char* list : {"SECURE.LST", "Numbers.Bad"}) std::filesystem::remove(list);
  std::filesystem::create_directory(c.list);
  // Gives the other cases an empty bad-number list, so that the secure list case stops at
  // Secure.lst and not at a missing numbers.bad. When the directory itself has that name, it is
  // left alone.
  if (!std::filesystem::exists("numbers.bad")) WriteText("numbers.bad", "");
  EXPECT_EQ(ExitCodeOf([&] { Vet(c.number, "Nobody"); }), c.exitCode);
  // The cause is logged before the usual error line, and the exit code stays that of a missing
  // list.
  EXPECT_EQ(NewLogLines(), (Lines{std::string(c.list) + " cannot be read: it is a directory", c.errorLine}));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, UnreadableListTest,
    ::testing::Values(UnreadableCase{"DEFAULT", "Secure.lst", "1-312-555-1212", 28, " Error 28 - Secure.lst not found      "},
                      UnreadableCase{"DEFAULT", "numbers.bad", "555-1212", 29, " Error 29 - Numbers.bad not found      "},
                      UnreadableCase{"PREFIX", "Prefix.lst", "555-1212", 30, " Error 30 - Prefix.lst file Missing "},
                      UnreadableCase{"LIMITED", "Limited.lst", "555-1212", 31, "** Error 31 - LIMITED.LST file Missing"}),
    tv::testing::PrintedCase());

TEST_F(VettingTest, AListWithoutReadPermissionNamesTheError) {
  // As root, a file of mode 000 can still be read: the refusal is injected.
  platform::SetFaultHook([](platform::FileOp op) -> std::optional<platform::DosError> {
    // Only opening is refused; other file operations proceed as usual.
    if (op == platform::FileOp::Open) return platform::kAccessDenied;
    return std::nullopt;
  });
  // Called directly and not through Vet, so that no other list can fail to open first and end the
  // run with a different code.
  EXPECT_EQ(ExitCodeOf([&] { IsSecureSender("Nobody"); }), 28);
  // Cleared here so that the hook does not go on refusing opens in later tests.
  platform::SetFaultHook(nullptr);
  EXPECT_EQ(ScreenRow(8), CentredRow("Security names list (Secure.lst) missing"));
  EXPECT_EQ(NewLogLines(), (Lines{"Secure.lst cannot be read: I/O error 5 (file access denied)",
                                  " Error 28 - Secure.lst not found      "}));
}

TEST_F(VettingTest, MissingPrefixListIsWrittenAtTheCursor) {
  cfg.CheckMethod = "PREFIX";
  // Unlike the other messages this one is not centred: it starts wherever the cursor stands, here
  // the first column of row 8. The 18 characters of the text and 62 blanks fill the row.
  ui::TheScreen().MoveCursor(1, 8);
  EXPECT_EQ(ExitCodeOf([&] { Vet("555-1212"); }), 30);
  EXPECT_EQ(ScreenRow(8), "Prefix.lst missing" + std::string(80 - 18, ' '));
  EXPECT_EQ(NewLogLines(), Lines{" Error 30 - Prefix.lst file Missing "});
}

TEST_F(VettingTest, UnknownMethodStopsEvenForAnUnsafeNumber) {
  cfg.CheckMethod = "STRICT";
  // The number would be a bad format under a known method. Exit code 31 shows that a wrong
  // configuration stops the run and is not hidden behind a verdict on the request.
  EXPECT_EQ(ExitCodeOf([&] { Vet("555-1212 & x"); }), 31);
}

class RejectTest : public FaxRunTest {
 protected:
  void SetUp() override {
    FaxRunTest::SetUp();
    WriteText("work/19.txt", "the exported fax\r\n");
  }
  // Logs first and moves second, passing the same badName to both, so that the log names the file
  // as it will be stored.
  void Reject(VetVerdict verdict, std::string_view sender, std::string_view number, std::string_view badName) {
    LogRejection(cfg, verdict, sender, number, "19.txt", badName);
    if (verdict != VetVerdict::Accepted) MoveToBadMessages(cfg, "19.txt", badName);
  }
  void ExpectMoved() {
    EXPECT_FALSE(std::filesystem::exists("work/19.txt"));
    EXPECT_EQ(ReadText("bad/19.txt"), "the exported fax\r\n");
  }
};

TEST_F(RejectTest, NotAuthorisedLogsTwoLinesAndMovesTheFile) {
  Reject(VetVerdict::NotAuthorised, "Joe Caller", "1-312-555-1212", "19.txt");
  // The stored name equals the original, so the log line ends at the directory; a differing name
  // adds " as " and the new name.
  EXPECT_EQ(NewLogLines(), (Lines{"Joe Caller not authorized to send to 1-312-555-1212", "     19.txt moved to BAD\\"}));
  ExpectMoved();
}

TEST_F(RejectTest, RefusedLogsTwoLinesAndMovesTheFile) {
  Reject(VetVerdict::Refused, "Joe Caller", "555-9999", "19.txt");
  EXPECT_EQ(NewLogLines(), (Lines{"Joe Caller attempted to send message to 555-9999", "     19.txt moved to BAD\\"}));
  ExpectMoved();
}

TEST_F(RejectTest, BadFormatLogsThreeLinesAndNeverReplacesAnOlderReject) {
  const std::string older = "an older reject that is much longer than the new one\r\n";
  WriteText("bad/19.txt", older);
  // The upper-case extension checks that a name differing only in case counts as taken.
  WriteText("bad/20.TXT", older);
  // The last argument holds names to treat as taken although no such file exists in the directory.
  // Counting up from 19.txt, 19 and 20 are on disk and 21 is in that set, which leaves 22.txt.
  const std::string badName = FreeBadMessageName(cfg, "19.txt", {"21.txt"});
  EXPECT_EQ(badName, "22.txt");
  Reject(VetVerdict::BadFormat, "Joe Caller", "5551212", badName);
  EXPECT_EQ(NewLogLines(), (Lines{"Joe Caller attempted to send message #19.txt", "       with bad format of 5551212",
                                  "     19.txt moved to BAD\\ as 22.txt"}));
  EXPECT_EQ(ReadText("bad/19.txt"), older);
  EXPECT_EQ(ReadText("bad/22.txt"), "the exported fax\r\n");
  EXPECT_FALSE(std::filesystem::exists("work/19.txt"));
  // A name without a number to count up is returned unchanged while it is free, and gets "-1"
  // appended once it is taken.
  EXPECT_EQ(FreeBadMessageName(cfg, "notes", {}), "notes");
  WriteText("bad/notes", "");
  EXPECT_EQ(FreeBadMessageName(cfg, "notes", {}), "notes-1");
}

TEST_F(RejectTest, BadMessageDirectoryEqualToWorkDirectoryKeepsTheFile) {
  // Every spelling of the work directory, relative or absolute, and a
  // symbolic link to it.
  const std::string absolute = (Dir() / "work").string() + "/";
  std::filesystem::create_directory_symlink(Dir() / "work", Dir() / "linked");
  for (const std::string& badDir : {std::string("work/"), std::string(".\\WORK\\"), std::string("bad\\..\\work\\"),
                                    absolute, std::string("linked/")}) {
    // One file serves all five spellings, so each pass must leave it in place for the next.
    // Comparing the directory names as text would not do: "bad\..\work\" and the link share no
    // spelling with "work/".
    cfg.BadMsgDir = badDir;
    Reject(VetVerdict::Refused, "Joe Caller", "555-9999", "19.txt");
    EXPECT_EQ(ReadText("work/19.txt"), "the exported fax\r\n") << badDir;
  }
}

TEST_F(RejectTest, AcceptedIsNotARejection) {
  // Reject calls LogRejection for this verdict too, so the empty log shows that LogRejection
  // itself stays silent when nothing was rejected.
  Reject(VetVerdict::Accepted, "Joe Caller", "555-1212", "19.txt");
  EXPECT_TRUE(NewLogLines().empty());
  EXPECT_TRUE(std::filesystem::exists("work/19.txt"));
}

}  // namespace
}  // namespace tv::faxrun
