#include "faxrun/message_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <filesystem>
#include <limits>
#include <regex>
#include <vector>

#include "fake_msg_base.h"
#include "fax_run_fixture.h"
#include "spool/run_journal.h"
#include "platform/dos_error.h"
#include "support/case_name.h"
#include "support/heap_peak.h"

namespace tv::faxrun {

using namespace spool;
namespace {

using testing::FakeMessage;
using testing::FakeMsgBase;
using testing::FaxRunTest;
using testing::ReadText;
using testing::WriteText;
using Lines = std::vector<std::string>;

// The rule above the text is one dash longer than the one below it. The comparisons are exact to
// the byte, so the two cannot share a constant.
const std::string kHeadRule(72, '-');
const std::string kTailRule(71, '-');
// "***  Sent to you through the services of Tarvelin Test BBS  ***" (63
// characters) and "555-0100      Springfield" (25) centred in 72.
const std::string kBannerLines = std::string(4, ' ') + "***  Sent to you through the services of Tarvelin Test BBS  ***" +
                                 std::string(5, ' ') + "\r\n" + std::string(23, ' ') + "555-0100      Springfield" +
                                 std::string(24, ' ') + "\r\n";

// Text lines end in a bare CR, as the fake hands them out. The export drops the first line, so of
// the default text "Hello May" remains, followed by an empty line that comes from the closing CR.
FakeMessage Request(std::int32_t number, std::string subject = "555-1212 / Happy Birthday",
                    std::string text = "Hi\rHello May\r") {
  FakeMessage m;
  m.number = number;
  m.sender = "Joe Caller";
  m.recipient = "Aunt May";
  m.subject = std::move(subject);
  m.text = std::move(text);
  return m;
}

// The exported file up to the end of the header block.
std::string HeadOf(std::int32_t number, const std::string& subjectLine = "Subj: Happy Birthday") {
  // The sender is padded to 45 characters: "Joe Caller" has 10, so 35 blanks follow. The dashes of
  // the date become slashes. The number is the message's own and can differ from the one in the
  // file name when that name was taken.
  return "Message Number: " + std::to_string(number) + "\r\nDate: 12/19/26 13:05\r\nFrom: Joe Caller" +
         std::string(35, ' ') + "\r\nTo: Aunt May\r\n" + subjectLine + "\r\n\r\n" + kHeadRule + "\r\n\r\r\n";
}

// An odd blank goes to the right of a centred banner line: 72 - 63 = 9 is split into 4 and 5, and
// 72 - 25 = 47 into 23 and 24.
std::string TailOf() { return "\r\r\n" + kTailRule + "\r\n \r\n" + kBannerLines; }

class MessageExportTest : public FaxRunTest {
 protected:
  // A directory iterator promises no order, so the names are sorted to make the comparisons
  // stable.
  static std::vector<std::string> FilesIn(const char* dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Hands the export a ready message area. The form of ExportMessages without one, used further
  // down, opens the area that cfg.MsgBaseId names.
  void Export(FakeMsgBase& base) { ExportMessages(cfg, base); }
  std::string Exported(const char* name) { return ReadText(std::string("work/") + name); }
};

TEST_F(MessageExportTest, WritesTheFileTheWorkListTheLogAndDeletes) {
  FakeMessage m = Request(17);
  // The first line is dropped as usual, and the two ^A lines vanish from between the lines that
  // are kept.
  m.text = "Hi there\r\x01MSGID: 1:2/3 4f\rDear May,\r\x01PID: Editor 1\rHappy birthday!\r";
  FakeMsgBase base({m});
  Export(base);

  EXPECT_EQ(Exported("17.txt"), HeadOf(17) + "Dear May,\r\nHappy birthday!\r\n\r\n" + TailOf());
  EXPECT_EQ(ReadText("work/rared.tmp"), "Joe Caller,555-1212,17.txt\r\n");
  // A message adds five lines to the log, the last one holding a lone CR. Other tests count on
  // this five to show that nothing more was logged.
  EXPECT_EQ(NewLogLines(), (Lines{"Message Number: 17", "From: Joe Caller" + std::string(35, ' '), "To: Aunt May",
                                  "555-1212", "\r"}));
  // The number starts in column 8 of row 8, after seven blanks.
  EXPECT_EQ(ScreenRow(8).substr(0, 12), "       17   ");
  EXPECT_EQ(ui::TheScreen().At(8, 8).attr, ui::Attribute(ui::MessageColour(), 0));
  EXPECT_EQ(base.deletedNumbers, std::vector<std::int32_t>{17});
  EXPECT_TRUE(base.closed);
}

TEST_F(MessageExportTest, SubjectWithoutSlashGivesReAndTheWholeSubjectAsNumber) {
  FakeMsgBase base({Request(3, "555-1212")});
  Export(base);
  EXPECT_EQ(Exported("3.txt"), HeadOf(3, "Subj: Re: ") + "Hello May\r\n\r\n" + TailOf());
  EXPECT_EQ(ReadText("work/rared.tmp"), "Joe Caller,555-1212,3.txt\r\n");
}

TEST_F(MessageExportTest, TakenNamesAreSkippedAndNeverOverwritten) {
  WriteText("work/17.txt", "old 17");
  WriteText("work/18.TXT", "old 18");
  // Message 17 finds 17 and 18 in use and becomes 19.txt; message 18 then finds 18 and 19 in use
  // and becomes 20.txt. 18.TXT counts as taken despite its upper case. 40000 does not fit a signed
  // 16-bit number, so the names need a wider one.
  FakeMsgBase base({Request(17), Request(18, "1-800-555-1212 / Order"), Request(40000)});
  WriteText("work/40000.txt", "old 40000");
  Export(base);
  EXPECT_EQ(Exported("17.txt"), "old 17");
  EXPECT_EQ(Exported("18.TXT"), "old 18");
  EXPECT_EQ(Exported("19.txt"), HeadOf(17) + "Hello May\r\n\r\n" + TailOf());
  EXPECT_EQ(Exported("20.txt"), HeadOf(18, "Subj: Order") + "Hello May\r\n\r\n" + TailOf());
  EXPECT_EQ(Exported("40001.txt"), HeadOf(40000) + "Hello May\r\n\r\n" + TailOf());
  EXPECT_EQ(ReadText("work/rared.tmp"),
            "Joe Caller,555-1212,19.txt\r\nJoe Caller,1-800-555-1212,20.txt\r\nJoe Caller,555-1212,40001.txt\r\n");
}

TEST_F(MessageExportTest, NumberOnScreenOverwritesWithoutClearing) {
  // Both numbers start in column 8, so the 9 replaces just the 1 of "120" and leaves "920".
  FakeMsgBase base({Request(120), Request(9)});
  Export(base);
  EXPECT_EQ(ScreenRow(8).substr(7, 4), "920 ");
}

struct TextCase {
  const char* text;
  const char* exportedLines;
};

// What the case is about, for the test name and gtest's messages.
void PrintTo(const TextCase& c, std::ostream* os) { *os << ::testing::PrintToString(std::string(c.text)); }

class ExportedTextTest : public MessageExportTest, public ::testing::WithParamInterface<TextCase> {};

// The expected lines stand between the fixed head and tail, so a line dropped or added by mistake
// breaks the comparison.
TEST_P(ExportedTextTest, KeepsTextFromTheSecondLineWithoutControlLines) {
  FakeMsgBase base({Request(5, "555-1212 / Happy Birthday", GetParam().text)});
  Export(base);
  EXPECT_EQ(Exported("5.txt"), HeadOf(5) + GetParam().exportedLines + TailOf());
}

// A kludge without its ^A is dropped only if its name starts the line in capitals: "AREA INTL" and
// "msgid: kept" stay. "INTL" with nothing after it stays too, while "MSGID:" goes. LFs in the text
// are ignored. Text without a closing CR, as in the row ending in "end", gets its line end but no
// empty line after it.
INSTANTIATE_TEST_SUITE_P(
    Texts, ExportedTextTest,
    ::testing::Values(
        TextCase{"only line\r", "\r\n"},
        TextCase{"", ""},
        // words that merely hold a kludge's name are the caller's
        TextCase{"first\rPlease call RAPID Couriers\rOur INTL office will pay\rDon't be STUPID\r",
                 "Please call RAPID Couriers\r\nOur INTL office will pay\r\nDon't be STUPID\r\n\r\n"},
        // control lines: every ^A line, SEEN-BY, and kludges stored without their ^A
        TextCase{"first\r\x01PATH: 200/1\rSEEN-BY: 200/1 100\r\x01TZUTC: 0000\rkept\r", "kept\r\n\r\n"},
        TextCase{"first\rAREA INTL\rREPLY: 1:2/3\rINTL 1:2/3 4:5/6\rPID: x\rmsgid: kept\rMSGID:\rINTL\rend",
                 "AREA INTL\r\nmsgid: kept\r\nINTL\r\nend\r\n"},
        TextCase{"first\r\n\nsecond\r\n", "second\r\n\r\n"}),
    tv::testing::PrintedCase());

TEST_F(MessageExportTest, AWrappedControlLineIsLeftOutWithAllItsParts) {
  // At 78 characters a line, the mark that tells a control line is in its first part alone. The
  // later parts are plain runs of "1", "2" or "r", which would reach the fax if each part were
  // judged by itself. The CHRS line is also the first line of the text, so its run of "c" must go
  // as well.
  const std::string seenBy = "SEEN-BY:" + std::string(30, ' ') + std::string(100, '1') + " " + std::string(60, '2');
  const std::string kludge = "\x01" "REPLYADDR " + std::string(150, 'r');
  const std::string longText(90, 't');
  FakeMsgBase base({Request(5, "555-1212 / Happy Birthday",
                            "\x01" "CHRS: IBMPC 2 " + std::string(80, 'c') + "\r" + seenBy + "\r" + kludge + "\r" +
                                longText + "\rend\r")});
  Export(base);
  // An ordinary line that wraps keeps its continuation.
  EXPECT_EQ(Exported("5.txt"),
            HeadOf(5) + longText.substr(0, 78) + "\r\n" + longText.substr(78) + "\r\nend\r\n\r\n" + TailOf());
}

TEST_F(MessageExportTest, TextIsReadAtMost78CharactersWide) {
  // A word with no blank to break at is cut after 78 characters. The 22 left over form a line of
  // their own, and the next text line is not joined to them.
  const std::string word(100, 'w');
  FakeMsgBase base({Request(5, "555-1212 / Happy Birthday", "first\r" + word + "\rtwo words\r")});
  Export(base);
  EXPECT_EQ(Exported("5.txt"),
            HeadOf(5) + word.substr(0, 78) + "\r\n" + word.substr(78) + "\r\ntwo words\r\n\r\n" + TailOf());
}

// The 45-character limit of the From line holds for the file and the log. The work list keeps all
// 50, so the two must not share the shortened name.
TEST_F(MessageExportTest, LongSenderIsCutInTheFileButNotInTheWorkList) {
  FakeMessage m = Request(1);
  m.sender = std::string(50, 'S');
  FakeMsgBase base({m});
  Export(base);
  EXPECT_NE(Exported("1.txt").find("\r\nFrom: " + std::string(45, 'S') + "\r\n"), std::string::npos);
  EXPECT_EQ(ReadText("work/rared.tmp"), std::string(50, 'S') + ",555-1212,1.txt\r\n");
  EXPECT_EQ(NewLogLines().at(1), "From: " + std::string(45, 'S'));
}

TEST_F(MessageExportTest, LongBannerIsCutToItsMiddle72Characters) {
  cfg.BoardName = std::string(20, 'B') + std::string(20, 'C');
  FakeMsgBase base({Request(1)});
  Export(base);
  // 41 + 40 + 5 = 86 characters: the middle 72 start at the eighth
  const std::string banner = ("***  Sent to you through the services of " + cfg.BoardName + "  ***").substr(7, 72);
  EXPECT_NE(Exported("1.txt").find("\r\n \r\n" + banner + "\r\n"), std::string::npos);
}

TEST_F(MessageExportTest, CallerLineBreaksStayOutOfTheWorkList) {
  FakeMessage m = Request(8);
  // CR and LF become one blank each, so the entry stays on one line. The commas are kept, which
  // means that the number and the file name are the last two fields here, not the second and
  // third.
  m.sender = "A,555-1212,x & del *.*\r\nB";
  FakeMsgBase base({m});
  Export(base);
  EXPECT_EQ(ReadText("work/rared.tmp"), "A,555-1212,x & del *.*  B,555-1212,8.txt\r\n");
}

TEST_F(MessageExportTest, MessageIsDeletedOnlyAfterItsFileIsComplete) {
  FakeMsgBase base({Request(4), Request(6)});
  std::vector<std::string> seenAtDelete, journalAtDelete;
  base.onDelete = [&](const FakeMessage& m) {
    seenAtDelete.push_back(ReadText("work/" + std::to_string(m.number) + ".txt"));
    seenAtDelete.push_back(ReadText("work/rared.tmp"));
    journalAtDelete.push_back(ReadText("work/rared.jnl"));
  };
  Export(base);
  // Each deletion is in the journal before it is made: announced (entry,
  // fingerprint, boot), then started. The deletions go from the highest
  // request down.
  ASSERT_EQ(journalAtDelete.size(), 2u);
  const std::string first = "V 0 \\.\r\nX 1 [0-9]+ " + ThisBoot() + " \\.\r\nE 1 \\.\r\n";
  EXPECT_TRUE(std::regex_match(journalAtDelete[0], std::regex(first))) << journalAtDelete[0];
  EXPECT_TRUE(std::regex_match(journalAtDelete[1], std::regex(first + "X 0 [0-9]+ " + ThisBoot() + " \\.\r\nE 0 \\.\r\n")))
      << journalAtDelete[1];
  // Every file and work-list line is complete before the first deletion.
  ASSERT_EQ(seenAtDelete.size(), 4u);
  EXPECT_EQ(seenAtDelete[0], Exported("6.txt"));
  EXPECT_EQ(seenAtDelete[1], "Joe Caller,555-1212,4.txt\r\nJoe Caller,555-1212,6.txt\r\n");
  EXPECT_EQ(seenAtDelete[2], Exported("4.txt"));
  EXPECT_EQ(base.deletedNumbers, (std::vector<std::int32_t>{6, 4}));
}

// Deletions are announced in groups as large as all before them.
TEST_F(MessageExportTest, DeletionsAreAnnouncedAheadInGroupsThatGrow) {
  std::vector<FakeMessage> messages;
  for (std::int32_t n = 1; n <= 7; ++n) messages.push_back(Request(n));
  FakeMsgBase base(messages);
  std::vector<std::size_t> announcedAtDelete;
  base.onDelete = [&](const FakeMessage&) {
    const std::string journal = ReadText("work/rared.jnl");
    announcedAtDelete.push_back(static_cast<std::size_t>(std::count(journal.begin(), journal.end(), 'X')));
  };
  Export(base);
  EXPECT_EQ(announcedAtDelete, (std::vector<std::size_t>{1, 2, 4, 4, 7, 7, 7}));
}

// An area whose numbers are out of order: the pass down from the highest
// request stops at the area's start, and the pass upward deletes the rest,
// each deletion announced alone.
TEST_F(MessageExportTest, RequestsThePassDownwardCannotReachAreDeletedGoingUp) {
  FakeMsgBase base({Request(3), Request(1), Request(2)});
  std::vector<std::size_t> announcedAtDelete;
  base.onDelete = [&](const FakeMessage&) {
    const std::string journal = ReadText("work/rared.jnl");
    announcedAtDelete.push_back(static_cast<std::size_t>(std::count(journal.begin(), journal.end(), 'X')));
  };
  Export(base);
  EXPECT_EQ(base.deletedNumbers, (std::vector<std::int32_t>{3, 1, 2}));
  EXPECT_EQ(announcedAtDelete, (std::vector<std::size_t>{1, 2, 3}));
  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"1.txt", "2.txt", "3.txt", "rared.jnl", "rared.tmp"}));
}

