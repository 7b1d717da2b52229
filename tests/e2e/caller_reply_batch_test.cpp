// The board of the caller-reply tests through tarvelin /A and then
// tarvelin-batch, in every format: one request of each verdict (three
// rejections, sent, given up, removed by the operator) gets exactly one
// reply, read back with tarvelin-msg, and --status says when each caller
// was told.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include "e2e/caller_reply_fixture.h"
#include "support/temp_dir.h"

namespace tv::e2e {
namespace {

struct Told {
  const char* subject;
  const char* says;
};

const Told kTold[] = {
    {"Your fax to 1-312-555-0000: Four", "long-distance faxes are for callers allowed them"},
    {"Your fax to call me: Five", "the fax number \"call me\" cannot be dialled"},
    {"Your fax to 555-9999: Six", "that number cannot be faxed from this board"},
    {"Your fax to 555-1212: One", "Pages:       2\n  Received by: +1 555 1212"},
    {"Your fax to 1-800-555-1212: Two", "given up:\nafter 1 try; last: not sent (exit 0): failed (no dial tone)."},
    {"Your fax to 1-312-555-1212: Three", "removed from the fax queue by the sysop"},
};

// The exported file of the job with this fax number, from --status --json.
std::string FileOfNumber(const std::string& number) {
  const ProgramRun status = RunProgram(TARVELIN_BATCH_BINARY, {"--status", "--json"});
  std::smatch m;
  const std::regex job("\\{\"file\":\"([^\"]+)\",\"number\":\"" + number + "\"");
  return std::regex_search(status.out, m, job) ? m[1].str() : "";
}

class CallerReplyBatchTest : public tv::testing::TempDirTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(CallerReplyBatchTest, EachVerdictIsToldOnceWithWhatBecameOfTheFax) {
  MakeSendingBoard(GetParam(), Dir());
  ASSERT_EQ(RunProgram(TARVELIN_BINARY, {"/A"}).exitCode, 0);
  const ProgramRun run = RunProgram(TARVELIN_BATCH_BINARY, {});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::string waiting = FileOfNumber("1-312-555-1212");
  ASSERT_FALSE(waiting.empty());
  const ProgramRun removed = RunProgram(TARVELIN_BATCH_BINARY, {"--remove", waiting});
  ASSERT_EQ(removed.exitCode, 0) << removed.out << removed.err;
  ASSERT_EQ(RunProgram(TARVELIN_BATCH_BINARY, {}).exitCode, 0);
  ASSERT_EQ(RunProgram(TARVELIN_BINARY, {"/A"}).exitCode, 0);

  const std::vector<PostedReply> replies = PostedReplies(GetParam());
  EXPECT_EQ(replies.size(), std::size(kTold));
  for (const Told& told : kTold) {
    EXPECT_EQ(RepliesWithSubject(replies, told.subject), 1) << told.subject;
    for (const PostedReply& reply : replies)
      if (reply.subject == told.subject) {
        EXPECT_NE(reply.text.find(told.says), std::string::npos) << reply.text;
      }
  }
  const ProgramRun status = RunProgram(TARVELIN_BATCH_BINARY, {"--status"});
  int toldJobs = 0, toldRejections = 0;
  std::istringstream lines(status.out);
  for (std::string line; std::getline(lines, line);)
    if (line.find("; caller told at ") != std::string::npos)
      ++(line.find(" rejected by the fax run (") != std::string::npos ? toldRejections : toldJobs);
  EXPECT_EQ(toldJobs, 3) << status.out;
  EXPECT_EQ(toldRejections, 3) << status.out;
}

INSTANTIATE_TEST_SUITE_P(Formats, CallerReplyBatchTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tv::e2e
