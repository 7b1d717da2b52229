// What a run of tarvelin-batch reports: one line per job (exported file,
// fax number, result) and a closing count, on standard output and in the
// activity log under the run's dated heading (the log is opened only once
// there is something to say).
#pragma once
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "batch/batch_jobs.h"
#include "batch/send_result.h"

namespace tv::batch {

// The first two columns of a job's line, as the run report and the status
// listing show them: the exported file and the fax number, each padded to
// its column (and a blank after a text as wide).
inline constexpr std::size_t kFileColumn = 14;
std::string JobColumns(std::string_view file, std::string_view number);

enum class JobOutcome { kSent, kNotSent, kFailed, kRan };

struct JobResult {
  JobOutcome outcome = JobOutcome::kRan;
  std::string text;  // "sent", "not sent (exit 0)", "failed: ...", "ran (exit 3)"
  std::optional<SendResult> send;  // the result line the job's programs wrote
};

class RunReport {
 public:
  explicit RunReport(std::ostream& out) : out_(out) {}

  // A line of its own: a note about a batch line, a message of the run.
  void Line(std::string_view text);
  void Job(const JobLabel& label, const JobResult& result);
  // A job's line that is no try of it (a follow on a fax server): not counted.
  void JobNote(const JobLabel& label, std::string_view text);
  // "3 jobs: 2 sent, 1 not sent, 0 failed"; nothing when no job ran.
  void Closing();
  int Jobs() const { return sent_ + notSent_ + failed_ + ran_; }
  // Standard output only (the progress of the run, not its record).
  std::ostream& Out() { return out_; }

 private:
  void StartLog();

  std::ostream& out_;
  bool logStarted_ = false;
  int sent_ = 0, notSent_ = 0, failed_ = 0, ran_ = 0;
};

}  // namespace tv::batch