TEST_F(MessageExportTest, MessageTheBaseReportsDeletedIsNotExportedAgain) {
  // A message flagged as deleted leaves no trace: no file, no list entry, and the five log lines
  // all belong to message 3.
  FakeMessage gone = Request(2);
  gone.deleted = true;
  FakeMsgBase base({gone, Request(3)});
  Export(base);
  EXPECT_FALSE(std::filesystem::exists("work/2.txt"));
  EXPECT_EQ(ReadText("work/rared.tmp"), "Joe Caller,555-1212,3.txt\r\n");
  EXPECT_EQ(NewLogLines().at(0), "Message Number: 3");
  EXPECT_EQ(NewLogLines().size(), 5u);
  EXPECT_EQ(base.deletedNumbers, std::vector<std::int32_t>{3});
}

// With an empty area nothing is added, but the earlier list must survive the run: the messages
// behind its entries may already be gone from the area.
TEST_F(MessageExportTest, AnUnfinishedWorkListIsKeptForTheBatchStep) {
  WriteText("work/Rared.tmp", "Old,555-1212,1.txt\r\n");
  FakeMsgBase base({});
  Export(base);
  EXPECT_EQ(ReadText("work/Rared.tmp"), "Old,555-1212,1.txt\r\n");
  EXPECT_TRUE(NewLogLines().empty());
  EXPECT_EQ(ScreenRow(8), std::string(80, ' '));
  EXPECT_TRUE(base.closed);
}

