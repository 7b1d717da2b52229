/*
 * Carries out one call of tarvelin-batch. RunSession checks the configuration, the settings, the
 * directories and the reply setup before it looks at the mode; listing, removal and hold then
 * return without the runner lock, and only a real run takes it. A run shares one FaxQueue, one
 * QueueKeeper and one RunReport among its steps, and each batch or queued try gets its own
 * progress journal. Removals, commits and journal keys are ordered so that a run stopped at some
 * point can be picked up by the next one.
 */
#include "batch/batch_session.h"

#include <string>

#include "batch/batch_execution.h"
#include "spool/fax_queue.h"
#include "batch/job_follow.h"
#include "batch/job_replies.h"
#include "batch/queue_keeper.h"
#include "batch/queue_status.h"
#include "batch/send_result.h"
#include "common/journal_records.h"
#include "common/run_exit.h"
#include "common/text_helpers.h"
#include "config/config_file.h"
#include "config/runner_settings.h"
#include "replies/reply_outbox.h"
#include "spool/batch_file.h"
#include "spool/rejection_log.h"
#include "spool/run_journal.h"
#include "spool/run_setup.h"
#include "platform/dos_file.h"
#include "platform/dos_clock.h"
#include "platform/dos_path.h"

namespace tv::batch {
namespace {

using platform::DosError;
using platform::kOk;

struct BatchPaths {
  // The names are appended to faxDir without a separator, so RunSession builds this after
  // CompleteDirectories has prepared the directory.
  std::string batch, running, progress, retryProgress, runnerLock, result, hold;
  explicit BatchPaths(const std::string& faxDir)
      : batch(faxDir + spool::kBatchName),
        running(faxDir + spool::kRunningBatchName),
        progress(faxDir + kProgressName),
        retryProgress(faxDir + kRetryProgressName),
        runnerLock(faxDir + kRunnerLockName),
        result(faxDir + kResultFileName),
        hold(faxDir + kHoldName) {}
};

void Check(DosError error, const std::string& name) {
  if (error != kOk) common::StopOnIoError(error, name);
}

// Held for the whole run: a second runner finds the lock taken. The lock
// file stays in the fax directory (removing it could let two runners lock
// two different files).
bool TakeRunnerLock(const std::string& name, platform::DosFile& file) {
  DosError error = file.OpenOrCreate(name, platform::kReadWriteDenyNone, platform::Links::kRefuse);
  platform::TakeIoResult();
  Check(error, name);
  error = file.Lock(0, 1);
  // Only a lock violation means another runner; every other error ends the run. The lock counts,
  // not the presence of the file, so a lock file left behind blocks nobody.
  if (error == platform::kLockViolation) return false;
  Check(error, name);
  return true;
}

void EraseIfPresent(const std::string& name) {
  const DosError error = platform::EraseFile(name);
  platform::TakeIoResult();
  // A missing file counts as erased, which lets a cleanup that was cut off halfway be repeated
  // from its start.
  if (error != kOk && error != platform::kFileNotFound) common::StopOnIoError(error, name);
}

// rared.run goes first: a journal without its batch is only ever erased,
// a batch without its journal would run again from the start.
void FinishRunningBatch(const BatchPaths& paths, const std::string& faxDir) {
  EraseIfPresent(paths.running);
  // The commit between the two removals makes their order hold on disk too. Without it a crash
  // could bring rared.run back with its journal already gone.
  Check(platform::CommitFileSystemOf(faxDir), faxDir);
  EraseIfPresent(paths.progress);
}

// The jobs of rared.run get their fax-queue keys from the batch's number,
// taken once and kept in rared.prg.
int BatchSerial(ProgressJournal& journal, spool::FaxQueue& queue, const std::string& progressName) {
  const std::string key = journal.Load().key;
  // A resumed batch finds its number here and keeps it, so its jobs get the same queue keys as
  // before the stop. A missing, unreadable or non-positive key means that no number has been taken
  // yet.
  if (const auto serial = common::RecordNumber<int>(key); serial && *serial > 0) return *serial;
  // With lastSerial 7 the batch takes 8, first in the queue and then in the journal. A stop
  // between the two leaves 8 used up, and the next runner takes 9, so no number serves two
  // batches.
  const int serial =
      queue.Update([](spool::QueueContents& q) { return spool::SerialRecord(q.lastSerial + 1); }).lastSerial;
  Check(journal.RecordKey(std::to_string(serial)), progressName);
  return serial;
}

void RunBatchFile(const BatchPaths& paths, const std::string& faxDir, RunContext& context, RunReport& report,
                  spool::FaxQueue& queue, QueueKeeper& keeper) {
  ProgressJournal journal(paths.progress);
  // The keeper must know the batch's number before the first job runs, since the jobs' queue keys
  // come from it.
  keeper.ForBatch(BatchSerial(journal, queue, paths.progress));
  BatchExecution execution(context, report, journal);
  execution.Run(GroupIntoJobs(ReadBatchLines(paths.running)));
  // The journal is closed before FinishRunningBatch erases it, and a failed close ends the run
  // with rared.run still in place.
  Check(journal.Close(), paths.progress);
  FinishRunningBatch(paths, faxDir);
}

// One try of a queued job, its progress in rared.rpg under the key
// "<job>/<try>"; a journal of another try is stale.
void RunQueuedTry(const BatchPaths& paths, const spool::QueuedJob& job, RunContext& context, RunReport& report,
                  QueueKeeper& keeper) {
  ProgressJournal journal(paths.retryProgress);
  const std::string key = job.key + "/" + std::to_string(job.attempt);
  // A matching key means this very try was cut off, and its recorded progress is kept. If the
  // journal says "K/2" and the job is now at try 3, the keys differ and the old file goes;
  // otherwise the new try would skip commands that only the earlier one had run.
  if (journal.Load().key != key) {
    EraseIfPresent(paths.retryProgress);
    Check(journal.RecordKey(key), paths.retryProgress);
  }
  keeper.ForQueuedJob(job.key);
  BatchExecution execution(context, report, journal);
  execution.Run({JobOf(job)});
  Check(journal.Close(), paths.retryProgress);
  EraseIfPresent(paths.retryProgress);
}

// A try cut off by a stop is finished first; then the jobs on a fax server
// are followed and every job whose next try has come is tried, once each
// in a run. The number of jobs followed.
int RunQueuedJobs(const BatchPaths& paths, RunContext& context, RunReport& report, spool::FaxQueue& queue,
                  QueueKeeper& keeper, const config::RunnerSettings& settings) {
  for (const spool::QueuedJob& job : queue.Read().jobs)
    if (job.state == spool::QueueState::kRunning) RunQueuedTry(paths, job, context, report, keeper);
  // Left by a try that had ended when its runner stopped: no job is halfway now.
  EraseIfPresent(paths.retryProgress);
  EraseIfPresent(paths.result);
  const int followed = JobFollower(queue, context, report, keeper, settings).FollowAll();
  for (const spool::QueuedJob& due : queue.Read().jobs) {
    // Tried() also covers jobs run earlier in this session. With a wait of 0, a job whose cut-off
    // try was just finished above can be due again at once, and this test leaves it for the next
    // run.
    if (due.state != spool::QueueState::kRetrying || due.nextTry > platform::SecondsNow() || keeper.Tried().count(due.key))
      continue;
    bool begun = false;
    const spool::QueueContents after = queue.Update([&](spool::QueueContents& q) -> std::string {
      const spool::QueuedJob* job = q.Find(due.key);
      // The list was read before this update, and --remove works without the runner lock, so the
      // job may have changed since. It is begun only if it still waits at the same attempt.
      if (job == nullptr || job->state != spool::QueueState::kRetrying || job->attempt != due.attempt) return "";
      begun = true;
      // The new attempt number is in the queue before any command runs. A job waiting at attempt 1
      // becomes a running try 2, and if this runner stops, the next one finds it as kRunning and
      // finishes it.
      return spool::BeginRecord(job->key, job->attempt + 1, platform::SecondsNow());
    });
    if (begun) RunQueuedTry(paths, *after.Find(due.key), context, report, keeper);
  }
  return followed;
}

// The files of jobs given up or removed by a runner or a --remove that
// stopped before moving them.
void FinishMoves(spool::FaxQueue& queue, QueueKeeper& keeper) {
  // An ended job and its moved files are recorded separately, so filesMoved tells which moves are
  // still owed.
  for (const spool::QueuedJob& job : queue.Read().jobs)
    if ((job.state == spool::QueueState::kGivenUp || job.state == spool::QueueState::kRemoved) && !job.filesMoved)
      keeper.MoveFiles(job);
}

// Jobs that are no longer listed leave the queue file, and their posted
// replies the outbox, while no rared.run waits whose jobs could be added
// again.
void ForgetUnlisted(const BatchPaths& paths, const std::string& faxDir, spool::FaxQueue& queue,
                    const config::RunnerSettings& settings) {
  if (platform::NameIsTaken(paths.running)) return;
  const std::int64_t now = platform::SecondsNow();
  queue.Compact([&](const spool::QueuedJob& job) {
    // A job with files still to move stays in the queue file even when its listing time is over:
    // FinishMoves finds its work through these records.
    const bool movesLeft = (job.state == spool::QueueState::kGivenUp || job.state == spool::QueueState::kRemoved) && !job.filesMoved;
    return movesLeft || IsListed(job, settings, now);
  });
  replies::ReplyOutbox(faxDir).DropPostedBefore(settings.ListedSince(now));
}

// The append check is asked under the batch lock, so that no append can
// start between the check and the rename.
spool::TakeOver TakeOver(const BatchPaths& paths, const std::string& faxDir, const config::FaxConfig& cfg,
                          RunReport& report) {
  // An existing rared.run has been run and removed by now, so a journal found here belongs to no
  // batch. It must be gone from disk before the next rared.run appears, or the new batch would
  // take up its number and its progress.
  if (common::PathExists(paths.progress)) {
    EraseIfPresent(paths.progress);  // left by a runner stopped after removing its rared.run
    Check(platform::CommitFileSystemOf(faxDir), faxDir);
  }
  spool::TakeOver outcome = spool::TakeOver::kNoBatch;
  Check(spool::TakeOverBatch(faxDir, [&] { return !spool::BatchAppendInterrupted(cfg); }, outcome), paths.batch);
  if (outcome == spool::TakeOver::kDeclined)
    report.Out() << "tarvelin's last run did not finish adding jobs to Rared.bat; run tarvelin first\n";
  return outcome;
}

bool IsHeld(const BatchPaths& paths) { return platform::NameIsTaken(paths.hold); }

void HeldMessage(const BatchPaths& paths, std::ostream& out) {
  out << "The fax queue is held (" << platform::HostPath(paths.hold)
      << " is there): nothing is sent until it is removed (tarvelin-batch --release)\n";
}

void DryRun(const BatchPaths& paths, RunContext& context, std::ostream& out) {
  if (IsHeld(paths)) HeldMessage(paths, out);
  out << "Working directory: " << context.hostWorkDir << '\n';
  bool any = false;
  for (const spool::QueuedJob& job : spool::FaxQueue(context.cfg.FaxDir).Read().jobs) {
    if (job.state == spool::QueueState::kFollowed) {
      out << "fax queue: " << job.file << ", followed as fax server job " << job.serverJob << " (" << kFollowVariable
          << "=" << job.serverJob << "):\n";
      if (const std::optional<BatchLine> line = FollowLineOf(job)) ShowBatch({*line}, context, out);
      any = true;
      continue;
    }
    // The attempt field holds the last try begun. A due job at attempt 1 is therefore shown as try
    // 2, while a running job at attempt 2 is shown as try 2 as well.
    const bool due = job.state == spool::QueueState::kRetrying && job.nextTry <= platform::SecondsNow();
    if (!due && job.state != spool::QueueState::kRunning) continue;
    out << "fax queue: " << job.file << ", try " << (due ? job.attempt + 1 : job.attempt) << ":\n";
    ShowBatch(JobOf(job).lines, context, out);
    any = true;
  }
  for (const std::string* name : {&paths.running, &paths.batch}) {
    if (!common::PathExists(*name)) continue;
    out << platform::HostPath(*name) << ":\n";
    ShowBatch(ReadBatchLines(*name), context, out);
    any = true;
  }
  if (!any) out << "No jobs waiting in Rared.bat\n";
}

bool SameName(std::string_view a, std::string_view b) { return common::UpperCase(a) == common::UpperCase(b); }

std::vector<std::pair<std::string, int>> BatchFilesToList(const BatchPaths& paths) {
  int serial = 0;
  // Jobs of rared.run are listed under the number in its journal, or 0 when there is none.
  // Rared.bat has 0 because a number is taken only after the take-over.
  if (const auto number = common::RecordNumber<int>(ProgressJournal(paths.progress).Load().key)) serial = *number;
  return {{paths.running, serial}, {paths.batch, 0}};
}

bool InABatch(const std::string& file, const BatchPaths& paths, const config::FaxConfig& cfg,
              const RunContext& context, const config::RunnerSettings& settings) {
  // Rejections are left out with an empty list: only jobs still waiting in one of the two batch
  // files matter here.
  for (const StatusEntry& entry :
       StatusEntries(spool::FaxQueue(cfg.FaxDir).Read(), {}, BatchFilesToList(paths), cfg, context.hostWorkDir, settings))
    if (entry.waiting && SameName(entry.job.file, file)) return true;
  return false;
}

int ShowStatus(const BatchPaths& paths, const config::FaxConfig& cfg, const RunContext& context,
               const config::RunnerSettings& settings, bool json, std::ostream& out) {
  std::vector<StatusEntry> entries =
      StatusEntries(spool::FaxQueue(cfg.FaxDir).Read(), spool::RejectionLog(cfg.FaxDir).Read(),
                    BatchFilesToList(paths), cfg, context.hostWorkDir, settings);
  const replies::OutboxContents outbox = replies::ReplyOutbox(cfg.FaxDir).Read();
  for (StatusEntry& entry : entries) {
    // Rejected requests are looked up in the outbox by their key, ended or queued jobs through
    // ToldAt; a waiting job has no told time to look up.
    if (entry.rejected) entry.told = outbox.PostedAt(entry.job.key);
    else if (!entry.waiting) entry.told = ToldAt(outbox, entry.job);
  }
  // JSON output returns before the hold message and the empty-list message, so a reader gets
  // nothing but the entries.
  if (json) {
    PrintStatusJson(entries, out);
    return kExitOk;
  }
  if (IsHeld(paths)) HeldMessage(paths, out);
  if (entries.empty()) out << "No fax jobs are known in " << cfg.FaxDir << '\n';
  PrintStatus(entries, settings, out);
  return kExitOk;
}

// Drops a job that waits for its next try; a job that runs now, has ended
// or has not started is refused with what it is.
int RemoveJob(const std::string& file, const BatchPaths& paths, const config::FaxConfig& cfg,
              const RunContext& context, const config::RunnerSettings& settings, const JobReplies& replies,
              std::ostream& out) {
  spool::FaxQueue queue(cfg.FaxDir);
  spool::QueuedJob removed;
  std::string refusal = file + " is not in the fax queue (see tarvelin-batch --status)";
  queue.Update([&](spool::QueueContents& q) -> std::string {
    // The search goes from the end of the list and stops at the first match, so when a file name
    // occurs twice the later entry alone decides. An earlier 17.txt is not touched, even if it
    // could be removed.
    for (auto job = q.jobs.rbegin(); job != q.jobs.rend(); ++job) {
      if (!SameName(job->file, file)) continue;
      if (job->state == spool::QueueState::kRetrying) {
        // The copy is taken inside the update because it is needed afterwards for the report and
        // the move. Its key stays empty when no job was removed, which is what the test below
        // relies on.
        removed = *job;
        return spool::RemoveRecord(job->key, platform::SecondsNow());
      }
      refusal = job->state == spool::QueueState::kRunning
                    ? file + " is being tried now by tarvelin-batch; it cannot be removed while it runs"
                    : file + " is not waiting: " + StateText(*job, settings);
      return "";
    }
    return "";
  });
  if (removed.key.empty()) {
    // This answer replaces the one from the queue: if an older 17.txt was sent and a new 17.txt
    // waits in Rared.bat, the user hears about the new one.
    if (InABatch(file, paths, cfg, context, settings))
      refusal = file + " has not been tried yet (it is in Rared.bat or rared.run); only a job waiting for its next "
                       "try can be removed";
    out << "tarvelin-batch: " << refusal << '\n';
    return kExitCannotRemove;
  }
  QueueKeeper keeper(queue, cfg, context.hostWorkDir, settings);
  RunReport report(out);
  // The removal is already recorded when the files are moved. If the program stops in between, the
  // next run's FinishMoves completes the move.
  report.Line(removed.file + " " + removed.number + ": removed from the fax queue" + keeper.MoveFiles(removed));
  replies.Settle(queue.Read(), report);
  return kExitOk;
}

int SetHold(const BatchPaths& paths, bool hold, std::ostream& out) {
  if (hold) {
    platform::DosFile file;
    const DosError error = file.CreateNew(paths.hold);
    platform::TakeIoResult();
    // An existing file is accepted, so holding twice succeeds and leaves the first file as it was.
    if (error != kOk && error != platform::kFileExists) common::StopOnIoError(error, paths.hold);
    file.Close();
    platform::TakeIoResult();
    out << "The fax queue is held: " << platform::HostPath(paths.hold)
        << " is there; tarvelin-batch sends nothing until it is removed (tarvelin-batch --release)\n";
  } else {
    EraseIfPresent(paths.hold);
    out << "The fax queue goes on: the next tarvelin-batch sends again\n";
  }
  return kExitOk;
}

}  // namespace

int RunSession(const SessionOptions& options, std::ostream& out) {
  if (!common::PathExists(config::kConfigFileName)) {
    out << "tarvelin-batch: Tarvelin.cfg not found in this directory\n";
    return kExitNoConfig;
  }
  std::string settingsError;
  const std::optional<config::RunnerSettings> settings = config::LoadRunnerSettings(settingsError);
  if (!settings) {
    out << "tarvelin-batch: " << settingsError << "; nothing was run\n";
    return kExitBadSettings;
  }
  config::FaxConfig cfg;
  config::LoadConfigForRun(cfg);
  // The directories are checked as configured, before CompleteDirectories changes the names for
  // joining.
  for (const std::string* dir : {&cfg.FaxDir, &cfg.WorkDir})
    if (!platform::IsDirectory(*dir)) common::StopOnIoError(platform::kPathNotFound, *dir);
  spool::CompleteDirectories(cfg);  // names joined as Tarvelin joins them
  const std::string faxDir = cfg.FaxDir;
  const BatchPaths paths(faxDir);
  // The reply setup is checked ahead of the mode switch, so a refused reply area stops --status
  // and --hold as well as a run.
  const std::optional<JobReplies> replies = JobReplies::ForRun(*settings, cfg, settingsError);
  if (!replies) {
    out << "tarvelin-batch: " << settingsError << "; nothing was run\n";
    return kExitBadSettings;
  }
  // The keeper stays null for the modes that return from the switch; a real run sets it below,
  // before anything is executed.
  RunContext context{cfg, HostDirectory(cfg.WorkDir), {}, paths.result, nullptr};
  switch (options.mode) {
    case SessionMode::kDryRun:
      DryRun(paths, context, out);
      return kExitOk;
    case SessionMode::kStatus:
      return ShowStatus(paths, cfg, context, *settings, options.json, out);
    case SessionMode::kRemove:
      return RemoveJob(options.file, paths, cfg, context, *settings, *replies, out);
    case SessionMode::kHold:
    case SessionMode::kRelease:
      return SetHold(paths, options.mode == SessionMode::kHold, out);
    case SessionMode::kRun:
      break;
  }
  if (IsHeld(paths)) {
    HeldMessage(paths, out);
    return kExitOk;
  }
  platform::DosFile runnerLock;
  if (!TakeRunnerLock(paths.runnerLock, runnerLock)) {
    out << "tarvelin-batch: another tarvelin-batch is running the batch in " << faxDir << '\n';
    return kExitRunnerBusy;
  }
  spool::FaxQueue queue(faxDir);
  QueueKeeper keeper(queue, cfg, context.hostWorkDir, *settings);
  context.keeper = &keeper;
  keeper.TellReplies(&*replies);
  RunReport report(out);
  // Owed moves come first, so that jobs whose files are now in place no longer have to be kept by
  // ForgetUnlisted.
  FinishMoves(queue, keeper);
  replies->Settle(queue.Read(), report);  // what a stopped run left untold, before compaction drops it
  ForgetUnlisted(paths, faxDir, queue, *settings);
  // An unfinished rared.run must be out of the way before TakeOver, which gives Rared.bat that
  // same name.
  if (platform::NameIsTaken(paths.running)) RunBatchFile(paths, faxDir, context, report, queue, keeper);
  const int followed = RunQueuedJobs(paths, context, report, queue, keeper, *settings);
  const spool::TakeOver outcome = TakeOver(paths, faxDir, cfg, report);
  if (outcome == spool::TakeOver::kTaken) RunBatchFile(paths, faxDir, context, report, queue, keeper);
  // Said only when the run had nothing at all to do. One followed job is enough to suppress it,
  // and a declined take-over has already printed its own message.
  if (keeper.Tried().empty() && followed == 0 && outcome == spool::TakeOver::kNoBatch)
    out << "No jobs waiting in Rared.bat\n";
  // The second settling covers what this run itself decided, which the first could not know.
  replies->Settle(queue.Read(), report);
  report.Closing();
  return kExitOk;
}

}  // namespace tv::batch
