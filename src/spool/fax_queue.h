// The fax queue "rared.que" in the fax directory: every job the runner has
// started, its tries and how it ended. One record per line (CR LF), each
// appended, committed and applied on its own under the queue lock (byte 1
// of rared.lck; the runner holds byte 0 for its whole run). A record ends
// in a "." field, so one cut short by a crash is no record. Texts are
// written as "'" + the bytes with blank, "%", control bytes and bytes from
// 127 on as %XX (hex); numbers in decimal; times in seconds since 1970 UTC.
//   N <serial> .                     a batch number is taken (rared.prg keeps it)
//   J <key> <time> 'file 'number 'sender 'subject 'line... .
//                                    a job starts its first try
//   B <key> <try> <time> .           a later try starts
//   T <key> <try> <time> <tries> <dials> <next> <word> 'reason .
//                                    the try did not send; next try at <next>
//   S <key> <try> <time> <word> <pages> 'remote .   sent (word: sent, queued, ran)
//   Q <key> <try> <time> 'job .      handed to a fax server that is followed
//                                    there as `job` (the try stays open)
//   F <key> <time> 'state .          what the server said of it at a follow
//   G <key> <try> <time> <tries> <dials> 'reason .   given up
//   X <key> <time> .                 removed by the operator
//   M <key> .                        the files of a given-up or removed job
//                                    are in the bad-message directory
// A job's key is "<serial>-<first line>" of the rared.run it came from.
// S and G end a try that runs or one whose job is followed on its server.
//
// Compact() drops the records of finished jobs no longer listed: the kept
// records are written whole to rared.qnw and committed, rared.que is erased
// and rared.qnw renamed to it. A rared.qnw beside rared.que is unfinished
// and erased; one without it is the queue, renamed before the next record.
// Records that do not fit the job's state (a try that is not its next, an
// end of a try that is not running) change nothing: a record written again
// after a crash is no second event.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_file.h"

namespace tv::spool {

inline constexpr const char* kQueueName = "rared.que";
inline constexpr const char* kNewQueueName = "rared.qnw";

// kQueued: handed to a fax server for good; kFollowed: on a fax server
// whose job is followed to its end.
enum class QueueState { kRunning, kRetrying, kSent, kQueued, kFollowed, kRan, kGivenUp, kRemoved };

struct QueuedJob {
  std::string key;
  std::int64_t added = 0;
  std::string file, number, sender, subject;
  std::vector<std::string> lines;  // as Rared.bat gave them, without the ending empty line
  QueueState state = QueueState::kRunning;
  int attempt = 1;  // the try running now, or the last one
  int tries = 0, dials = 0;
  std::int64_t changed = 0;  // when the state was last set
  std::int64_t nextTry = 0;
  std::string lastWord;  // the result word of the last try
  std::string reason;
  int pages = 0;
  std::string remote;
  std::string serverJob, serverState;  // kFollowed: the job's id and last state on the server
  bool filesMoved = false;

  bool Finished() const {
    return state != QueueState::kRunning && state != QueueState::kRetrying && state != QueueState::kFollowed;
  }
};

// Record texts, each ending in CR LF.
std::string EncodeText(std::string_view text);
std::optional<std::string> DecodeText(std::string_view field);

std::string SerialRecord(int serial);
std::string AdmitRecord(const QueuedJob& job);
std::string BeginRecord(const std::string& key, int attempt, std::int64_t now);
std::string RetryRecord(const QueuedJob& after, std::int64_t now);  // the job's tries, dials, next, word, reason
std::string SentRecord(const std::string& key, int attempt, std::int64_t now, std::string_view word, int pages,
                       std::string_view remote);
std::string FollowedRecord(const std::string& key, int attempt, std::int64_t now, std::string_view serverJob);
std::string ServerStateRecord(const std::string& key, std::int64_t now, std::string_view state);
std::string GiveUpRecord(const QueuedJob& after, std::int64_t now);  // the job's tries, dials, reason
std::string RemoveRecord(const std::string& key, std::int64_t now);
std::string MovedRecord(const std::string& key);

struct QueueContents {
  std::vector<QueuedJob> jobs;  // in the order they were added
  int lastSerial = 0;
  QueuedJob* Find(std::string_view key);
  const QueuedJob* Find(std::string_view key) const;
  void Apply(std::string_view record);
};

class FaxQueue {
 public:
  // `faxDir` as Tarvelin joins names to it.
  explicit FaxQueue(const std::string& faxDir);

  // The queue as it is now, read without the lock (what --status shows).
  QueueContents Read() const;
  // Under the lock: reads the queue, asks `decide` for the record to add
  // ("" for none), appends and commits it. Returns the queue with it.
  QueueContents Update(const std::function<std::string(QueueContents&)>& decide);
  // Under the lock: rewrites the queue without the jobs `keep` refuses,
  // when there are any. The number of jobs dropped.
  int Compact(const std::function<bool(const QueuedJob&)>& keep);

 private:
  // Under the lock: a compaction cut short is finished or dropped.
  void Settle() const;

  std::string path_, newPath_, lockPath_;
};

}  // namespace tv::spool