TEST_F(MessageExportTest, AMessageThatCannotBeReadIsLeftInTheAreaAndTheRunGoesOn) {
  FakeMessage badHeader = Request(2), badText = Request(3);
  badHeader.headerError = 100;
  badText.textError = 1002;
  FakeMsgBase base({Request(1), badHeader, badText, Request(4)});
  Export(base);
  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"1.txt", "4.txt", "rared.jnl", "rared.tmp"}));
  EXPECT_EQ(ReadText("work/rared.tmp"), "Joe Caller,555-1212,1.txt\r\nJoe Caller,555-1212,4.txt\r\n");
  EXPECT_EQ(base.deletedNumbers, (std::vector<std::int32_t>{4, 1}));
  const Lines log = NewLogLines();
  ASSERT_EQ(log.size(), 12u);
  EXPECT_EQ(log[5], "Message 2 left in the area: its header cannot be read (error 100)");
  EXPECT_EQ(log[6], "Message 3 left in the area: its text cannot be read (error 1002)");
}

TEST_F(MessageExportTest, ARequestWhoseMessageCannotBeDeletedIsTakenBack) {
  FakeMessage locked = Request(5);
  locked.deleteError = 5;
  FakeMsgBase base({locked, Request(6)});
  Export(base);
  // The entry stays in the list, but without its file no batch step takes it.
  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"6.txt", "rared.jnl", "rared.tmp"}));
  EXPECT_EQ(base.deletedNumbers, std::vector<std::int32_t>{6});
  EXPECT_EQ(NewLogLines().back(), "Message 5 not sent this time: it cannot be deleted (error 5)");
  // The next run exports it once more, under a name no entry has used.
  base.messages_[0].deleteError = 0;
  Export(base);
  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"6.txt", "7.txt", "rared.jnl", "rared.tmp"}));
  EXPECT_EQ(ReadText("work/rared.tmp"),
            "Joe Caller,555-1212,5.txt\r\nJoe Caller,555-1212,6.txt\r\nJoe Caller,555-1212,7.txt\r\n");
  EXPECT_EQ(base.deletedNumbers, (std::vector<std::int32_t>{6, 5}));
}

