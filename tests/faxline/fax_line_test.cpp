// Faxes across an emulated telephone line (tests/faxline): the whole chain
// from the board to efax answering on the far side, the senders' answers
// and result lines when the far side is busy or does not pick up, and
// faxsend-efax on a line another program holds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "fax_line_fixture.h"

namespace tv::e2e {
namespace {

// efax puts a header of 20 rows above each page (faxsend-efax's date, header
// line and page number); its letters reach into the first rows of the page.
constexpr HeaderBand kEfaxHeader{20, 26};

// A letter of 150 lines: three pages of 66 lines, drawn alone or with the
// header and banner of its export.
std::string ThreePageLetter() {
  std::string text;
  for (int line = 1; line <= 150; ++line) text += "Line " + std::to_string(line) + " of the letter\n";
  return text;
}

TEST_F(FaxLineTest, EveryPageOfEveryRequestCrossesTheLineAsTxt2faxDrewIt) {
  StartLine(4);
  StartEfaxReceiver(2);
  KeepDrawnFaxesFor("faxsend-efax");
  WriteSettings("TXT2FAX ^F ^O", "TIF", "keepfax ^P ^F");
  Post("555-1212", "A letter of one page.");
  Post("555-3434", ThreePageLetter());
  ASSERT_EQ(testing::RunUnattended(), 0);

  const testing::ProgramRun run = RunBatch();
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("2 jobs: 2 sent, 0 not sent, 0 failed"), std::string::npos) << run.out << run.err;
  EXPECT_EQ(WaitForReceiver(), 0) << testing::ReadText("receiver.log");

