// The status listing's entries: the fax run's rejections merged with the
// queue's jobs by the time each was added, for keep-days.
#include "batch/queue_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_clock.h"

namespace tv::batch {
namespace {

constexpr std::int64_t kDay = 24 * 60 * 60;

// Added and changed are the same time here, so an old job is old by both measures.
spool::QueuedJob Retrying(const std::string& file, std::int64_t added) {
  spool::QueuedJob job;
  job.key = "1-" + file;
  job.file = file;
  job.added = job.changed = added;
  job.state = spool::QueueState::kRetrying;
  return job;
}

// The two times differ in use: the export time places the entry in the listing, and the rejection
// time becomes its changed time and decides how long it is kept.
spool::RejectedRequest Rejected(const std::string& file, std::int64_t exported, std::int64_t rejected) {
  return {"A" + file, exported, rejected, spool::RejectionReason::kLongDistance, file, "1-312-555-0000", "Joe", "Hi"};
}

std::vector<std::string> FilesOf(const std::vector<StatusEntry>& entries) {
  std::vector<std::string> files;
  for (const StatusEntry& entry : entries) files.push_back(entry.job.file + (entry.rejected ? " rejected" : ""));
  return files;
}

TEST(QueueStatusTest, RejectionsAreMergedByTheTimeTheyWereAddedForKeepDays) {
  const std::int64_t now = platform::SecondsNow();
  spool::QueueContents queue;
  queue.jobs = {Retrying("2.txt", now - 40 * kDay), Retrying("4.txt", now - 2 * kDay)};
  // 1.txt was rejected 29 days ago and stays, yet sorts first by its export 50 days ago; old.txt,
  // rejected 31 days ago, is dropped. 2.txt is 40 days old but still waits for a try, so it is
  // kept. 4.txt and 5.txt were added at the same time, and the queue's job comes first.
  const std::vector<spool::RejectedRequest> rejections = {
      Rejected("3.txt", now - 3 * kDay, now - 3 * kDay), Rejected("1.txt", now - 50 * kDay, now - 29 * kDay),
      Rejected("old.txt", now - 31 * kDay, now - 31 * kDay), Rejected("5.txt", now - 2 * kDay, now - kDay)};
  const config::RunnerSettings settings;
  const std::vector<StatusEntry> entries = StatusEntries(queue, rejections, {}, {}, "", settings);
  EXPECT_EQ(FilesOf(entries),
            (std::vector<std::string>{"1.txt rejected", "2.txt", "3.txt rejected", "4.txt", "5.txt rejected"}));
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].job.key, "A1.txt");
  EXPECT_EQ(entries[0].job.changed, now - 29 * kDay);
  EXPECT_EQ(entries[0].job.reason, "sender not allowed long distance");
}

}  // namespace
}  // namespace tv::batch