TEST_F(MessageExportTest, AMessageTakenByAnotherProgramMeanwhileIsNotSent) {
  FakeMsgBase base({Request(5), Request(6)});
  base.onScanNext = [&] {
    if (base.messages_[0].number == 5 && std::filesystem::exists("work/6.txt")) base.messages_.erase(base.messages_.begin());
  };
  Export(base);
  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"6.txt", "rared.jnl", "rared.tmp"}));
  EXPECT_EQ(NewLogLines().back(), "Message 5 not sent this time: another program took it from the area");
}

// What the deletion pass needs of each request waits on disk: the memory of
// a run does not grow with the area. A message that goes between the two
// scans, far into the area, is still found missing.
TEST_F(MessageExportTest, ALargeAreaIsExportedWithMemoryThatDoesNotGrowWithIt) {
  constexpr std::int32_t kMessages = 8000, kTaken = 6000;
  std::vector<FakeMessage> messages;
  for (std::int32_t n = 1; n <= kMessages; ++n) messages.push_back(Request(n));
  FakeMsgBase base(std::move(messages));
  base.deletedNumbers.reserve(kMessages);
  base.onScanNext = [&] {
    const auto taken = base.messages_.begin() + (kTaken - 1);
    if (taken->number == kTaken && std::filesystem::exists("work/" + std::to_string(kMessages) + ".txt"))
      base.messages_.erase(taken);
  };
  tv::testing::ResetHeapPeak();
  Export(base);
  EXPECT_LT(tv::testing::HeapPeakSinceReset(), 160u * 1024);
  ASSERT_EQ(base.deletedNumbers.size(), static_cast<std::size_t>(kMessages - 1));
  EXPECT_EQ(base.deletedNumbers.front(), kMessages);  // from the highest down
  EXPECT_EQ(base.deletedNumbers[kMessages - kTaken - 1], kTaken + 1);
  EXPECT_EQ(base.deletedNumbers[kMessages - kTaken], kTaken - 1);
  EXPECT_EQ(base.deletedNumbers.back(), 1);
  const Lines log = NewLogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "Message 6000 not sent this time: another program took it from the area"),
            log.end());
  EXPECT_FALSE(std::filesystem::exists("work/6000.txt"));
  EXPECT_TRUE(std::filesystem::exists("work/6001.txt"));
}

