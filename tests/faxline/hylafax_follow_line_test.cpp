// faxsend-hylafax handing a fax to a real HylaFAX server and following the
// job there (TARVELIN_FOLLOW) until the server reports it done, over the
// emulated line, in real time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "fax_line_fixture.h"

namespace tv::e2e {
namespace {

// HylaFAX writes its tagline over the top rows of each page.
constexpr HeaderBand kTagline{0, 32};
constexpr int kMostFollows = 40;  // five seconds apart: longer than HylaFAX takes for one page

testing::ProgramRun Hylafax(const std::vector<std::string>& environment) {
  std::vector<std::string> withResult = environment;
  withResult.push_back("TARVELIN_RESULT=result");
  return testing::RunProgram(std::string(TARVELIN_SOURCE_DIR) + "/contrib/faxsend-hylafax", {"555-1212", "fax.tif"},
                             withResult);
}

TEST_F(FaxLineTest, HylafaxJobIsQueuedAtOnceAndFollowedToItsEnd) {
  StartLine(1);
  StartHylafax();
  if (IsSkipped()) return;
  StartEfaxReceiver(1);
  testing::WriteText("letter.txt", "A letter followed on the server.\n");
  ASSERT_EQ(testing::RunProgram(std::string(TARVELIN_SOURCE_DIR) + "/contrib/txt2fax", {"letter.txt", "fax.tif"}).exitCode, 0);

  const testing::ProgramRun queued = Hylafax({});
  EXPECT_EQ(queued.exitCode, 1) << queued.err;
  std::smatch job;
  const std::string line = testing::ReadText("result");
  ASSERT_TRUE(std::regex_match(line, job, std::regex("queued job=([0-9]+) follow=yes\n"))) << line;

  std::string result;
  for (int follow = 0; follow < kMostFollows; ++follow) {
    const testing::ProgramRun run = Hylafax({"TARVELIN_FOLLOW=" + job[1].str()});
    result = testing::ReadText("result");
    if (result.rfind("queued ", 0) != 0) break;
    EXPECT_TRUE(std::regex_match(result, std::regex("queued job=" + job[1].str() + " state=\"[a-z]+.*\"\n")))
        << result;
    sleep(5);
  }
  EXPECT_EQ(result, "sent pages=1 job=" + job[1].str() + "\n");
  EXPECT_EQ(WaitForReceiver(), 0) << testing::ReadText("receiver.log");
  ExpectPagesAsDrawn(ReceivedPages("call1"), ReadPages("fax.tif"), kTagline);
}

}  // namespace
}  // namespace tv::e2e
