// Runs the jobs of one batch file (rared.run) line by line with DOS
// meaning: the error level is the last program's exit code, IF ERRORLEVEL
// tests it, DEL erases, and every other line starts a program (never
// through a shell, standard input from /dev/null, in the work directory).
// After every command its line and error level are committed to the
// progress journal; commands the journal already holds are not run again,
// their recorded error level stands in.
//
// Each job's programs find in TARVELIN_RESULT the file for their result
// line (send_result.h); it is emptied when a job starts afresh and read
// when it has run. FAX_STATION and FAX_HEADER, unless set already, carry
// lines 3 and 2 of Tarvelin.cfg (the board's phone number and name) to the
// senders for the station id and the header line of each page.
#pragma once
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "batch/batch_jobs.h"
#include "batch/command_mapping.h"
#include "batch/progress_journal.h"
#include "batch/run_report.h"
#include "config/fax_config.h"

namespace tv::batch {

inline constexpr const char* kStationVariable = "FAX_STATION";
inline constexpr const char* kHeaderVariable = "FAX_HEADER";

// What the runner does around each job it reports (the fax queue's side).
class JobKeeper {
 public:
  virtual ~JobKeeper() = default;
  // Before the job's lines run, also when it is resumed.
  virtual void Starting(const BatchJob& job) = 0;
  // The job has run: the text the report adds after its result.
  virtual std::string Finished(const BatchJob& job, const JobResult& result) = 0;
};

struct RunContext {
  const config::FaxConfig& cfg;
  std::string hostWorkDir;
  ProgramFinder programs;
  std::string resultFile;  // the DOS path of the result file; empty: none
  JobKeeper* keeper = nullptr;
};

class BatchExecution {
 public:
  BatchExecution(RunContext& context, RunReport& report, ProgressJournal& journal)
      : context_(context), report_(report), journal_(journal), done_(journal.Load()) {}

  void Run(const std::vector<BatchJob>& jobs);

 private:
  struct JobState {
    std::vector<std::string> notes;
    std::string failure;
    std::optional<int> sendLevel;
  };

  void RunJob(const BatchJob& job);
  void RunLine(const BatchLine& line, int sendLine, JobState& state);
  void RunCommand(const BatchLine& line, JobState& state);
  void RunProgram(const BatchLine& line, JobState& state);
  void Delete(const BatchLine& line, JobState& state);
  void Record(const BatchLine& line);
  JobResult ResultOf(const BatchJob& job, const JobState& state) const;
  bool HasRecordedCommand(const BatchJob& job) const;
  bool Replaying(const BatchLine& line) const { return line.number <= resumeAfter_; }

  RunContext& context_;
  RunReport& report_;
  ProgressJournal& journal_;
  Progress done_;
  int resumeAfter_ = done_.errorLevels.empty() ? 0 : done_.errorLevels.rbegin()->first;
  int errorLevel_ = 0;
};

// The arguments of a program line as the program gets them.
std::vector<std::string> MappedArguments(const BatchLine& line, const std::string& hostWorkDir);

// How starting a program line went: the program's error level, or why it
// did not start ("Bad command or file name: X", "cannot start P (error N)").
struct ProgramStart {
  std::optional<int> level;
  std::string failure;
};
// Starts the program of a line with its mapped arguments and `environment`
// in the work directory, what was reported flushed to `out` first.
ProgramStart StartProgramLine(RunContext& context, const BatchLine& line,
                              const std::vector<std::string>& environment, std::ostream& out);
// What the runner adds to every program's environment: TARVELIN_RESULT,
// FAX_STATION and FAX_HEADER.
std::vector<std::string> ProgramEnvironment(const RunContext& context);
// Erases the result file (a missing one is no error).
void EraseResultFile(const std::string& name);

// What `--dry-run` shows for the lines of a batch: the resolved program, the
// mapped arguments, the files DEL would erase; nothing is run or changed.
void ShowBatch(const std::vector<BatchLine>& lines, RunContext& context, std::ostream& out);

// The lines of a batch file; read errors stop the run.
std::vector<BatchLine> ReadBatchLines(const std::string& dosName);

}  // namespace tv::batch
