// A caller is told of each request in the reply area of Tarvelin.ini, in
// every format: the rejections of tarvelin /A, with their reasons, exactly
// once; a reply area that is the fax area or cannot be opened stops the run
// before anything is touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "e2e/caller_reply_fixture.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

namespace tv::e2e {
namespace {

struct Rejection {
  const char* subject;
  const char* reason;
};

const Rejection kRejections[] = {
    {"Your fax to 1-312-555-0000: Four", "long-distance faxes are for callers allowed them"},
    {"Your fax to call me: Five", "the fax number \"call me\" cannot be dialled"},
    {"Your fax to 555-9999: Six", "that number cannot be faxed from this board"},
};

class CallerReplyTest : public tv::testing::TempDirTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(CallerReplyTest, EachRejectedRequestGetsOneReplyWithItsReason) {
  MakeBoard(GetParam());
  MakeReplyArea(GetParam());
  for (int run = 0; run < 2; ++run) {
    const ProgramRun fax = RunProgram(TARVELIN_BINARY, {"/A"});
    ASSERT_EQ(fax.exitCode, 0) << fax.err << fax.out;
  }
  const std::vector<PostedReply> replies = PostedReplies(GetParam());
  ASSERT_EQ(replies.size(), std::size(kRejections));
  for (const Rejection& rejection : kRejections) {
    EXPECT_EQ(RepliesWithSubject(replies, rejection.subject), 1) << rejection.subject;
    for (const PostedReply& reply : replies) {
      if (reply.subject != rejection.subject) continue;
      EXPECT_EQ(reply.to, "Joe Caller");
      EXPECT_NE(reply.text.find(rejection.reason), std::string::npos) << reply.text;
      EXPECT_NE(reply.text.find("For:        Aunt May"), std::string::npos) << reply.text;
    }
  }
}

TEST_P(CallerReplyTest, AReplyAreaThatIsTheFaxAreaIsRefusedAndNothingRuns) {
  MakeBoard(GetParam());
  WriteText("Tarvelin.ini", "reply-area = " + GetParam().Area() + "\r\n");
  const ProgramRun fax = RunProgram(TARVELIN_BINARY, {"/A"});
  EXPECT_EQ(fax.exitCode, 34);
  EXPECT_NE(ReadText("tarvelin.log").find("is the fax area of Tarvelin.cfg line 5"), std::string::npos);
  EXPECT_EQ(LiveMessages(GetParam().Area()), static_cast<int>(kRequests.size()));
  EXPECT_TRUE(std::filesystem::is_empty("work"));
  EXPECT_TRUE(std::filesystem::is_empty("fax"));
}

TEST_P(CallerReplyTest, AReplyAreaThatCannotBeOpenedIsRefusedAndNothingRuns) {
  MakeBoard(GetParam());
  WriteText("Tarvelin.ini", "reply-area = " + ReplyAreaOf(GetParam()) + "\r\n");
  const ProgramRun fax = RunProgram(TARVELIN_BINARY, {"/A"});
  EXPECT_EQ(fax.exitCode, 34);
  EXPECT_NE(ReadText("tarvelin.log").find("cannot be opened"), std::string::npos) << ReadText("tarvelin.log");
  EXPECT_EQ(LiveMessages(GetParam().Area()), static_cast<int>(kRequests.size()));
  EXPECT_TRUE(std::filesystem::is_empty("work"));
}

class CallerReplyRetryTest : public tv::testing::TempDirTest {};

// While another run posts (it holds byte 3 of fax/rared.lck), a run leaves
// the posting to it: two runs never post one reply twice.
TEST_F(CallerReplyRetryTest, ARunLeavesThePostingToTheRunPostingNow) {
  const FormatCase& squish = kFormats[2];
  MakeBoard(squish);
  MakeReplyArea(squish);
  WriteText("fax/rared.lck", "");
  std::optional<tv::testing::LockHolder> poster;
  poster.emplace(Dir() / "fax" / "rared.lck", 3, 1, F_OFD_SETLK);
  ASSERT_TRUE(poster->Locked());
  EXPECT_EQ(RunProgram(TARVELIN_BINARY, {"/A"}).exitCode, 0);
  EXPECT_TRUE(PostedReplies(squish).empty());
  EXPECT_NE(ReadText("tarvelin.log").find("Another run is posting the replies to callers"), std::string::npos);
  poster.reset();
  EXPECT_EQ(RunProgram(TARVELIN_BINARY, {"/A"}).exitCode, 0);
  EXPECT_EQ(PostedReplies(squish).size(), std::size(kRejections));
}

// reply-from, reply-private = no and the operator's own text of a verdict.
TEST_F(CallerReplyRetryTest, TheOperatorsNameFlagAndTextsAreUsed) {
  const FormatCase& jam = kFormats[3];
  MakeBoard(jam);
  MakeReplyArea(jam);
  WriteText("ours.txt", "[barred]\r\nSorry, ^R cannot get faxes from us (^N).\r\nPages: ^P\r\n");
  WriteText("Tarvelin.ini", ReadText("Tarvelin.ini") + "reply-from = Fax Desk\r\nreply-private = no\r\nreply-texts = ours.txt\r\n");
  ASSERT_EQ(RunProgram(TARVELIN_BINARY, {"/A"}).exitCode, 0);
  const std::vector<PostedReply> replies = PostedReplies(jam);
  ASSERT_EQ(replies.size(), std::size(kRejections));
  for (const PostedReply& reply : replies) {
    EXPECT_NE(reply.text.find("\nFrom:        Fax Desk\n"), std::string::npos) << reply.text;
    EXPECT_EQ(reply.text.find("private"), std::string::npos) << reply.text;
    if (reply.subject != "Your fax to 555-9999: Six") continue;
    EXPECT_NE(reply.text.find("\nSorry, Aunt May cannot get faxes from us (555-9999).\n"), std::string::npos) << reply.text;
    EXPECT_EQ(reply.text.find("Pages"), std::string::npos) << reply.text;
  }
}

// A peer holding the reply area's lock past the save's retries: the run
// logs that its replies wait, and the next run posts each of them once.
TEST_F(CallerReplyRetryTest, RepliesWhoseAreaStaysLockedArePostedByTheNextRun) {
  const FormatCase& hudson = kFormats[0];
  MakeBoard(hudson);
  MakeReplyArea(hudson);
  std::optional<tv::testing::LockHolder> peer;
  peer.emplace(Dir() / "replies" / "msginfo.bbs", 406, 2, F_SETLK);
  ASSERT_TRUE(peer->Locked());
  EXPECT_EQ(RunProgram(TARVELIN_BINARY, {"/A"}).exitCode, 0);
  EXPECT_TRUE(PostedReplies(hudson).empty());
  EXPECT_NE(ReadText("tarvelin.log").find("nor the 2 after it; tried again at the next run"), std::string::npos)
      << ReadText("tarvelin.log");
  peer.reset();
  EXPECT_EQ(RunProgram(TARVELIN_BINARY, {"/A"}).exitCode, 0);
  const std::vector<PostedReply> replies = PostedReplies(hudson);
  EXPECT_EQ(replies.size(), std::size(kRejections));
  for (const Rejection& rejection : kRejections) EXPECT_EQ(RepliesWithSubject(replies, rejection.subject), 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, CallerReplyTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tv::e2e
