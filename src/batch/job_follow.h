// Following a job its sender handed to a fax server (kFollowed in the
// queue) to its end there. Once a run, for each such job not tried in the
// run, the job's send line runs again, as Rared.bat gave it, with
// TARVELIN_FOLLOW=<the server's job id> beside TARVELIN_RESULT; the program
// sends nothing and writes what the server says of the job:
//   sent ...        done: the job is sent (pages=, remote= as for a try)
//   queued ...      the server still has it (state="..." is shown by --status)
//   any other word  the server gave it up or no longer has it: the job is
//                   given up with that reason. The server made its own
//                   tries; the runner adds none, since a new try would be
//                   a second fax the server may already be sending.
//   no line         it cannot tell now: the job stays queued.
// A job the server has not ended within follow-days of Tarvelin.ini after
// it was handed over is given up. Only the program's result line comes
// from the follow, never a command. A follow asked again after a stop
// sends nothing; its verdict is recorded once, by the job's state.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "batch/batch_execution.h"
#include "batch/queue_keeper.h"
#include "batch/run_report.h"
#include "batch/send_result.h"
#include "config/runner_settings.h"
#include "spool/fax_queue.h"

namespace tv::batch {

class JobFollower {
 public:
  JobFollower(spool::FaxQueue& queue, RunContext& context, RunReport& report, QueueKeeper& keeper,
              const config::RunnerSettings& settings)
      : queue_(queue), context_(context), report_(report), keeper_(keeper), settings_(settings) {}

  // Follows every followed job not tried in this run; how many it followed.
  int FollowAll();

 private:
  void Follow(const spool::QueuedJob& job);
  // Runs the job's send line as a follow; its result line, if any, and
  // `note` saying why there is none when it did not run.
  std::optional<SendResult> RunFollow(const spool::QueuedJob& job, std::string& note);

  spool::FaxQueue& queue_;
  RunContext& context_;
  RunReport& report_;
  QueueKeeper& keeper_;
  const config::RunnerSettings& settings_;
};

// The line a follow runs: the job's send line, when it starts a program.
std::optional<BatchLine> FollowLineOf(const spool::QueuedJob& job);

// The record a follow's result makes of the followed `job`, which becomes
// the job after it; "" when nothing changes.
std::string FollowRecord(spool::QueuedJob& job, const std::optional<SendResult>& result, std::int64_t now,
                         int followDays);

}  // namespace tv::batch
