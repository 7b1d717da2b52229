// tarvelin-batch --status lists the requests that runs of tarvelin /A
// rejected, one entry each, with the reason and, with a reply area, when
// the caller was told, in the text and the JSON form; for keep-days, after
// which a fax run drops them from rared.rej; a record cut short is passed
// over.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/caller_reply_fixture.h"
#include "support/temp_dir.h"

namespace tv::e2e {
namespace {

struct Listed {
  const char* subject;
  const char* number;
  const char* reason;
};

// The board's three rejections under DEFAULT, then one under LIMITED.
const Listed kFourKinds[] = {
    {"Four", "1-312-555-0000", "sender not allowed long distance"},
    {"Five", "call me", "bad format"},
    {"Six", "555-9999", "barred number"},
    {"Seven", "555-4444", "number not in the allowed list"},
};

std::vector<std::string> SubjectsOf(const std::vector<std::string>& jsonLines) {
  std::vector<std::string> subjects;
  for (const std::string& line : jsonLines) subjects.push_back(JsonField(line, "subject"));
  return subjects;
}

std::string SecondsNow() {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

void RunFax() {
  const ProgramRun fax = RunProgram(TARVELIN_BINARY, {"/A"});
  ASSERT_EQ(fax.exitCode, 0) << fax.err << fax.out;
}

// The board of the crash-recovery tests run once under DEFAULT, then once
// more under LIMITED with a request to a number Limited.lst does not hold.
void RejectFourKinds(const FormatCase& format, bool replies) {
  MakeBoard(format);
  if (replies) MakeReplyArea(format);
  RunFax();
  std::string cfg = ReadText("Tarvelin.cfg");
  cfg.replace(cfg.find("\r\nDEFAULT\r\n"), 11, "\r\nLIMITED\r\n");
  WriteText("Tarvelin.cfg", cfg);
  WriteText("Limited.lst", "555-1212\r\n");
  WriteText("text.txt", "Hello\r");
  ASSERT_EQ(RunProgram(TARVELIN_MSG_BINARY, {"post", format.Area(), "--from", "Joe Caller", "--to", "Aunt May",
                                             "--subject", "555-4444 / Seven", "--file", "text.txt"})
                .exitCode,
            0);
  RunFax();
}

class RejectionStatusTest : public tv::testing::TempDirTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RejectionStatusTest, EachKindOfRejectionIsListedOnceInBothForms) {
  const bool replies = GetParam();
  RejectFourKinds(kFormats[0], replies);
  RunFax();  // a further run adds nothing and drops nothing

