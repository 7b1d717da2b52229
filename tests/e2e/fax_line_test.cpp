// Faxes across an emulated telephone line (tests/faxline): the whole chain
// from the board to efax answering on the far side, and the senders'
// answers when the far side is busy or does not pick up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fax_line_fixture.h"

namespace tv::e2e {
namespace {

// efax puts a header of 20 rows above each page; its letters reach into
// the first rows of the page.
constexpr HeaderBand kEfaxHeader{20, 24};

TEST_F(FaxLineTest, EveryPageOfEveryRequestCrossesTheLineAsTxt2faxDrewIt) {
  StartLine(4);
  StartEfaxReceiver(2);
  KeepDrawnFaxesFor("faxsend-efax");
  WriteSettings("TXT2FAX ^F ^O", "TIF", "keepfax ^P ^F");
  Post("555-1212", "A letter of one page.");
  std::string threePages;  // with the exported header and banner: three pages of 66 lines
  for (int line = 1; line <= 150; ++line) threePages += "Line " + std::to_string(line) + " of the letter\n";
  Post("555-3434", threePages);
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

// Through a HylaFAX server, in real time. One page: on longer faxes the
// emulated modem under HylaFAX runs short of page data on the second page
// and the far end's answer to it is lost, a fault of the emulation.
TEST_F(FaxLineTest, HylafaxSendsThePageAsDrawnInFineResolution) {
  StartLine(1);
  StartHylafax();
  if (IsSkipped()) return;
  StartEfaxReceiver(1);
  testing::WriteText("letter.txt", "A letter through HylaFAX.\n" + std::string(50, '\n') + "Its last line.\n");
  ASSERT_EQ(testing::RunProgram(std::string(TARVELIN_SOURCE_DIR) + "/contrib/txt2fax", {"letter.txt", "fax.tif"}).exitCode, 0);

  const testing::ProgramRun run =
      testing::RunProgram(std::string(TARVELIN_SOURCE_DIR) + "/contrib/faxsend-hylafax", {"555-1212", "fax.tif"},
                          {"FAXWAIT=100"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(WaitForReceiver(), 0) << testing::ReadText("receiver.log");
  ExpectPagesAsDrawn(ReceivedPages("call1"), ReadPages("fax.tif"), kHylafaxTagline);
}

TEST_F(FaxLineTest, BusyOrUnansweredFarSideIsNotSentWithTheReason) {
  StartLine(4, 2);
  testing::WriteText("page.txt", "Hello\n");
  ASSERT_EQ(testing::RunProgram(std::string(TARVELIN_SOURCE_DIR) + "/contrib/txt2fax", {"page.txt", "fax.tif"}).exitCode, 0);
  const std::string sender = std::string(TARVELIN_SOURCE_DIR) + "/contrib/faxsend-efax";

  const testing::ProgramRun unanswered = testing::RunProgram(sender, {"555-1212", "fax.tif"});
  EXPECT_EQ(unanswered.exitCode, 0);
  EXPECT_EQ(unanswered.err, "faxsend-efax: fax.tif not sent to 555-1212: no answer\n");

  FarSideOffHook offHook("line/b");
  ASSERT_TRUE(offHook.ok());
  const testing::ProgramRun busy = testing::RunProgram(sender, {"555-1212", "fax.tif"});
  EXPECT_EQ(busy.exitCode, 0);
  EXPECT_EQ(busy.err, "faxsend-efax: fax.tif not sent to 555-1212: busy\n");
}

}  // namespace
}  // namespace tv::e2e
