#include "replies/reply_outbox.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tv::replies
