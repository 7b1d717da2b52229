// The records of the fax queue, the result line of the senders and the
// JSON strings of the status listing.
#include "spool/fax_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/job_follow.h"
#include "batch/queue_status.h"
#include "batch/send_result.h"

namespace tv::batch {

using namespace spool;
namespace {

// Each record builder ends its record with CR LF, which is cut off here because Apply gets the
// bare line. A record without CR LF is passed on whole, since find then gives npos; the torn
// record further down relies on that.
QueueContents Applied(const std::vector<std::string>& records) {
  QueueContents queue;
  for (const std::string& record : records) queue.Apply(record.substr(0, record.find("\r\n")));
  return queue;
}

// A job as it is admitted: attempt, tries and state keep their defaults. The subject holds blanks
// and a percent sign and the lines hold blanks and backslashes, so a loss in encoding shows when
// the record is read back.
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

// Adds what a retry or give-up record is made from. The attempt is left alone, so a test whose
// records must match a certain try sets it itself.
QueuedJob Retrying(const std::string& key, int tries) {
  QueuedJob job = Job(key);
  job.tries = tries;
  job.nextTry = 500;
  job.lastWord = "busy";
  job.reason = "not sent (exit 0): busy";
  return job;
}

TEST(FaxQueueRecordTest, TextsWithBlanksPercentAndCp437BytesComeBackWhole) {
  // A hex escape takes every hex digit that follows it, so it matters that \x82 is followed by a
  // blank and \x81 by an l, which is no hex digit.
  const std::string text = "Jos\x82 M\x81ller 100% \"x\"\t\x01";
  const std::string encoded = EncodeText(text);
  // Blanks separate the fields of a record, so an encoded text that kept one would be read as two
  // fields.
  EXPECT_EQ(encoded.find_first_of(" \t\x01\x82"), std::string::npos) << encoded;
  EXPECT_EQ(DecodeText(encoded), text);
  // The leading apostrophe marks a text, so an empty one is still a visible field. A text without
  // the mark, or one that ends within a percent escape as in %2, is refused rather than read in
  // part.
  EXPECT_EQ(DecodeText("'"), "");
  EXPECT_EQ(DecodeText("plain"), std::nullopt);
  EXPECT_EQ(DecodeText("'50%2"), std::nullopt);
}

TEST(FaxQueueRecordTest, AJobAddedIsRunningWithItsLines) {
  const QueueContents queue = Applied({SerialRecord(4), AdmitRecord(Job("4-1"))});
  ASSERT_EQ(queue.jobs.size(), 1u);
  const QueuedJob& job = queue.jobs.front();
  EXPECT_EQ(queue.lastSerial, 4);
  // Admission alone makes the job running; the first try has no begin record of its own, and later
  // tries do.
  EXPECT_EQ(job.state, QueueState::kRunning);
  EXPECT_EQ(job.subject, "555-1212 / 50% off");
  EXPECT_EQ(job.lines, Job("4-1").lines);
}

TEST(FaxQueueRecordTest, ARecordWrittenAgainOrCutShortIsNoSecondEvent) {
  QueuedJob first = Retrying("1-1", 1);
  first.attempt = 1;
  QueuedJob second = Retrying("1-1", 2);
  second.attempt = 2;
  // Whole, this record would set the job waiting again with tries 2. Its first 20 characters lack
  // the closing mark, so it must count for nothing.
  const std::string torn = RetryRecord(second, 300);
  // Traced: the retry at 200 sets the job waiting with tries 1, and its copy at 210 adds no try.
  // Begin 3 is passed over because try 2 is next, begin 2 at 260 starts it, and the copy at 270
  // finds the job already running. Hence attempt 2, changed 260 and tries 1.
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
  // The job was just admitted and is running, so the removal is ignored; its command may be under
  // way.
  const QueueContents running = Applied({AdmitRecord(Job("1-1")), RemoveRecord("1-1", 200)});
  EXPECT_EQ(running.jobs.front().state, QueueState::kRunning);
  // After the retry record the job waits, so the removal at 300 takes effect. The begin at 400
  // must not bring the job back, which is why changed stays at 300.
  const QueueContents removed =
      Applied({AdmitRecord(Job("1-1")), RetryRecord(job, 200), RemoveRecord("1-1", 300), BeginRecord("1-1", 2, 400)});
  EXPECT_EQ(removed.jobs.front().state, QueueState::kRemoved);
  EXPECT_EQ(removed.jobs.front().changed, 300);
}

TEST(FaxQueueRecordTest, EndsOfATry) {
  QueuedJob gaveUp = Retrying("2-1", 3);
  gaveUp.reason = "after 3 tries; last: failed";
  // One kind of record serves both good ends: the word in it decides, so "queued" gives kQueued
  // where "sent" would give kSent. The moved record follows the give-up, as the files are moved
  // for a job that has ended.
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

// A try that hands the job to a server that is followed stays open until
// the follow's sent or given up; what the server said is kept, and an end
// written again after a stop is no second event.
TEST(FaxQueueRecordTest, AJobFollowedOnItsServerEndsOnceWithTheServersVerdict) {
  QueuedJob gaveUp = Job("2-1");
  gaveUp.reason = "the fax server gave up: job 8 failed";
  // For 1-1 the retry at 260 and the begin at 270 are ignored, because a followed job is not open
  // to another try. For 2-1 the give-up at 300 is the end, so neither the sent at 310 nor the
  // server state at 320 changes it.
  const QueueContents queue =
      Applied({AdmitRecord(Job("1-1")), FollowedRecord("1-1", 1, 200, "7"), ServerStateRecord("1-1", 250, "sleeping"),
               RetryRecord(Retrying("1-1", 1), 260), BeginRecord("1-1", 2, 270), AdmitRecord(Job("2-1")),
               FollowedRecord("2-1", 1, 200, "8"), GiveUpRecord(gaveUp, 300), SentRecord("2-1", 1, 310, "sent", 1, ""),
               ServerStateRecord("2-1", 320, "pending")});
  const QueuedJob& followed = queue.jobs[0];
  EXPECT_EQ(followed.state, QueueState::kFollowed);
  EXPECT_FALSE(followed.Finished());
  EXPECT_EQ(followed.serverJob, "7");
  EXPECT_EQ(followed.serverState, "sleeping");
  // Still the time of the handover, though the server's state came at 250. The bound in
  // FollowRecordTest is likewise counted from the handover and not from the last state.
  EXPECT_EQ(followed.changed, 200);
  EXPECT_EQ(followed.attempt, 1);
  const QueuedJob& ended = queue.jobs[1];
  EXPECT_EQ(ended.state, QueueState::kGivenUp);
  EXPECT_EQ(ended.reason, "the fax server gave up: job 8 failed");
  EXPECT_EQ(ended.serverState, "");
  // The first end stands: 3 pages from the record at 300, not the 1 page of the record at 310.
  EXPECT_EQ(Applied({AdmitRecord(Job("1-1")), FollowedRecord("1-1", 1, 200, "7"),
                     SentRecord("1-1", 1, 300, "sent", 3, "+1 555"), SentRecord("1-1", 1, 310, "sent", 1, "")})
                .jobs[0]
                .pages,
            3);
}

// One follow of one job: what the sender answered and when, then the state the job must be in and
// the record that must be written for it.
struct FollowCase {
  const char* name;
  const char* line;  // the follow's result line; nullptr: none
  std::int64_t now;
  QueueState state;
  const char* record;  // the record made, without its time and CR LF; "" for none
};

// Handed over at time 1000, with the server's state "pending"; follow-days 1.
TEST(FollowRecordTest, TheServersVerdictOrTheBoundEndsTheJob) {
  // The bound is one day, 86400 seconds, after the handover at 1000, so 87400 already lies past
  // it. A sent or failed verdict ends the job, and sent does so even past the bound. A pending
  // answer makes a record just when its state differs from the one recorded, and past the bound
  // the give-up reason quotes the last word known.
  const FollowCase cases[] = {
      {"sent", "sent pages=2 job=7", 2000, QueueState::kSent, "S 1-1 1 2000 sent 2 ' ."},
      {"still pending", "queued job=7 state=\"pending\"", 2000, QueueState::kFollowed, ""},
      {"a new state", "queued job=7 state=\"sleeping: Busy signal detected\"", 2000, QueueState::kFollowed,
       "F 1-1 2000 'sleeping:%20Busy%20signal%20detected ."},
      {"the server failed it", "busy reason=\"job 7 failed: Busy\" job=7", 2000, QueueState::kGivenUp,
       "G 1-1 1 2000 0 0 'the%20fax%20server%20gave%20up:%20job%207%20failed:%20Busy ."},
      {"a failure without reason", "no-carrier", 2000, QueueState::kGivenUp,
       "G 1-1 1 2000 0 0 'the%20fax%20server%20gave%20up:%20no-carrier ."},
      {"no line", nullptr, 2000, QueueState::kFollowed, ""},
      {"no line past the bound", nullptr, 1000 + 86400, QueueState::kGivenUp,
       "G 1-1 1 87400 0 0 'not%20ended%20on%20the%20fax%20server%20within%201%20day%20(last:%20no%20result%20line) ."},
      {"pending past the bound", "queued job=7", 1000 + 86400, QueueState::kGivenUp,
       "G 1-1 1 87400 0 0 'not%20ended%20on%20the%20fax%20server%20within%201%20day%20(last:%20pending) ."},
      {"a new state past the bound", "queued job=7 state=\"sending\"", 1000 + 86400, QueueState::kGivenUp,
       "G 1-1 1 87400 0 0 'not%20ended%20on%20the%20fax%20server%20within%201%20day%20(last:%20sending) ."},
      {"sent past the bound", "sent pages=1", 1000 + 86400, QueueState::kSent, "S 1-1 1 87400 sent 1 ' ."},
  };
  for (const FollowCase& c : cases) {
    QueuedJob job = Applied({AdmitRecord(Job("1-1")), FollowedRecord("1-1", 1, 1000, "7"),
                             ServerStateRecord("1-1", 1100, "pending")})
                        .jobs[0];
    const std::optional<SendResult> result = c.line ? ParseSendResult(c.line) : std::nullopt;
    // The call does two things, both checked below: it returns the record to write and moves the
    // job passed in to its new state.
    const std::string record = FollowRecord(job, result, c.now, 1);
    // Cuts off the CR LF. The size is unsigned, so without the guard an empty record would wrap
    // around in the subtraction.
    EXPECT_EQ(record.substr(0, record.size() < 2 ? 0 : record.size() - 2), c.record) << c.name;
    EXPECT_EQ(job.state, c.state) << c.name;
  }
}

// Where known is false no result is expected at all, and the other expectations are not looked at.
struct ResultCase {
  const char* line;
  bool known;
  SendWord word;
  const char* pages;
  const char* remote;
};

TEST(SendResultTest, WordAndFields) {
  // The word is read in either case and after leading blanks. A field that is absent, empty or has
  // an unclosed quote gives an empty string, and a stray word without an equals sign does no harm.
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

TEST(SendResultTest, OnlyAQueuedLineWithAJobIdAndFollowYesIsFollowed) {
  // The word and the yes are read in either case and the fields in either order. A job id with a
  // blank or a byte above 127 is not accepted, while hyphen, underscore and dot are.
  const std::pair<const char*, bool> cases[] = {
      {"queued job=17 follow=yes", true},
      {"QUEUED follow=Yes job=\"555-1212_7.TIF\"", true},
      {"queued job=17", false},
      {"queued follow=yes", false},
      {"sent job=17 follow=yes", false},
      {"queued job=\"1 7\" follow=yes", false},
      {"queued job=\"17\x81\" follow=yes", false},
      {"queued follow=no job=17", false},
  };
  for (const auto& [line, followed] : cases) EXPECT_EQ(ParseSendResult(line)->IsFollowable(), followed) << line;
}

TEST(StatusJsonTest, StringsAreEscapedAndCp437BytesAreTheirCharacters) {
  EXPECT_EQ(JsonString("plain"), "\"plain\"");
  EXPECT_EQ(JsonString("a \"b\" \\ c"), "\"a \\\"b\\\" \\\\ c\"");
  EXPECT_EQ(JsonString(std::string("\t\r\n\x1b\x7f", 5)), "\"\\u0009\\u000D\\u000A\\u001B\\u007F\"");
  // In code page 437 byte 81 is u with diaeresis, C4 a horizontal box line and E1 sharp s; each is
  // written as its Unicode escape, so the JSON stays plain ASCII.
  EXPECT_EQ(JsonString("M\x81ller \xc4\xe1"), "\"M\\u00FCller \\u2500\\u00DF\"");
}

}  // namespace
}  // namespace tv::batch
