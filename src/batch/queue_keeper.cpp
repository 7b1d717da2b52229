/*
 * Keeps the fax queue in step with the jobs the runner executes. Starting admits a new batch job
 * under its key, and Finished records how its try ended, with Decide choosing between sent,
 * followed, retry and given up. These changes are made as records returned from an update
 * callback, and the text for the report is taken from the job as the queue holds it afterwards.
 * MoveFiles clears the files of a given-up job out of the work directory. StateText and TimeText
 * put a queue entry into words.
 */
#include "batch/queue_keeper.h"

#include <cstdio>

#include "batch/command_mapping.h"
#include "batch/job_replies.h"
#include "common/dos_text_file.h"
#include "common/text_helpers.h"
#include "platform/dos_clock.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

namespace tv::batch {
namespace {

constexpr int kHeaderLines = 8;  // an exported file's header ends within them
constexpr int kMaxBadNameTries = 999;

// The label must stand at the start of the line in exactly this letter case. A missing label and
// an empty value both give "".
std::string HeaderValue(const std::string& line, std::string_view label) {
  if (line.compare(0, label.size(), label) != 0) return "";
  return common::TrimBoth(line.substr(label.size()));
}

}  // namespace

// A value the caller has already set is kept, and the first non-empty match wins. A file that
// cannot be opened leaves both strings as they were.
void ReadExportHeader(const std::string& hostPath, std::string& sender, std::string& subject) {
  common::TextReader reader;
  if (reader.Open(hostPath) != platform::kOk) return;
  for (int i = 0; i < kHeaderLines && !reader.AtEnd(); ++i) {
    const std::string line = reader.ReadLine();
    if (line.empty()) break;
    if (sender.empty()) sender = HeaderValue(line, "From:");
    if (subject.empty()) subject = HeaderValue(line, "Subj:");
  }
  reader.Close();
}

namespace {

std::string Plural(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "17.txt", "17-2.txt", "17-3.txt", ...
std::string NumberedName(const std::string& name, int k) {
  if (k == 1) return name;
  // The number goes before the last dot: "a.b.txt" with k = 2 becomes "a.b-2.txt", and a name
  // without a dot gets it at the end.
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  return stem + "-" + std::to_string(k) + extension;
}

// Moves the file into the directory under its name or the first free
// numbered one; a rename never replaces a file, a copy goes only to a free
// name. The name it got; empty when it could not be moved.
std::string MoveToDirectory(const std::string& from, const std::string& dir) {
  for (int k = 1; k <= kMaxBadNameTries; ++k) {
    const std::string name = NumberedName(BaseName(from), k);
    // Joined without a separator, so `dir` has to bring its own at the end.
    const std::string to = dir + name;
    const platform::DosError error = platform::RenameFile(from, to);
    platform::TakeIoResult();
    if (error == platform::kOk) return name;
    // A rename cannot cross file systems, so the file is copied instead. The original is deleted
    // only after the copy has succeeded, so a failed copy loses nothing.
    if (error == platform::kNotSameDevice && !platform::NameIsTaken(to)) {
      if (common::CopyFileTo(from, to) != 0) return "";
      common::DeleteFileIfPresent(from);
      return name;
    }
    if (!platform::NameIsTaken(to)) return "";  // not a name clash: it cannot be moved
  }
  return "";
}

std::string DirOrCurrent(const std::string& dir) { return dir.empty() ? std::string(".") : dir; }

}  // namespace

std::string TimeText(std::int64_t seconds) {
  const platform::LocalDateTime t = platform::LocalTimeAt(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
  return text;
}

std::string StateText(const spool::QueuedJob& job, const config::RunnerSettings& settings) {
  const std::string at = TimeText(job.changed);
  switch (job.state) {
    case spool::QueueState::kRunning:
      return "running";
    case spool::QueueState::kRetrying: {
      // The counters hold finished attempts, so the coming one is one higher: 1 try used of 5
      // reads "try 2 of 5". Dials are mentioned only once there has been one.
      std::string count = "try " + std::to_string(job.tries + 1) + " of " + std::to_string(settings.tries);
      if (job.dials > 0) count += ", dial " + std::to_string(job.dials + 1) + " of " + std::to_string(settings.dials);
      const std::string detail = " (" + count + "; last: " + job.lastWord + ")";
      // A due time already past is shown as waiting, since the job starts with a run and not by
      // the clock.
      if (job.nextTry <= platform::SecondsNow()) return "waiting" + detail;
      return "next try at " + TimeText(job.nextTry) + detail;
    }
    case spool::QueueState::kSent: {
      std::string text = "sent at " + at;
      std::string details;
      if (job.pages > 0) details = Plural(job.pages, "page", "pages");
      if (!job.remote.empty()) details += (details.empty() ? "" : ", ") + std::string("remote ") + job.remote;
      return details.empty() ? text : text + " (" + details + ")";
    }
    case spool::QueueState::kQueued:
      return "handed to the fax server at " + at;
    case spool::QueueState::kFollowed:
      return "queued on the fax server as job " + job.serverJob + " since " + at +
             (job.serverState.empty() ? "" : " (" + job.serverState + ")");
    case spool::QueueState::kRan:
      return "ran at " + at + " (no sent level)";
    case spool::QueueState::kGivenUp:
      return "given up at " + at + " (" + job.reason + ")";
    case spool::QueueState::kRemoved:
      return "removed at " + at;
  }
  return "";
}

std::string QueueKeeper::KeyOf(const BatchJob& job) const {
  return key_.empty() ? std::to_string(serial_) + "-" + std::to_string(job.FirstLine()) : key_;
}

void QueueKeeper::Starting(const BatchJob& job) {
  const std::string key = KeyOf(job);
  // Entered before the early return, so queued jobs count as tried too and JobFollower leaves them
  // alone for the rest of this run.
  tried_.insert(key);
  if (!key_.empty()) return;  // a queued job: its try is begun already
  const std::vector<std::string> files = JobFiles(job, cfg_);
  if (replies_ != nullptr && !files.empty()) replies_->NoteRequest(key, MapFileName(files.front(), hostWorkDir_));
  queue_.Update([&](spool::QueueContents& queue) -> std::string {
    // A batch resumed after a stop comes here again with the same key; the job is then in the
    // queue already and must not be admitted twice.
    if (queue.Find(key) != nullptr) return "";
    spool::QueuedJob added;
    added.key = key;
    added.added = platform::SecondsNow();
    const JobLabel label = LabelOf(job, cfg_);
    added.file = label.file;
    added.number = label.number;
    if (!files.empty()) ReadExportHeader(MapFileName(files.front(), hostWorkDir_), added.sender, added.subject);
    // The lines are stored as text, from which JobOf rebuilds the job in a later run.
    for (const BatchLine& line : job.lines) added.lines.push_back(line.text);
    return spool::AdmitRecord(added);
  });
}

// The record that ends the running try; `job` becomes the job after it.
std::string QueueKeeper::Decide(spool::QueuedJob& job, const JobResult& result, std::int64_t now) const {
  const std::optional<SendResult>& send = result.send;
  // Tested before the general sent case, which would otherwise close the job as "queued" and end
  // any following.
  if (result.outcome == JobOutcome::kSent && send && send->IsFollowable())
    return spool::FollowedRecord(job.key, job.attempt, now, send->Field("job"));
  if (result.outcome == JobOutcome::kSent || result.outcome == JobOutcome::kRan) {
    const bool queued = send && send->word == SendWord::kQueued;
    const std::string word = result.outcome == JobOutcome::kRan ? "ran" : queued ? "queued" : "sent";
    const int pages = send ? common::TextToInt(send->Field("pages")) : 0;
    return spool::SentRecord(job.key, job.attempt, now, word, pages > 0 ? pages : 0, send ? send->Field("remote") : "");
  }
  const bool dial = send && send->IsDial();
  // Each failure uses up one of two separate allowances: a dial when the result says so, a try in
  // all other cases, including a missing result line.
  job.tries += dial ? 0 : 1;
  job.dials += dial ? 1 : 0;
  // Without a result line: "failed" for a program missing or a line not run.
  job.lastWord = send                                    ? std::string(WordText(send->word))
                 : result.outcome == JobOutcome::kFailed ? "failed"
                                                         : "not-sent";
  job.reason = result.text;
  if (send && !send->Field("reason").empty()) job.reason += " (" + send->Field("reason") + ")";
  // The counters already include this failure, so with a limit of 3 tries the third one gives the
  // job up. Reaching either limit is enough, and the reason names the dials when theirs is
  // reached.
  if (job.tries >= settings_.tries || job.dials >= settings_.dials) {
    const std::string used = job.dials >= settings_.dials ? Plural(job.dials, "dial", "dials") + " busy or unanswered"
                                                          : Plural(job.tries, "try", "tries");
    job.reason = "after " + used + "; last: " + job.reason;
    return spool::GiveUpRecord(job, now);
  }
  // The wait grows with both counters together: 1 try and 2 dials ask for WaitBeforeTry(3). It is
  // in minutes, so a wait of 15 adds 900 seconds.
  job.nextTry = now + static_cast<std::int64_t>(settings_.WaitBeforeTry(job.tries + job.dials)) * 60;
  return spool::RetryRecord(job, now);
}

std::string QueueKeeper::Finished(const BatchJob& job, const JobResult& result) {
  const std::string key = KeyOf(job);
  spool::QueuedJob after;
  const spool::QueueContents queue = queue_.Update([&](spool::QueueContents& q) -> std::string {
    spool::QueuedJob* found = q.Find(key);
    if (found == nullptr) return "";
    // Decide works on this copy; the queue itself changes through the record it returns.
    after = *found;
    // A resumed batch can report a job whose end is already recorded. Nothing is written then, and
    // the text below follows the recorded state.
    if (found->state != spool::QueueState::kRunning) return "";  // ended before a crash
    return Decide(after, result, platform::SecondsNow());
  });
  if (const spool::QueuedJob* now = queue.Find(key)) after = *now;
  switch (after.state) {
    case spool::QueueState::kRetrying:
      return after.nextTry <= platform::SecondsNow() ? ", tried again at the next run"
                                                       : ", next try at " + TimeText(after.nextTry);
    case spool::QueueState::kGivenUp:
      // The reason is cut at its first semicolon, so "after 3 tries; last: ..." is reported as
      // "given up after 3 tries". The files are moved here, once the verdict is in the queue.
      return "; given up " + after.reason.substr(0, after.reason.find(';')) + MoveFiles(after);
    case spool::QueueState::kFollowed:
      return " as job " + after.serverJob + " on the fax server, followed at the next runs";
    default:
      return "";
  }
}

BatchJob JobOf(const spool::QueuedJob& queued) {
  BatchJob job;
  // Lines are numbered from 1 within the rebuilt job, not by their place in the batch they came
  // from.
  for (const std::string& text : queued.lines)
    job.lines.push_back(ParseBatchLine(text, static_cast<int>(job.lines.size()) + 1));
  return job;
}

std::string QueueKeeper::MoveFiles(const spool::QueuedJob& job) {
  std::string moved;
  // With work and bad-message directory the same, a move would only rename each file to a numbered
  // name, so the files stay put.
  const bool stay = platform::NameTheSameFile(DirOrCurrent(cfg_.WorkDir), DirOrCurrent(cfg_.BadMsgDir));
  if (!job.filesMoved && !stay) {
    for (const std::string& file : JobFiles(JobOf(job), cfg_)) {
      const std::string from = MapFileName(file, hostWorkDir_);
      // A file that is gone is skipped without a word. This also lets a move that was interrupted
      // be repeated, since files moved earlier are no longer found here.
      if (!platform::NameIsTaken(from)) continue;
      const std::string name = MoveToDirectory(from, cfg_.BadMsgDir);
      moved += name.empty() ? ", " + BaseName(from) + " could not be moved" : ", " + BaseName(from) +
                                                                              (name == BaseName(from) ? "" : " as " + name);
    }
    // The moves are committed before the record below says they are done, so a stop in between
    // leads to a repeat and not to a record of moves that were lost.
    platform::CommitFileSystemOf(DirOrCurrent(cfg_.BadMsgDir));
    platform::TakeIoResult();
  }
  // Written even when there was nothing to move, so a later call does not go through the files
  // again.
  if (!job.filesMoved)
    queue_.Update([&](spool::QueueContents&) { return spool::MovedRecord(job.key); });
  if (moved.empty()) return "";
  // Each entry was added with a leading ", ", and the first one is dropped here.
  return "; to " + cfg_.BadMsgDir + ": " + moved.substr(2);
}

}  // namespace tv::batch