  const std::vector<std::string> json = RejectedStatusLines();
  ASSERT_EQ(SubjectsOf(json), (std::vector<std::string>{"Four", "Five", "Six", "Seven"}));
  const ProgramRun text = RunProgram(TARVELIN_BATCH_BINARY, {"--status"});
  const std::string told = replies ? "; caller told at [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}" : "";
  for (std::size_t i = 0; i < std::size(kFourKinds); ++i) {
    const Listed& kind = kFourKinds[i];
    const std::string& line = json[i];
    EXPECT_EQ(JsonField(line, "number"), kind.number) << line;
    EXPECT_EQ(JsonField(line, "sender"), "Joe Caller") << line;
    EXPECT_EQ(JsonField(line, "reason"), kind.reason) << line;
    EXPECT_TRUE(std::regex_match(JsonField(line, "file"), std::regex("[0-9]+\\.txt"))) << line;
    for (const char* time : {"added", "changed"})
      EXPECT_TRUE(std::regex_match(JsonField(line, time), std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}")))
          << time << ": " << line;
    EXPECT_EQ(JsonField(line, "told").empty(), !replies) << line;
    EXPECT_EQ(JsonField(line, "next_try"), "") << line;

    const std::string number = std::regex_replace(kind.number, std::regex("[()+.]"), "\\$&");
    const std::regex entry("(^|\n)" + JsonField(line, "file") + " +" + number + " +rejected by the fax run \\(" +
                           kind.reason + "\\)" + told + "\n {14}from Joe Caller: " + kind.subject + "\n");
    EXPECT_TRUE(std::regex_search(text.out, entry)) << kind.subject << ":\n" << text.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Replies, RejectionStatusTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "CallerTold" : "NoReplyArea"; });

class RejectionKeepingTest : public tv::testing::TempDirTest {};

// A rejection of ten days ago: listed with keep-days = 30, not with
// keep-days = 5, and dropped from the file by the next fax run then.
TEST_F(RejectionKeepingTest, ARejectionIsListedForKeepDaysThenDroppedByTheNextFaxRun) {
  MakeBoard(kFormats[1]);
  const std::string tenDaysAgo = std::to_string(std::stoll(SecondsNow()) - 10 * 24 * 60 * 60);
  const std::string old = "V Aold " + tenDaysAgo + " " + tenDaysAgo + " barred '9.txt '555-9999 'Ann ' .\r\n";
  WriteText("fax/rared.rej", old);
  const std::string recentReply = "R Bnew 100 'Ann 'Subj 'Text .\r\n";
  const auto postedReply = [](const std::string& id, const std::string& at) {
    return "R " + id + " " + at + " 'Ann 'Subj 'Text .\r\nI " + id + " .\r\nP " + id + " " + at + " 7 .\r\n";
  };
  WriteText("fax/rared.rpl", postedReply("Aold", tenDaysAgo) + recentReply);
  EXPECT_EQ(SubjectsOf(RejectedStatusLines()), std::vector<std::string>{""});
  WriteText("Tarvelin.ini", "keep-days = 5\r\n");
  EXPECT_TRUE(RejectedStatusLines().empty());
  EXPECT_EQ(ReadText("fax/rared.rej"), old);

  RunFax();
  const std::string kept = ReadText("fax/rared.rej");
  EXPECT_EQ(kept.find("Aold"), std::string::npos) << kept;
  EXPECT_EQ(SubjectsOf(RejectedStatusLines()), (std::vector<std::string>{"Four", "Five", "Six"}));
  EXPECT_FALSE(fs::exists("fax/rared.rjn"));
  // Replies posted before keep-days leave the outbox too, with the fax run
  // and with tarvelin-batch; one not posted yet stays whatever its age.
  EXPECT_EQ(ReadText("fax/rared.rpl"), recentReply);
  WriteText("fax/rared.rpl", "Q Bjob '12/21/26 'May .\r\n" + postedReply("Bjob", tenDaysAgo) + recentReply);
  EXPECT_EQ(RunProgram(TARVELIN_BATCH_BINARY, {}).exitCode, 0);
  EXPECT_EQ(ReadText("fax/rared.rpl"), recentReply);
  EXPECT_FALSE(fs::exists("fax/rared.rpn"));
}

// A fax run killed in the middle of writing a rejection (or writing one
// at this moment): --status lists the whole records, and the next
// rejection starts a line of its own.
TEST_F(RejectionKeepingTest, ARecordCutShortIsPassedOver) {
  MakeBoard(kFormats[1]);
  const std::string now = SecondsNow();
  const std::string whole = "V Awhole " + now + " " + now + " bad-format '9.txt 'x 'Ann 'Earlier .\r\n";
  WriteText("fax/rared.rej", whole + "V Atorn " + now + " " + now + " barred '10.txt '555-99");
  EXPECT_EQ(SubjectsOf(RejectedStatusLines()), std::vector<std::string>{"Earlier"});
  const ProgramRun text = RunProgram(TARVELIN_BATCH_BINARY, {"--status"});
  EXPECT_EQ(text.exitCode, 0);
  EXPECT_NE(text.out.find("9.txt         x                     rejected by the fax run (bad format)\n"
                          "              from Ann: Earlier\n"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find("10.txt"), std::string::npos) << text.out;

  RunFax();
  EXPECT_EQ(SubjectsOf(RejectedStatusLines()), (std::vector<std::string>{"Earlier", "Four", "Five", "Six"}));
}

}  // namespace
}  // namespace tv::e2e
