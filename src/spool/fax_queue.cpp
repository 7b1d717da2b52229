/*
 * Keeps the queue as a log of records and rebuilds the jobs from it by replaying them in file
 * order. The record builders write the fields in the order in which the apply code reads them by
 * index, so the two have to change together. QueueContents::Apply picks the code by the record's
 * letter. Update and Compact take the lock, settle a rewrite that was cut short and only then
 * read; Read takes no lock. Update puts the record it has appended through the same Apply, so its
 * result follows the same rules as a replay.
 */
#include "spool/fax_queue.h"

#include <algorithm>

#include "common/journal_records.h"
#include "common/record_file.h"
#include "common/record_text.h"

namespace tv::spool {
namespace {

using common::kRecordEnd;
using common::RecordLines;
using common::RecordNumber;

// Has to differ from the other offsets locked in rared.lck, such as the rejection log's 4, or the
// queue and that log would shut each other out.
constexpr std::uint32_t kQueueLockOffset = 1;

std::string Num(std::int64_t value) { return std::to_string(value); }

// One record split up: f[0] is its letter, f[1] the key or serial, the last field the end mark. A
// field that does not decode gives an empty optional. The apply functions test these before they
// first change a job, so a damaged record is dropped whole instead of applied in part.
struct Fields {
  std::vector<std::string_view> f;
  std::optional<std::int64_t> Number(std::size_t i) const { return RecordNumber<std::int64_t>(f[i]); }
  std::optional<std::string> Text(std::size_t i) const { return DecodeText(f[i]); }
};

// The job's next try or the end of the one running, when the record's try
// is that one.
bool IsTryRunning(const QueuedJob* job, std::optional<std::int64_t> attempt) {
  // A null job or an unreadable try number is no match, so callers can pass on what Find and
  // Number gave them.
  return job != nullptr && attempt && job->state == QueueState::kRunning && job->attempt == *attempt;
}

// Seven fields up to the subject, at least one line and the end mark make the minimum of 9. With
// 10 fields the job's lines are f[7] and f[8]. The first J of a key wins; the new job starts as
// running try 1 through the defaults of QueuedJob.
void ApplyAdmit(const Fields& r, QueueContents& queue) {
  if (r.f.size() < 9 || queue.Find(r.f[1]) != nullptr) return;
  QueuedJob job;
  job.key = std::string(r.f[1]);
  const auto added = r.Number(2);
  const auto file = r.Text(3), number = r.Text(4), sender = r.Text(5), subject = r.Text(6);
  if (!added || !file || !number || !sender || !subject) return;
  for (std::size_t i = 7; i + 1 < r.f.size(); ++i) {
    const auto line = r.Text(i);
    if (!line) return;
    job.lines.push_back(*line);
  }
  job.added = job.changed = *added;
  job.file = *file, job.number = *number, job.sender = *sender, job.subject = *subject;
  queue.jobs.push_back(std::move(job));
}

// The try the record ends: one running, or one whose job is followed on
// its fax server.
bool IsTryOpen(const QueuedJob* job, std::optional<std::int64_t> attempt) {
  return IsTryRunning(job, attempt) ||
         (job != nullptr && attempt && job->state == QueueState::kFollowed && job->attempt == *attempt);
}

// Only a job waiting for its next try can begin one, and only under the next number: after try 1
// failed, B with 2 is applied, a second copy of it finds the job running, and B with 3 would skip
// a try.
void ApplyBegin(const Fields& r, QueueContents& queue) {
  QueuedJob* job = r.f.size() == 5 ? queue.Find(r.f[1]) : nullptr;
  const auto attempt = r.Number(2), at = r.Number(3);
  if (job == nullptr || !attempt || !at || job->state != QueueState::kRetrying || *attempt != job->attempt + 1)
    return;
  job->state = QueueState::kRunning;
  job->attempt = static_cast<int>(*attempt);
  job->changed = *at;
}

void ApplyRetry(const Fields& r, QueueContents& queue) {
  QueuedJob* job = r.f.size() == 10 ? queue.Find(r.f[1]) : nullptr;
  if (!IsTryRunning(job, r.Number(2))) return;
  const auto at = r.Number(3), tries = r.Number(4), dials = r.Number(5), next = r.Number(6);
  const auto reason = r.Text(8);
  if (!at || !tries || !dials || !next || !reason) return;
  job->state = QueueState::kRetrying;
  job->changed = *at;
  // Tries and dials are totals that replace the old ones, not amounts to add, so the last record
  // applied is enough to know them.
  job->tries = static_cast<int>(*tries);
  job->dials = static_cast<int>(*dials);
  job->nextTry = *next;
  job->lastWord = std::string(r.f[7]);
  job->reason = *reason;
}

void ApplySent(const Fields& r, QueueContents& queue) {
  QueuedJob* job = r.f.size() == 8 ? queue.Find(r.f[1]) : nullptr;
  if (!IsTryOpen(job, r.Number(2))) return;
  const auto at = r.Number(3), pages = r.Number(5);
  const auto remote = r.Text(6);
  if (!at || !pages || !remote) return;
  // Any word other than "queued" and "ran" counts as sent, while lastWord keeps the word itself.
  job->state = r.f[4] == "queued" ? QueueState::kQueued : r.f[4] == "ran" ? QueueState::kRan : QueueState::kSent;
  job->changed = *at;
  job->pages = static_cast<int>(*pages);
  job->remote = *remote;
  job->lastWord = std::string(r.f[4]);
}

// Leaves the attempt number alone, because the S or G that ends the job later has to name this
// same try. Until then neither T nor X applies: T wants a running try and X a waiting one.
void ApplyFollowed(const Fields& r, QueueContents& queue) {
  QueuedJob* job = r.f.size() == 6 ? queue.Find(r.f[1]) : nullptr;
  if (!IsTryRunning(job, r.Number(2))) return;
  const auto at = r.Number(3);
  const auto serverJob = r.Text(4);
  if (!at || !serverJob) return;
  job->state = QueueState::kFollowed;
  job->changed = *at;
  job->serverJob = *serverJob;
  job->lastWord = "queued";
}

// The record's time has to be a number but is not kept: `changed` tells when the state was last
// set, and the job stays kFollowed here.
void ApplyServerState(const Fields& r, QueueContents& queue) {
  QueuedJob* job = r.f.size() == 5 ? queue.Find(r.f[1]) : nullptr;
  const auto state = r.Text(3);
  if (job == nullptr || !r.Number(2) || !state || job->state != QueueState::kFollowed) return;
  job->serverState = *state;
}

// The record has no result word, so lastWord still holds what an earlier record set.
void ApplyGiveUp(const Fields& r, QueueContents& queue) {
  QueuedJob* job = r.f.size() == 8 ? queue.Find(r.f[1]) : nullptr;
  if (!IsTryOpen(job, r.Number(2))) return;
  const auto at = r.Number(3), tries = r.Number(4), dials = r.Number(5);
  const auto reason = r.Text(6);
  if (!at || !tries || !dials || !reason) return;
  job->state = QueueState::kGivenUp;
  job->changed = *at;
  job->tries = static_cast<int>(*tries);
  job->dials = static_cast<int>(*dials);
  job->reason = *reason;
}

// Only a job between two tries can be removed. A running or followed one still has an open try
// whose end would then find the job in the wrong state.
void ApplyRemove(const Fields& r, QueueContents& queue) {
  QueuedJob* job = r.f.size() == 4 ? queue.Find(r.f[1]) : nullptr;
  const auto at = r.Number(2);
  if (job == nullptr || !at || job->state != QueueState::kRetrying) return;
  job->state = QueueState::kRemoved;
  job->changed = *at;
}

QueueContents Parse(const std::string& text) {
  QueueContents queue;
  for (const std::string_view line : RecordLines(text)) queue.Apply(line);
  return queue;
}

// The records of the kept jobs, in their order, after one N record.
std::string KeptRecords(const std::string& text, const QueueContents& queue, const std::vector<std::string>& dropped) {
  // All N records shrink to one with the highest serial. It is written even when no job is kept,
  // so that numbers already taken are not given out again.
  std::string kept = SerialRecord(queue.lastSerial);
  for (const std::string_view line : RecordLines(text)) {
    const std::vector<std::string_view> f = common::RecordFields(line);
    // Lines without an end mark had no effect in the replay and are left behind here.
    if (f.size() < 2 || f[0] == "N" || f.back() != kRecordEnd) continue;
    // Lines are copied as they stand, not rebuilt from the jobs, so a kept job replays through the
    // same steps as before.
    if (std::find(dropped.begin(), dropped.end(), f[1]) == dropped.end()) kept += std::string(line) + "\r\n";
  }
  return kept;
}

}  // namespace

std::string EncodeText(std::string_view text) { return common::EncodeRecordText(text); }

std::optional<std::string> DecodeText(std::string_view field) { return common::DecodeRecordText(field); }

std::string SerialRecord(int serial) { return "N " + Num(serial) + " .\r\n"; }

std::string AdmitRecord(const QueuedJob& job) {
  std::string record = "J " + job.key + " " + Num(job.added);
  for (const std::string* text : {&job.file, &job.number, &job.sender, &job.subject}) record += " " + EncodeText(*text);
  for (const std::string& line : job.lines) record += " " + EncodeText(line);
  return record + " .\r\n";
}

std::string BeginRecord(const std::string& key, int attempt, std::int64_t now) {
  return "B " + key + " " + Num(attempt) + " " + Num(now) + " .\r\n";
}

// `after` is the job as it shall be once the record is applied, but its attempt must still be the
// running one, or ApplyRetry passes the record over. lastWord is written unencoded: a blank in it
// would add a field, and ApplyRetry wants exactly 10.
std::string RetryRecord(const QueuedJob& after, std::int64_t now) {
  return "T " + after.key + " " + Num(after.attempt) + " " + Num(now) + " " + Num(after.tries) + " " +
         Num(after.dials) + " " + Num(after.nextTry) + " " + after.lastWord + " " + EncodeText(after.reason) +
         " .\r\n";
}

// The word goes in unencoded and must be a single one; `remote` may hold anything, as it is
// encoded.
std::string SentRecord(const std::string& key, int attempt, std::int64_t now, std::string_view word, int pages,
                       std::string_view remote) {
  return "S " + key + " " + Num(attempt) + " " + Num(now) + " " + std::string(word) + " " + Num(pages) + " " +
         EncodeText(remote) + " .\r\n";
}

std::string FollowedRecord(const std::string& key, int attempt, std::int64_t now, std::string_view serverJob) {
  return "Q " + key + " " + Num(attempt) + " " + Num(now) + " " + EncodeText(serverJob) + " .\r\n";
}

std::string ServerStateRecord(const std::string& key, std::int64_t now, std::string_view state) {
  return "F " + key + " " + Num(now) + " " + EncodeText(state) + " .\r\n";
}

std::string GiveUpRecord(const QueuedJob& after, std::int64_t now) {
  return "G " + after.key + " " + Num(after.attempt) + " " + Num(now) + " " + Num(after.tries) + " " +
         Num(after.dials) + " " + EncodeText(after.reason) + " .\r\n";
}

std::string RemoveRecord(const std::string& key, std::int64_t now) { return "X " + key + " " + Num(now) + " .\r\n"; }

std::string MovedRecord(const std::string& key) { return "M " + key + " .\r\n"; }

// The const_cast only takes back the const added for the call; the object itself is not const
// here.
QueuedJob* QueueContents::Find(std::string_view key) {
  return const_cast<QueuedJob*>(static_cast<const QueueContents&>(*this).Find(key));
}

// The pointer goes stale when a J record is applied, since that can move the jobs in memory.
const QueuedJob* QueueContents::Find(std::string_view key) const {
  for (const QueuedJob& job : jobs)
    if (job.key == key) return &job;
  return nullptr;
}

// Takes a line without its CR LF. Unknown letters and lines without the end mark are passed over.
void QueueContents::Apply(std::string_view record) {
  Fields r{common::RecordFields(record)};
  if (r.f.size() < 2 || r.f.back() != kRecordEnd || r.f[0].size() != 1) return;
  switch (r.f[0][0]) {
    case 'N':
      // The serial only rises: after 12, a record with 9 changes nothing.
      if (const auto serial = r.Number(1); serial && r.f.size() == 3 && *serial > lastSerial)
        lastSerial = static_cast<int>(*serial);
      return;
    case 'J': return ApplyAdmit(r, *this);
    case 'B': return ApplyBegin(r, *this);
    case 'T': return ApplyRetry(r, *this);
    case 'S': return ApplySent(r, *this);
    case 'Q': return ApplyFollowed(r, *this);
    case 'F': return ApplyServerState(r, *this);
    case 'G': return ApplyGiveUp(r, *this);
    case 'X': return ApplyRemove(r, *this);
    case 'M':
      if (QueuedJob* job = r.f.size() == 3 ? Find(r.f[1]) : nullptr) job->filesMoved = true;
      return;
    default: return;
  }
}

// The names are joined on directly, so faxDir must end in its separator. The lock is on a file of
// its own because a rewrite erases and renames the queue file.
FaxQueue::FaxQueue(const std::string& faxDir)
    : path_(faxDir + kQueueName), newPath_(faxDir + kNewQueueName), lockPath_(faxDir + "rared.lck") {}

// Is given both names because, between the erase and the rename of a rewrite, the queue is there
// only under the new one.
QueueContents FaxQueue::Read() const { return Parse(common::ReadRewrittenRecordFile(path_, newPath_)); }

// Without the lock this could take another program's compaction in progress for one cut short.
void FaxQueue::Settle() const { common::SettleRewrite(path_, newPath_); }

// `keep` is asked about every job, unfinished ones too, and must agree to those: later records of
// a dropped job would find no job and be lost.
int FaxQueue::Compact(const std::function<bool(const QueuedJob&)>& keep) {
  const common::RecordFileLock lock(lockPath_, kQueueLockOffset);
  Settle();
  const std::string text = common::ReadRecordFile(path_);
  const QueueContents queue = Parse(text);
  std::vector<std::string> dropped;
  for (const QueuedJob& job : queue.jobs)
    if (!keep(job)) dropped.push_back(job.key);
  if (dropped.empty()) return 0;
  common::RewriteRecordFile(path_, newPath_, KeptRecords(text, queue, dropped));
  return static_cast<int>(dropped.size());
}

// `decide` sees the queue as it is under the lock, so no other Update can come between its
// decision and the record. It returns one record at most, with its CR LF. Changes it makes to the
// queue itself are returned but not written.
QueueContents FaxQueue::Update(const std::function<std::string(QueueContents&)>& decide) {
  const common::RecordFileLock lock(lockPath_, kQueueLockOffset);
  Settle();
  QueueContents queue = Read();
  const std::string record = decide(queue);
  if (record.empty()) return queue;
  common::AppendRecord(path_, record);
  // Takes off the CR LF, since Apply expects the line alone.
  queue.Apply(std::string_view(record).substr(0, record.size() - 2));
  return queue;
}

}  // namespace tv::spool