// A scan that cannot step back from past the end of its area, the highest
// request gone meanwhile: the pass down finds nothing, and the pass up reads
// the requests back from the scratch file in number order, each deletion
// announced before it is made.
TEST_F(MessageExportTest, ALargeAreaThePassDownCannotEnterIsDeletedGoingUp) {
  constexpr std::int32_t kMessages = 2500;  // more than the scratch file's block
  std::vector<FakeMessage> messages;
  for (std::int32_t n = 1; n <= kMessages; ++n) messages.push_back(Request(n));
  FakeMsgBase base(std::move(messages));
  base.stepsBackFromTheEnd = false;
  base.onScanNext = [&] {
    if (base.messages_.back().number == kMessages && std::filesystem::exists("work/" + std::to_string(kMessages) + ".txt"))
      base.messages_.pop_back();
  };
  std::size_t unannounced = 0;
  base.onDelete = [&](const FakeMessage& message) {
    const std::string journal = ReadText("work/rared.jnl");
    if (journal.find("X " + std::to_string(message.number - 1) + " ") == std::string::npos) ++unannounced;
  };
  Export(base);
  std::vector<std::int32_t> expected;
  for (std::int32_t n = 1; n < kMessages; ++n) expected.push_back(n);
  EXPECT_EQ(base.deletedNumbers, expected);
  EXPECT_EQ(unannounced, 0u);
  const Lines log = NewLogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "Message 2500 not sent this time: another program took it from the area"),
            log.end());
}

