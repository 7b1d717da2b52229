// The runner's side of the caller replies: a job of the fax queue that has
// ended (sent, handed to a fax server, given up, removed by the operator)
// is told to its caller in the reply area of Tarvelin.ini; a job that a
// fax server has and is followed on is told once, when the server's
// verdict is in (sent or given up). The request's
// date and recipient are noted in the outbox before its job enters the
// queue (its exported file may be gone by the end); each run adds the
// reply of every ended job noted so, under the id "B" + the job's key, and
// posts the outbox. The verdict is in the queue before its reply is
// added, so a stop between the two only defers the reply to the next run.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "spool/fax_queue.h"
#include "batch/run_report.h"
#include "config/fax_config.h"
#include "config/runner_settings.h"
#include "replies/reply_poster.h"
#include "replies/reply_text.h"

namespace tv::batch {

class JobReplies {
 public:
  // Nothing, with `error`, when the reply area or the texts are refused;
  // without a reply area, replies that do nothing.
  static std::optional<JobReplies> ForRun(const config::RunnerSettings& settings, const config::FaxConfig& cfg,
                                          std::string& error);
  bool Enabled() const { return !place_.area.empty(); }
  // Before the job enters the queue: its exported file's date and recipient.
  void NoteRequest(const std::string& key, const std::string& hostPath) const;
  // Adds the replies of the ended jobs, then posts the outbox.
  void Settle(const spool::QueueContents& queue, RunReport& report) const;

 private:
  const config::FaxConfig* cfg_ = nullptr;
  replies::ReplyPlace place_;
  replies::ReplyTexts texts_;
};

// The outbox id of a job's reply.
std::string ReplyIdOf(const spool::QueuedJob& job);

// When the job's caller was told (seconds), 0 when not (yet).
std::int64_t ToldAt(const replies::OutboxContents& outbox, const spool::QueuedJob& job);

}  // namespace tv::batch
