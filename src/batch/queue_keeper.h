// The fax queue's side of running jobs. A job of rared.run is added to the
// queue when it starts (key "<serial>-<first line>"); a queued job's later
// try has been begun by the caller. When a try has run, its end goes to
// the queue: sent, handed to a fax server (followed there when its sender
// can), or another try after the wait of Tarvelin.ini, or given up once
// the tries (or the dials: busy, no answer) are used up; a job given
// up has its files moved to the bad-message directory, never over a file
// there. Every record is written once, also when a job is resumed after a
// crash: a job the queue has already ended only reports that end again.
#pragma once
#include <set>
#include <string>

#include "batch/batch_execution.h"
#include "spool/fax_queue.h"
#include "config/fax_config.h"
#include "config/runner_settings.h"

namespace tv::batch {

class JobReplies;

class QueueKeeper : public JobKeeper {
 public:
  QueueKeeper(spool::FaxQueue& queue, const config::FaxConfig& cfg, const std::string& hostWorkDir,
              const config::RunnerSettings& settings)
      : queue_(queue), cfg_(cfg), hostWorkDir_(hostWorkDir), settings_(settings) {}

  // The jobs of the rared.run of this fax-queue number run next.
  void ForBatch(int serial) { serial_ = serial, key_.clear(); }
  // The queued job of this key runs next.
  void ForQueuedJob(const std::string& key) { key_ = key; }
  // Told of each job before it enters the queue, for the reply to its caller.
  void TellReplies(const JobReplies* replies) { replies_ = replies; }

  void Starting(const BatchJob& job) override;
  std::string Finished(const BatchJob& job, const JobResult& result) override;

  // The keys of the jobs tried in this run.
  const std::set<std::string>& Tried() const { return tried_; }

  // Moves the files of a job given up or removed to the bad-message
  // directory and records it; the one-line account of where they went.
  std::string MoveFiles(const spool::QueuedJob& job);

 private:
  std::string KeyOf(const BatchJob& job) const;
  std::string Decide(spool::QueuedJob& job, const JobResult& result, std::int64_t now) const;

  spool::FaxQueue& queue_;
  const config::FaxConfig& cfg_;
  std::string hostWorkDir_;
  const config::RunnerSettings& settings_;
  int serial_ = 0;
  std::string key_;
  std::set<std::string> tried_;
  const JobReplies* replies_ = nullptr;
};

// What --status says of a job's state: "next try at ... (try 2 of 3; last:
// busy)" and the like.
std::string StateText(const spool::QueuedJob& job, const config::RunnerSettings& settings);

// The job of the queue as the lines Rared.bat gave it, numbered from 1.
BatchJob JobOf(const spool::QueuedJob& queued);

// "From:" and "Subj:" of an exported file's header, while the file is there.
void ReadExportHeader(const std::string& hostPath, std::string& sender, std::string& subject);

// "2026-12-31 23:05" in local time.
std::string TimeText(std::int64_t seconds);

}  // namespace tv::batch
