#include "replies/reply_outbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace tv::replies {
namespace {

class ReplyOutboxTest : public testing::TempDirTest {};

TEST_F(ReplyOutboxTest, AnIdIsAddedOnceAndItsPostIsFollowed) {
  ReplyOutbox outbox("");
  outbox.Note({"B1-1", "12/31/26 23:05", "Aunt May"});
  outbox.Note({"B1-1", "01/01/27 00:00", "Someone Else"});
  outbox.Add({"B1-1", 100, "Joe Caller", "Your fax to 555-1212: Hi", "Sent.\r"});
  outbox.Add({"B1-1", 200, "Joe Caller", "Your fax to 555-1212: Hi", "Sent again.\r"});
  outbox.Begin("B1-2");  // no such reply: nothing
  OutboxContents read = outbox.Read();
  ASSERT_EQ(read.replies.size(), 1u);
  ASSERT_EQ(read.requests.size(), 1u);
  EXPECT_EQ(read.requests[0].recipient, "Aunt May");
  EXPECT_EQ(read.replies[0].text, "Sent.\r");
  EXPECT_FALSE(read.replies[0].begun);
  outbox.Begin("B1-1");
  EXPECT_TRUE(outbox.Read().replies[0].begun);
  EXPECT_FALSE(outbox.Read().replies[0].posted);
  outbox.Posted("B1-1", 300, 7);
  read = outbox.Read();
  EXPECT_TRUE(read.replies[0].posted);
  EXPECT_EQ(read.replies[0].postedAt, 300);
  EXPECT_EQ(read.replies[0].number, 7);
}

TEST_F(ReplyOutboxTest, ARecordCutShortByAStopIsNone) {
  testing::WriteText(kOutboxName, "R A1 100 'Joe 'Subj 'Text .\r\nP A1 300 7\r\nR A2 100 'Ann 'Subj 'Te");
  ReplyOutbox outbox("");
  const OutboxContents read = outbox.Read();
  ASSERT_EQ(read.replies.size(), 1u);
  EXPECT_FALSE(read.replies[0].posted);
  outbox.Add({"A2", 100, "Ann", "Subj", "Text"});
  EXPECT_EQ(outbox.Read().replies.size(), 2u);
}

// An outbox object keeps what it read and wrote, and reads the file again
// when another program appended to it or rewrote it: an id another one
// added is never added a second time.
TEST_F(ReplyOutboxTest, WhatAnotherProgramWroteMeanwhileIsSeen) {
  ReplyOutbox ours(""), theirs("");
  ours.Add({"A1", 10, "Joe", "Subj", "One.\r"});
  theirs.Add({"A2", 10, "Ann", "Subj", "Two.\r"});
  ours.Add({"A2", 20, "Ann", "Subj", "Two again.\r"});
  ours.Posted("A2", 30, 5);
  const std::string file = testing::ReadText(kOutboxName);
  EXPECT_EQ(file.find("R A2 "), file.rfind("R A2 ")) << file;
  OutboxContents read = ours.Read();
  ASSERT_EQ(read.replies.size(), 2u);
  EXPECT_EQ(read.replies[1].text, "Two.\r");
  EXPECT_TRUE(read.replies[1].posted);
  ours.Posted("A1", 40, 6);
  EXPECT_EQ(theirs.DropPostedBefore(100), 2);
  ours.Add({"A1", 50, "Joe", "Subj", "One, later.\r"});
  read = theirs.Read();
  ASSERT_EQ(read.replies.size(), 1u);
  EXPECT_EQ(read.replies[0].text, "One, later.\r");
}

// Every record of a reply posted before the time goes, a job's noted
// request with it; replies not posted, or posted later, and requests not
// told yet stay. A forgotten id can be added again.
TEST_F(ReplyOutboxTest, RepliesPostedBeforeATimeAreForgottenWithTheirRecords) {
  ReplyOutbox outbox("");
  outbox.Note({"B1", "12/01/26", "May"});
  outbox.Add({"B1", 10, "Joe", "Subj", "Sent.\r"});
  outbox.Begin("B1");
  outbox.Posted("B1", 50, 3);
  outbox.Add({"A2", 10, "Ann", "Subj", "Barred.\r"});
  outbox.Posted("A2", 500, 4);
  outbox.Note({"B3", "12/02/26", "Ed"});
  outbox.Add({"A4", 10, "Al", "Subj", "Bad.\r"});
  outbox.Begin("A4");
  EXPECT_EQ(outbox.DropPostedBefore(100), 1);
  const std::string kept = testing::ReadText(kOutboxName);
  EXPECT_EQ(kept.find("B1"), std::string::npos) << kept;
  const OutboxContents read = outbox.Read();
  ASSERT_EQ(read.replies.size(), 2u);
  EXPECT_EQ(read.replies[0].id, "A2");
  EXPECT_TRUE(read.replies[0].posted);
  EXPECT_EQ(read.replies[1].id, "A4");
  EXPECT_TRUE(read.replies[1].begun);
  ASSERT_EQ(read.requests.size(), 1u);
  EXPECT_EQ(read.requests[0].id, "B3");
  EXPECT_EQ(outbox.DropPostedBefore(100), 0);
  EXPECT_EQ(testing::ReadText(kOutboxName), kept);
  outbox.Add({"B1", 60, "Joe", "Subj", "Again.\r"});
  EXPECT_NE(outbox.Read().Find("B1"), nullptr);
}

// A rewrite stopped between the erase and the rename leaves only the new
// file: it is read, and the next record settles it in the outbox's place.
// One stopped before the erase leaves both: the new one goes.
TEST_F(ReplyOutboxTest, ARewriteCutShortIsSettled) {
  const std::string record = "R A1 100 'Joe 'Subj 'Text .\r\n";
  testing::WriteText(kOutboxRewriteName, record);
  ReplyOutbox outbox("");
  EXPECT_EQ(outbox.Read().replies.size(), 1u);
  outbox.Add({"A2", 100, "Ann", "Subj", "Text"});
  EXPECT_FALSE(std::filesystem::exists(kOutboxRewriteName));
  EXPECT_EQ(outbox.Read().replies.size(), 2u);
  testing::WriteText(kOutboxRewriteName, record);
  outbox.Begin("A2");
  EXPECT_FALSE(std::filesystem::exists(kOutboxRewriteName));
  EXPECT_EQ(outbox.Read().replies.size(), 2u);
}

}  // namespace
}  // namespace tv::replies