  const std::vector<FaxPage> onePage = ReadPages("drawn/1.TIF"), manyPages = ReadPages("drawn/2.TIF");
  ASSERT_EQ(onePage.size(), 1u);
  ASSERT_EQ(manyPages.size(), 3u);
  ExpectPagesAsDrawn(ReceivedPages("call1"), onePage, kEfaxHeader);
  ExpectPagesAsDrawn(ReceivedPages("call2"), manyPages, kEfaxHeader);
  EXPECT_EQ(testing::FilesIn("work"), std::vector<std::string>{});
}

// HylaFAX writes its tagline over the top rows of each page.
constexpr HeaderBand kHylafaxTagline{0, 32};
constexpr int kMostFollows = 60;  // two seconds apart: longer than HylaFAX takes for three pages

testing::ProgramRun SendThroughHylafax(const std::vector<std::string>& environment = {}) {
  std::vector<std::string> withResult = environment;
  withResult.push_back("TARVELIN_RESULT=result");
  return testing::RunProgram(std::string(TARVELIN_SOURCE_DIR) + "/contrib/faxsend-hylafax", {"555-1212", "fax.tif"},
                             withResult);
}

// Through a HylaFAX server, the letter of three pages, 4 times faster than
// real time: handed to the server at once, then followed there
// (TARVELIN_FOLLOW) until the server reports it done. faxgetty looks for
// the modem's lock several times during the call: it must find the one
// faxq holds, or it takes the modem back.
TEST_F(FaxLineTest, HylafaxSendsEveryPageAsDrawnInFineResolution) {
  StartLine(4);
  StartHylafax();
  if (IsSkipped()) return;
  StartEfaxReceiver(1);
  testing::WriteText("letter.txt", ThreePageLetter());
  ASSERT_EQ(testing::RunProgram(std::string(TARVELIN_SOURCE_DIR) + "/contrib/txt2fax", {"letter.txt", "fax.tif"}).exitCode, 0);
  ASSERT_EQ(ReadPages("fax.tif").size(), 3u);

  const testing::ProgramRun queued = SendThroughHylafax();
  EXPECT_EQ(queued.exitCode, 1) << queued.err;
  std::smatch job;
  const std::string line = testing::ReadText("result");
  ASSERT_TRUE(std::regex_match(line, job, std::regex("queued job=([0-9]+) follow=yes\n"))) << line;
  std::string result;
  for (int follow = 0; follow < kMostFollows; ++follow) {
    SendThroughHylafax({"TARVELIN_FOLLOW=" + job[1].str()});
    result = testing::ReadText("result");
    if (result.rfind("queued ", 0) != 0) break;
    EXPECT_TRUE(std::regex_match(result, std::regex("queued job=" + job[1].str() + " state=\"[a-z]+.*\"\n")))
        << result;
    sleep(2);
  }
  EXPECT_EQ(result, "sent pages=3 job=" + job[1].str() + "\n");
  EXPECT_EQ(WaitForReceiver(), 0) << testing::ReadText("receiver.log");
  ExpectPagesAsDrawn(ReceivedPages("call1"), ReadPages("fax.tif"), kHylafaxTagline);
}

// faxsend-efax sending the one-page fax.tif, its result line in result.
testing::ProgramRun SendThroughEfax(const std::vector<std::string>& environment = {}) {
  std::vector<std::string> withResult = environment;
  withResult.push_back("TARVELIN_RESULT=result");
  return testing::RunProgram(std::string(TARVELIN_SOURCE_DIR) + "/contrib/faxsend-efax", {"555-1212", "fax.tif"},
                             withResult);
}

void DrawOnePage() {
  testing::WriteText("page.txt", "Hello\n");
  ASSERT_EQ(testing::RunProgram(std::string(TARVELIN_SOURCE_DIR) + "/contrib/txt2fax", {"page.txt", "fax.tif"}).exitCode, 0);
}

TEST_F(FaxLineTest, BusyOrUnansweredFarSideIsNotSentWithTheReason) {
  StartLine(4, 2);
  DrawOnePage();

  const testing::ProgramRun unanswered = SendThroughEfax();
  EXPECT_EQ(unanswered.exitCode, 0);
  EXPECT_EQ(unanswered.err, "faxsend-efax: fax.tif not sent to 555-1212: no answer\n");
  EXPECT_EQ(testing::ReadText("result"), "no-answer reason=\"no answer\"\n");

  FarSideOffHook offHook("line/b");
  ASSERT_TRUE(offHook.ok());
  const testing::ProgramRun busy = SendThroughEfax();
  EXPECT_EQ(busy.exitCode, 0);
  EXPECT_EQ(busy.err, "faxsend-efax: fax.tif not sent to 555-1212: busy\n");
  EXPECT_EQ(testing::ReadText("result"), "busy reason=\"busy\"\n");
}

// The far side learns the board's station id; the result line names the
// pages, the far side's id and the seconds the call took.
TEST_F(FaxLineTest, SentFaxReportsItsPagesAndTheFarStationAndSendsTheStationId) {
  StartLine(4);
  StartEfaxReceiver(1, "+1 555 0200");
  DrawOnePage();
  const testing::ProgramRun run = SendThroughEfax({"FAX_STATION=+1 (555) 0100", "FAX_HEADER=Tarvelin Test BBS"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(WaitForReceiver(), 0) << testing::ReadText("receiver.log");
  const std::string result = testing::ReadText("result");
  EXPECT_TRUE(std::regex_match(result, std::regex("sent pages=1 remote=\"\\+1 555 0200\" seconds=[0-9]+\n")))
      << result;
  const std::string received = testing::ReadText("receiver.log");
  EXPECT_TRUE(std::regex_search(received, std::regex("remote ID -> +\\+1 555 0100\n"))) << received;
  ExpectPagesAsDrawn(ReceivedPages("call1"), ReadPages("fax.tif"), kEfaxHeader);
}

std::string HdbLock(pid_t pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
  return text;
}

// A process id that no process has any longer.
pid_t GonePid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// A lock of a live process (this test) keeps the sender off the line: the
// far side never rings, the line counts as busy. A lock whose process is
// gone is taken over, and the sender's own lock is gone after the call.
TEST_F(FaxLineTest, EfaxLeavesALockedLineAloneAndTakesOverAStaleLock) {
  StartLine(4, 6, true);
  DrawOnePage();
  testing::WriteText("lock/LCK..a", HdbLock(getpid()));
  const testing::ProgramRun held = SendThroughEfax();
  EXPECT_EQ(held.exitCode, 0);
  const std::string why = (Dir() / "line/a").string() + " in use by process " + std::to_string(getpid()) +
                          " (lock " + (Dir() / "lock/LCK..a").string() + ")";
  EXPECT_EQ(held.err, "faxsend-efax: fax.tif not sent to 555-1212: " + why + "\n");
  EXPECT_EQ(testing::ReadText("result"), "busy reason=\"" + why + "\"\n");
  EXPECT_EQ(testing::FilesIn("lock"), std::vector<std::string>{"LCK..a"});
  EXPECT_EQ(testing::ReadText("lock/LCK..a"), HdbLock(getpid()));

  StartEfaxReceiver(1);
  testing::WriteText("lock/LCK..a", HdbLock(GonePid()));
  const testing::ProgramRun stale = SendThroughEfax();
  EXPECT_EQ(stale.exitCode, 1) << stale.err;
  EXPECT_EQ(WaitForReceiver(), 0) << testing::ReadText("receiver.log");
  EXPECT_EQ(testing::ReadText("result").rfind("sent pages=1 ", 0), 0u) << testing::ReadText("result");
  EXPECT_EQ(testing::FilesIn("lock"), std::vector<std::string>{});
  // Only the second send dialled.
  const std::string line = testing::ReadText("line.log");
  std::size_t rings = 0;
  for (std::size_t at = 0; (at = line.find("faxline: ringing", at)) != std::string::npos; ++at) ++rings;
  EXPECT_EQ(rings, 1u);
}

}  // namespace
}  // namespace tv::e2e
