/*
 * Writes the lines of a run to the output stream and to the activity log. Job, JobNote and Closing
 * all end in Line, which opens the log before its first text. Only Job counts, so Closing belongs
 * after the last one.
 */
#include "batch/run_report.h"

#include "common/activity_log.h"

namespace tv::batch {
namespace {

constexpr std::size_t kNumberColumn = 22;

// A text that fills its column is never cut but gets one blank: at width 14 "17.txt" is followed
// by 8 blanks, a name of 14 characters by 1. The test also keeps the unsigned subtraction from
// wrapping.
std::string Padded(std::string_view text, std::size_t width) {
  return std::string(text) + std::string(text.size() >= width ? 1 : width - text.size(), ' ');
}

}  // namespace

std::string JobColumns(std::string_view file, std::string_view number) {
  return Padded(file, kFileColumn) + Padded(number, kNumberColumn);
}

void RunReport::StartLog() {
  if (logStarted_) return;
  common::StartActivityLog();
  common::TheLog().AppendLine("tarvelin-batch: running the fax jobs of Rared.bat");
  logStarted_ = true;
}

void RunReport::Line(std::string_view text) {
  StartLog();
  out_ << text << '\n';
  common::TheLog().AppendLine(text);
}

void RunReport::Job(const JobLabel& label, const JobResult& result) {
  switch (result.outcome) {
    case JobOutcome::kSent: ++sent_; break;
    case JobOutcome::kNotSent: ++notSent_; break;
    case JobOutcome::kFailed: ++failed_; break;
    case JobOutcome::kRan: ++ran_; break;
  }
  Line(JobColumns(label.file, label.number) + result.text);
}

void RunReport::JobNote(const JobLabel& label, std::string_view text) {
  Line(JobColumns(label.file, label.number) + std::string(text));
}

void RunReport::Closing() {
  if (Jobs() == 0) return;
  std::string text = std::to_string(Jobs()) + (Jobs() == 1 ? " job: " : " jobs: ") + std::to_string(sent_) +
                     " sent, " + std::to_string(notSent_) + " not sent, " + std::to_string(failed_) + " failed";
  // These jobs are in the total either way, so without this part the counts would not add up.
  if (ran_ > 0) text += ", " + std::to_string(ran_) + " ran without a sent level";
  Line(text);
}

}  // namespace tv::batch
