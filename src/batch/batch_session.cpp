#include "batch/batch_session.h"

#include <string>

#include "batch/batch_execution.h"
#include "common/run_exit.h"
#include "common/text_helpers.h"
#include "config/config_file.h"
#include "faxrun/batch_file.h"
#include "faxrun/run_journal.h"
#include "faxrun/run_setup.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

namespace tv::batch {
namespace {

using platform::DosError;
using platform::kOk;

struct BatchPaths {
  std::string batch, running, progress, runnerLock;
  explicit BatchPaths(const std::string& faxDir)
      : batch(faxDir + faxrun::kBatchName),
        running(faxDir + faxrun::kRunningBatchName),
        progress(faxDir + kProgressName),
        runnerLock(faxDir + kRunnerLockName) {}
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
  if (error == platform::kLockViolation) return false;
  Check(error, name);
  return true;
}

void EraseIfPresent(const std::string& name) {
  const DosError error = platform::EraseFile(name);
  platform::TakeIoResult();
  if (error != kOk && error != platform::kFileNotFound) common::StopOnIoError(error, name);
}

// rared.run goes first: a journal without its batch is only ever erased,
// a batch without its journal would run again from the start.
void FinishRunningBatch(const BatchPaths& paths, const std::string& faxDir) {
  EraseIfPresent(paths.running);
  Check(platform::CommitFileSystemOf(faxDir), faxDir);
  EraseIfPresent(paths.progress);
}

void RunBatchFile(const BatchPaths& paths, const std::string& faxDir, RunContext& context, RunReport& report) {
  ProgressJournal journal(paths.progress);
  BatchExecution execution(context, report, journal);
  execution.Run(GroupIntoJobs(ReadBatchLines(paths.running)));
  Check(journal.Close(), paths.progress);
  FinishRunningBatch(paths, faxDir);
}

// The append check is asked under the batch lock, so that no append can
// start between the check and the rename.
faxrun::TakeOver TakeOver(const BatchPaths& paths, const std::string& faxDir, const config::FaxConfig& cfg,
                          RunReport& report) {
  if (common::PathExists(paths.progress)) {
    EraseIfPresent(paths.progress);  // left by a runner stopped after removing its rared.run
    Check(platform::CommitFileSystemOf(faxDir), faxDir);
  }
  faxrun::TakeOver outcome = faxrun::TakeOver::kNoBatch;
  Check(faxrun::TakeOverBatch(faxDir, [&] { return !faxrun::BatchAppendInterrupted(cfg); }, outcome), paths.batch);
  if (outcome == faxrun::TakeOver::kDeclined)
    report.Out() << "tarvelin's last run did not finish adding jobs to Rared.bat; run tarvelin first\n";
  return outcome;
}

void DryRun(const BatchPaths& paths, RunContext& context, std::ostream& out) {
  out << "Working directory: " << context.hostWorkDir << '\n';
  bool any = false;
  for (const std::string* name : {&paths.running, &paths.batch}) {
    if (!common::PathExists(*name)) continue;
    out << platform::HostPath(*name) << ":\n";
    ShowBatch(ReadBatchLines(*name), context, out);
    any = true;
  }
  if (!any) out << "No jobs waiting in Rared.bat\n";
}

}  // namespace

int RunSession(const SessionOptions& options, std::ostream& out) {
  if (!common::PathExists(config::kConfigFileName)) {
    out << "tarvelin-batch: Tarvelin.cfg not found in this directory\n";
    return kExitNoConfig;
  }
  config::FaxConfig cfg;
  config::LoadConfigForRun(cfg);
  for (const std::string* dir : {&cfg.FaxDir, &cfg.WorkDir})
    if (!platform::IsDirectory(*dir)) common::StopOnIoError(platform::kPathNotFound, *dir);
  cfg.BadMsgDir.clear();  // not used here
  faxrun::CompleteDirectories(cfg);  // names joined as Tarvelin joins them
  const std::string faxDir = cfg.FaxDir;
  const BatchPaths paths(faxDir);
  RunContext context{cfg, HostDirectory(cfg.WorkDir), {}};
  if (options.dryRun) {
    DryRun(paths, context, out);
    return kExitOk;
  }
  platform::DosFile runnerLock;
  if (!TakeRunnerLock(paths.runnerLock, runnerLock)) {
    out << "tarvelin-batch: another tarvelin-batch is running the batch in " << faxDir << '\n';
    return kExitRunnerBusy;
  }
  RunReport report(out);
  bool ran = false;
  if (platform::NameIsTaken(paths.running)) {
    RunBatchFile(paths, faxDir, context, report);
    ran = true;
  }
  const faxrun::TakeOver outcome = TakeOver(paths, faxDir, cfg, report);
  if (outcome == faxrun::TakeOver::kTaken) {
    RunBatchFile(paths, faxDir, context, report);
    ran = true;
  }
  if (!ran && outcome == faxrun::TakeOver::kNoBatch) out << "No jobs waiting in Rared.bat\n";
  report.Closing();
  return kExitOk;
}

}  // namespace tv::batch