// A damaged base that goes back after the first requests went to the
// scratch file: those are read back and held with the rest, in number order,
// and a request the scan meets out of that order (here: only going up,
// after the pass down) is still announced first.
TEST_F(MessageExportTest, ADamagedBaseThatGoesBackLateIsStillExportedAndDeletedWhole) {
  constexpr std::int32_t kFirst = 10, kInOrder = 3000;
  std::vector<FakeMessage> messages;
  for (std::int32_t n = kFirst; n < kFirst + kInOrder; ++n) messages.push_back(Request(n));
  messages.push_back(Request(5));
  messages.push_back(Request(5));  // listed twice
  FakeMsgBase base(std::move(messages));
  Export(base);
  std::vector<std::int32_t> expected;
  for (std::int32_t n = kFirst + kInOrder - 1; n >= kFirst; --n) expected.push_back(n);
  expected.push_back(5);
  EXPECT_EQ(base.deletedNumbers, expected);
  EXPECT_EQ(Exported("5.txt"), HeadOf(5) + "Hello May\r\n\r\n" + TailOf());
  const std::string journal = ReadText("work/rared.jnl");
  // Every deletion announced before it is made, message 5 (the last entry)
  // too, though the scan meets it after the messages it sorts before.
  EXPECT_EQ(std::count(journal.begin(), journal.end(), 'X'), kInOrder + 1);
  const std::size_t announced = journal.find("X " + std::to_string(kInOrder) + " ");
  EXPECT_NE(announced, std::string::npos);
  EXPECT_LT(announced, journal.find("E " + std::to_string(kInOrder) + " .\r\n"));
}

// A run that stopped after it wrote its work list: the messages it had
// deleted are batched, those still in the area are exported once more and
// their earlier files erased, so each request is sent once.
TEST_F(MessageExportTest, AnUnfinishedRunIsCompletedWithoutSendingAnythingTwice) {
  FakeMsgBase first({Request(1), Request(2)});
  Export(first);
  const std::string file2 = Exported("2.txt");
  // Message 2 was exported but the run died before deleting it.
  FakeMsgBase second({Request(2, "555-1212 / Happy Birthday"), Request(3)});
  Export(second);
  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"1.txt", "3.txt", "4.txt", "rared.jnl", "rared.tmp"}));
  // 2.txt stays a name of the list: message 2 is now 3.txt, message 3 4.txt.
  EXPECT_EQ(Exported("3.txt"), file2);
  EXPECT_EQ(ReadText("work/rared.tmp"), "Joe Caller,555-1212,1.txt\r\nJoe Caller,555-1212,2.txt\r\n"
                                        "Joe Caller,555-1212,3.txt\r\nJoe Caller,555-1212,4.txt\r\n");
  EXPECT_EQ(second.deletedNumbers, (std::vector<std::int32_t>{3, 2}));
}

