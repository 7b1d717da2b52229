/*
 * Asks what became of the jobs a fax server took over, and writes the answer to the queue.
 * FollowAll picks the jobs, RunFollow starts the program and reads its result line, and Follow has
 * FollowRecord turn that result into a queue record inside an update. FollowRecord both changes
 * the job it is given and returns the matching record, so the two must be kept in step. The report
 * then goes by the job's state after the update.
 */
#include "batch/job_follow.h"

#include "common/text_helpers.h"
#include "platform/dos_clock.h"

namespace tv::batch {
namespace {

constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

std::string Days(int days) { return std::to_string(days) + (days == 1 ? " day" : " days"); }

std::string ServerText(const std::string& serverJob) { return "fax server job " + serverJob + ": "; }

// What the run reports of a follow that did not end the job.
std::string StillQueuedText(const spool::QueuedJob& job, const std::optional<SendResult>& result,
                            const std::string& note) {
  // A "queued" answer is reported with the server state held in the job; otherwise the note says
  // why there is no answer.
  if (result && result->word == SendWord::kQueued)
    return "still queued" + (job.serverState.empty() ? "" : " (" + job.serverState + ")");
  return (note.empty() ? "no result line" : note) + "; still queued";
}

}  // namespace

std::optional<BatchLine> FollowLineOf(const spool::QueuedJob& job) {
  const BatchJob batchJob = JobOf(job);
  // The send line must be one that starts a program; with no such line RunFollow starts nothing
  // and the job can end only by the day limit.
  for (const BatchLine& line : batchJob.lines)
    if (line.number == batchJob.SendLine() && line.kind == LineKind::kExternal) return line;
  return std::nullopt;
}

std::string FollowRecord(spool::QueuedJob& job, const std::optional<SendResult>& result, std::int64_t now,
                         int followDays) {
  if (result && result->word == SendWord::kSent) {
    const int pages = common::TextToInt(result->Field("pages"));
    job.state = spool::QueueState::kSent;
    return spool::SentRecord(job.key, job.attempt, now, "sent", pages > 0 ? pages : 0, result->Field("remote"));
  }
  // Sent has returned above, so each word left here except "queued" is final and ends the job.
  if (result && result->word != SendWord::kQueued) {
    const std::string reason = result->Field("reason");
    job.reason = "the fax server gave up: " + (reason.empty() ? std::string(WordText(result->word)) : reason);
    job.state = spool::QueueState::kGivenUp;
    return spool::GiveUpRecord(job, now);
  }
  const std::string state = result ? result->Field("state") : "";
  // Reached only for "queued" or no result, so a verdict that arrives late still counts. With
  // followDays 3 the limit is 3 * 86400 = 259200 seconds after job.changed, and reaching it
  // exactly is enough. The cast comes before the multiplication so that it is done in 64 bits.
  if (now - job.changed >= static_cast<std::int64_t>(followDays) * kSecondsPerDay) {
    const std::string last = !result ? "no result line" : !state.empty() ? state : job.serverState;
    job.reason = "not ended on the fax server within " + Days(followDays) + " (last: " +
                 (last.empty() ? "queued" : last) + ")";
    job.state = spool::QueueState::kGivenUp;
    return spool::GiveUpRecord(job, now);
  }
  // An empty or unchanged state writes no record, so repeated follows do not lengthen the queue
  // file.
  if (state.empty() || state == job.serverState) return "";
  job.serverState = state;
  return spool::ServerStateRecord(job.key, now, state);
}

int JobFollower::FollowAll() {
  int followed = 0;
  for (const spool::QueuedJob& job : queue_.Read().jobs) {
    if (job.state != spool::QueueState::kFollowed || keeper_.Tried().count(job.key) > 0) continue;
    Follow(job);
    ++followed;
  }
  return followed;
}

std::optional<SendResult> JobFollower::RunFollow(const spool::QueuedJob& job, std::string& note) {
  const std::optional<BatchLine> line = FollowLineOf(job);
  if (!line) {
    note = "no send line to follow it with";
    return std::nullopt;
  }
  std::vector<std::string> environment = ProgramEnvironment(context_);
  environment.push_back(std::string(kFollowVariable) + "=" + job.serverJob);
  // Erased before the start, so that a line left by an earlier program cannot be taken for this
  // job's answer.
  EraseResultFile(context_.resultFile);
  const ProgramStart started = StartProgramLine(context_, *line, environment, report_.Out());
  std::optional<SendResult> result;
  // A level means the program ran, whatever its value; the verdict comes from the result file, and
  // the level itself is not looked at.
  if (started.level)
    result = ReadSendResult(context_.resultFile);
  else
    note = started.failure;
  EraseResultFile(context_.resultFile);
  return result;
}

void JobFollower::Follow(const spool::QueuedJob& job) {
  std::string note;
  const std::optional<SendResult> result = RunFollow(job, note);
  spool::QueuedJob after = job;
  const spool::QueueContents queue = queue_.Update([&](spool::QueueContents& q) -> std::string {
    const spool::QueuedJob* found = q.Find(job.key);
    // The program ran before this update, so the job is looked up afresh. If it is gone, no longer
    // followed or on another attempt, the answer belongs to a past state and is dropped.
    if (found == nullptr || found->state != spool::QueueState::kFollowed || found->attempt != job.attempt) return "";
    after = *found;
    return FollowRecord(after, result, platform::SecondsNow(), settings_.followDays);
  });
  // The returned contents win over the local copy, so the report shows what the queue holds.
  if (const spool::QueuedJob* now = queue.Find(job.key)) after = *now;
  const JobLabel label{job.file, job.number};
  std::string text = ServerText(job.serverJob);
  switch (after.state) {
    case spool::QueueState::kSent:
      text += "sent" + (after.pages > 0 ? " (" + std::to_string(after.pages) + (after.pages == 1 ? " page)" : " pages)")
                                        : std::string());
      break;
    case spool::QueueState::kGivenUp:
      text += "given up (" + after.reason + ")" + keeper_.MoveFiles(after);
      break;
    case spool::QueueState::kFollowed:
      text += StillQueuedText(after, result, note);
      break;
    default:
      return;  // ended by another hand
  }
  report_.JobNote(label, text);
}

}  // namespace tv::batch
