// The records of the fax queue, the result line of the senders and the
// JSON strings of the status listing.
#include "spool/fax_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/queue_status.h"
#include "batch/send_result.h"

namespace tv::batch {

using namespace spool;
namespace {

QueueContents Applied(const std::vector<std::string>& records) {
  QueueContents queue;
  for (const std::string& record : records) queue.Apply(record.substr(0, record.find("\r\n")));
  return queue;
}

QueuedJob Job(const std::string& key) {
  QueuedJob job;
  job.key = key;
  job.added = 100;
  job.file = "17.txt";
  job.number = "555-1212";
  job.sender = "Joe Caller";
  job.subject = "555-1212 / 50% off";
  job.lines = {"faxsend 555-1212 WORK\\17.txt", "If errorlevel 1 del WORK\\17.txt"};
  return job;
}

QueuedJob Retrying(const std::string& key, int tries) {
  QueuedJob job = Job(key);
  job.tries = tries;
  job.nextTry = 500;
  job.lastWord = "busy";
  job.reason = "not sent (exit 0): busy";
  return job;
}

TEST(FaxQueueRecordTest, TextsWithBlanksPercentAndCp437BytesComeBackWhole) {
  const std::string text = "Jos\x82 M\x81ller 100% \"x\"\t\x01";
  const std::string encoded = EncodeText(text);
  EXPECT_EQ(encoded.find_first_of(" \t\x01\x82"), std::string::npos) << encoded;
  EXPECT_EQ(DecodeText(encoded), text);
  EXPECT_EQ(DecodeText("'"), "");
  EXPECT_EQ(DecodeText("plain"), std::nullopt);
  EXPECT_EQ(DecodeText("'50%2"), std::nullopt);
}

TEST(FaxQueueRecordTest, AJobAddedIsRunningWithItsLines) {
  const QueueContents queue = Applied({SerialRecord(4), AdmitRecord(Job("4-1"))});
  ASSERT_EQ(queue.jobs.size(), 1u);
  const QueuedJob& job = queue.jobs.front();
  EXPECT_EQ(queue.lastSerial, 4);
  EXPECT_EQ(job.state, QueueState::kRunning);
  EXPECT_EQ(job.subject, "555-1212 / 50% off");
  EXPECT_EQ(job.lines, Job("4-1").lines);
}

TEST(FaxQueueRecordTest, ARecordWrittenAgainOrCutShortIsNoSecondEvent) {
  QueuedJob first = Retrying("1-1", 1);
  first.attempt = 1;
  QueuedJob second = Retrying("1-1", 2);
  second.attempt = 2;
  const std::string torn = RetryRecord(second, 300);
  const QueueContents queue = Applied({AdmitRecord(Job("1-1")), RetryRecord(first, 200), RetryRecord(first, 210),
                                       BeginRecord("1-1", 3, 250),  // not the next try
                                       BeginRecord("1-1", 2, 260), BeginRecord("1-1", 2, 270), torn.substr(0, 20)});
  const QueuedJob& job = queue.jobs.front();
  EXPECT_EQ(job.state, QueueState::kRunning);
  EXPECT_EQ(job.attempt, 2);
  EXPECT_EQ(job.changed, 260);
  EXPECT_EQ(job.tries, 1);
}

TEST(FaxQueueRecordTest, OnlyAJobWaitingForItsNextTryIsRemoved) {
  QueuedJob job = Retrying("1-1", 1);
  const QueueContents running = Applied({AdmitRecord(Job("1-1")), RemoveRecord("1-1", 200)});
  EXPECT_EQ(running.jobs.front().state, QueueState::kRunning);
  const QueueContents removed =
      Applied({AdmitRecord(Job("1-1")), RetryRecord(job, 200), RemoveRecord("1-1", 300), BeginRecord("1-1", 2, 400)});
  EXPECT_EQ(removed.jobs.front().state, QueueState::kRemoved);
  EXPECT_EQ(removed.jobs.front().changed, 300);
}

TEST(FaxQueueRecordTest, EndsOfATry) {
  QueuedJob gaveUp = Retrying("2-1", 3);
  gaveUp.reason = "after 3 tries; last: failed";
  const QueueContents queue = Applied({AdmitRecord(Job("1-1")), SentRecord("1-1", 1, 200, "queued", 2, "+1 555"),
                                       AdmitRecord(Job("2-1")), GiveUpRecord(gaveUp, 300), MovedRecord("2-1")});
  EXPECT_EQ(queue.jobs[0].state, QueueState::kQueued);
  EXPECT_EQ(queue.jobs[0].pages, 2);
  EXPECT_EQ(queue.jobs[0].remote, "+1 555");
  EXPECT_EQ(queue.jobs[1].state, QueueState::kGivenUp);
  EXPECT_EQ(queue.jobs[1].tries, 3);
  EXPECT_EQ(queue.jobs[1].reason, "after 3 tries; last: failed");
  EXPECT_TRUE(queue.jobs[1].filesMoved);
}

struct ResultCase {
  const char* line;
  bool known;
  SendWord word;
  const char* pages;
  const char* remote;
};

TEST(SendResultTest, WordAndFields) {
  const ResultCase cases[] = {
      {"sent pages=2 remote=\"+49 30 1234\" seconds=41", true, SendWord::kSent, "2", "+49 30 1234"},
      {"  QUEUED job=17", true, SendWord::kQueued, "", ""},
      {"busy", true, SendWord::kBusy, "", ""},
      {"no-answer", true, SendWord::kNoAnswer, "", ""},
      {"no-carrier remote=", true, SendWord::kNoCarrier, "", ""},
      {"no-device reason=\"no modem\" stray", true, SendWord::kNoDevice, "", ""},
      {"failed remote=\"unclosed", true, SendWord::kFailed, "", ""},
      {"done", false, SendWord::kFailed, "", ""},
      {"", false, SendWord::kFailed, "", ""},
  };
  for (const ResultCase& c : cases) {
    const std::optional<SendResult> result = ParseSendResult(c.line);
    ASSERT_EQ(result.has_value(), c.known) << c.line;
    if (!result) continue;
    EXPECT_EQ(result->word, c.word) << c.line;
    EXPECT_EQ(result->Field("pages"), c.pages) << c.line;
    EXPECT_EQ(result->Field("remote"), c.remote) << c.line;
  }
  EXPECT_EQ(ParseSendResult("no-device reason=\"no modem\"")->Field("reason"), "no modem");
  EXPECT_TRUE(ParseSendResult("busy")->IsDial());
  EXPECT_TRUE(ParseSendResult("no-answer")->IsDial());
  EXPECT_FALSE(ParseSendResult("no-carrier")->IsDial());
}

TEST(StatusJsonTest, StringsAreEscapedAndCp437BytesAreTheirCharacters) {
  EXPECT_EQ(JsonString("plain"), "\"plain\"");
  EXPECT_EQ(JsonString("a \"b\" \\ c"), "\"a \\\"b\\\" \\\\ c\"");
  EXPECT_EQ(JsonString(std::string("\t\r\n\x1b\x7f", 5)), "\"\\u0009\\u000D\\u000A\\u001B\\u007F\"");
  EXPECT_EQ(JsonString("M\x81ller \xc4\xe1"), "\"M\\u00FCller \\u2500\\u00DF\"");
}

}  // namespace
}  // namespace tv::batch