// An earlier run stopped in its deletions; then the scan misses messages it
// had exported but not deleted (another directory on the area took them, or
// a torn index hides them). Only what that run deleted itself is batched:
// it deleted from the highest request down, 3 and then 2.
TEST_F(MessageExportTest, AMessageMissingFromTheScanIsSentOnlyWhenThisDirectoryDeletedIt) {
  FakeMsgBase first({Request(1), Request(2), Request(3)});
  first.onDelete = [&](const FakeMessage& m) {
    if (m.number != 2) return;
    first.messages_[1].deleted = true;
    throw common::RunExit{1, "killed as message 2 is deleted"};
  };
  EXPECT_EQ(ExitCodeOf([&] { Export(first); }), 1);
  FakeMsgBase hidden({});
  Export(hidden);
  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"2.txt", "3.txt", "rared.jnl", "rared.tmp"}));
  EXPECT_EQ(NewLogLines().back(), "Message 1 not sent this time: another program took it from the area");
  // Back in the scan (the index mended), message 1 is exported once more.
  FakeMsgBase mended({Request(1)});
  Export(mended);
  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"2.txt", "3.txt", "4.txt", "rared.jnl", "rared.tmp"}));
  EXPECT_EQ(mended.deletedNumbers, std::vector<std::int32_t>{1});
}

// A list the earlier version left: it recorded no deletions, so an entry
// whose message is gone was deleted by it, as that version counted.
TEST_F(MessageExportTest, AnEntryOfAnEarlierVersionsListWhoseMessageIsGoneIsKept) {
  WriteText("work/rared.tmp", "Joe Caller,555-1212,1.txt\r\n");
  WriteText("work/1.txt", HeadOf(1) + "Hello May\r\n\r\n" + TailOf());
  FakeMsgBase base({Request(2)});
  Export(base);
  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"1.txt", "2.txt", "rared.jnl", "rared.tmp"}));
  EXPECT_TRUE(std::regex_match(ReadText("work/rared.jnl"),
                               std::regex("V 1 \\.\r\nX 1 [0-9]+ " + ThisBoot() + " \\.\r\nE 1 \\.\r\n")));
}

TEST_F(MessageExportTest, AnotherMessageUnderAReusedNumberIsNotTakenForTheEarlierOne) {
  FakeMsgBase first({Request(1)});
  Export(first);
  FakeMsgBase second({Request(1, "555-3333 / Another fax")});
  Export(second);
  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"1.txt", "2.txt", "rared.jnl", "rared.tmp"}));
  EXPECT_EQ(Exported("1.txt"), HeadOf(1) + "Hello May\r\n\r\n" + TailOf());
}

TEST_F(MessageExportTest, CallerLineBreaksAreBlanksInTheFileAndTheLog) {
  FakeMessage m = Request(8);
  // Each control character becomes one blank, so CR LF leaves two. The log count of five below
  // shows that the caller's text did not start a line of its own.
  m.sender = "Joe\r\nMessage Number: 99";
  m.recipient = "May\x1a";
  m.subject = "555-1212 / Hi\rFrom: forged";
  FakeMsgBase base({m});
  Export(base);
  const std::string file = Exported("8.txt");
  EXPECT_NE(file.find("\r\nFrom: Joe  Message Number: 99"), std::string::npos);
  EXPECT_NE(file.find("\r\nTo: May \r\n"), std::string::npos);
  EXPECT_NE(file.find("\r\nSubj: Hi From: forged\r\n"), std::string::npos);
  for (const std::string& line : NewLogLines()) EXPECT_EQ(line.find('\x1a'), std::string::npos);
  EXPECT_EQ(NewLogLines().size(), 5u);
}

TEST_F(MessageExportTest, ExportedFileThatCannotBeCreatedStopsWithExit25) {
  // The first file created is let through and the second refused, which is the one for the message
  // text.
  int creates = 0;
  platform::SetFaultHook([&](platform::FileOp op) -> std::optional<platform::DosError> {
    if (op == platform::FileOp::Create && ++creates == 2) return platform::kAccessDenied;
    return std::nullopt;
  });
  FakeMsgBase base({Request(7)});
  EXPECT_EQ(ExitCodeOf([&] { Export(base); }), 25);
  platform::SetFaultHook(nullptr);
  EXPECT_EQ(ScreenRow(8), CentredRow("Unable to create output file"));
  // The usual five lines are missing here, since they are not logged before the file has been
  // created.
  EXPECT_EQ(NewLogLines(), Lines{"Unable to Create Fax Message"});
  EXPECT_TRUE(base.deletedNumbers.empty());
}

TEST_F(MessageExportTest, ResultLeftPendingByTheScanStopsWithExit26) {
  FakeMsgBase base({Request(7)});
  // Set after the scan has moved past message 7, so its file and log lines are already written
  // when the export looks at the result.
  base.onScanNext = [] { platform::SetPendingIoResult(platform::kDiskRead); };
  EXPECT_EQ(ExitCodeOf([&] { Export(base); }), 26);
  // The number's digit in column 8 is still there, because the centred text is written over the
  // row without clearing it first.
  EXPECT_EQ(ScreenRow(8), "       7" + CentredRow("Error in output file").substr(8));
  EXPECT_EQ(NewLogLines().size(), 5u);  // the message's own lines only
  EXPECT_FALSE(base.closed);
}

TEST_F(MessageExportTest, ResultsLeftByDeletionsOrEarlierStepsAreDiscarded) {
  // One result is left over from before the run and others appear during the deletions. Unlike one
  // left by the scan, neither may stop the run, and none may be pending when it ends.
  platform::SetPendingIoResult(platform::kFileNotFound);
  FakeMsgBase base({Request(7), Request(8)});
  base.onDelete = [](const FakeMessage&) { platform::SetPendingIoResult(platform::kLockViolation); };
  EXPECT_EQ(ExitCodeOf([&] { Export(base); }), -1);
  EXPECT_EQ(platform::PeekIoResult(), platform::kOk);
}

TEST_F(MessageExportTest, UnknownTypeLetterStopsWithExit23) {
  // The first character of the id selects the type, and an empty id is refused like an unknown
  // letter. The check comes before any output, so no work list appears.
  for (const char* id : {"X001work", ""}) {
    cfg.MsgBaseId = id;
    EXPECT_EQ(ExitCodeOf([&] { ExportMessages(cfg); }), 23) << id;
    EXPECT_EQ(ScreenRow(8), CentredRow("Invalid message base type in configuration file"));
  }
  EXPECT_EQ(NewLogLines(), (Lines{"ERROR 3 - Invalid message base type", "ERROR 3 - Invalid message base type"}));
  EXPECT_FALSE(std::filesystem::exists("work/rared.tmp"));
}

TEST_F(MessageExportTest, AreaThatCannotBeOpenedStopsWithExit4NamingTheAreaAndWhy) {
  struct Case {
    const char* area;
    const char* cause;
  };
  // A Hudson base with headers but without its other files is inconsistent.
  std::filesystem::create_directory("base");
  WriteText("base/MSGHDR.BBS", "");
  const Case cases[] = {{"h001base\\", "error 5000 in base\\"},
                        {"H001nowhere/", "the directory nowhere/ does not exist"},
                        {"H201base/", "a Hudson area starts with its board number, 001 to 200, as in H001/srv/bbs/"}};
  Lines expectedLog;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area);
    ui::TheScreen().Clear();
    cfg.MsgBaseId = c.area;
    EXPECT_EQ(ExitCodeOf([&] { ExportMessages(cfg); }), 4);
    EXPECT_EQ(ScreenRow(8), CentredRow("Error opening message base"));
    EXPECT_EQ(ScreenRow(9), CentredRow(std::string("Message base ") + c.area));
    EXPECT_EQ(ScreenRow(10), CentredRow(c.cause));
    EXPECT_EQ(ui::TheScreen().CursorColumn(), 1);
    EXPECT_EQ(ui::TheScreen().CursorRow(), 23);
    expectedLog.push_back("ERROR 4 - Cannot Open message base");
    expectedLog.push_back(std::string("Message base ") + c.area + ": " + c.cause);
  }
  EXPECT_EQ(NewLogLines(), expectedLog);
  EXPECT_FALSE(std::filesystem::exists("work/rared.tmp"));
  EXPECT_FALSE(std::filesystem::exists("nowhere"));
}

TEST_F(MessageExportTest, ExportFileTakesTheFirstNameNeitherOnDiskNorTaken) {
  constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
  WriteText("work/2147483646.txt", "kept");
  WriteText("work/2147483647.txt", "kept");
  WriteText("work/12.TXT", "kept");
  common::TextWriter out;
  // Both the start name and the largest 32-bit number are on disk. The search must end there with
  // no name instead of counting on past the range.
  EXPECT_EQ(CreateFreeExportFile(cfg.WorkDir, kLargest - 1, {}, out), std::nullopt);
  // 12 is on disk and 13 is in the list of taken names, both in upper case, so 14 is the first
  // free one. The call creates the file as well as choosing its name.
  EXPECT_EQ(CreateFreeExportFile(cfg.WorkDir, 12, {"13.TXT"}, out), "14.txt");
  out.Close();
  EXPECT_TRUE(std::filesystem::exists("work/14.txt"));
  EXPECT_FALSE(std::filesystem::exists("work/13.txt"));
  EXPECT_EQ(ReadText("work/12.TXT"), "kept");
  EXPECT_EQ(ReadText("work/2147483647.txt"), "kept");
}

}  // namespace
}  // namespace tv::faxrun
