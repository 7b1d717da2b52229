/*
 * Runs the jobs of a batch in order and reports their results, so that a stopped run can be taken
 * up again. RunJob passes its lines to RunLine, which hands commands to RunCommand; there a
 * journal record stands in for a command, or one is written once it has run. errorLevel_ is
 * carried from line to line and from job to job, so lines must be taken in file order, even those
 * of jobs already reported. ResultOf then turns the collected JobState and the result file into an
 * outcome. ShowBatch lists the same lines without running them.
 */
#include "batch/batch_execution.h"

#include <cstdlib>
#include <iostream>

#include "common/dos_text_file.h"
#include "common/run_exit.h"
#include "batch/send_result.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/dos_process.h"

namespace tv::batch {
namespace {

std::string LinePrefix(const BatchLine& line) { return "line " + std::to_string(line.number) + ": "; }

std::string BadCommand(const BatchLine& line) { return "Bad command or file name: " + line.words.front(); }

void CheckJournal(platform::DosError error) {
  if (error != platform::kOk) common::StopOnIoError(error, kProgressName);
}

std::string ExitText(int level) { return "(exit " + std::to_string(level) + ")"; }

}  // namespace

std::vector<std::string> MappedArguments(const BatchLine& line, const std::string& hostWorkDir) {
  std::vector<std::string> arguments;
  // Starts at 1 because words[0] is the command name, which the program finder resolves
  // separately.
  for (std::size_t i = 1; i < line.words.size(); ++i) arguments.push_back(MapArgument(line.words[i], hostWorkDir));
  return arguments;
}

// An empty level means that no program ran, either because none was found or because the start
// failed. A program that ran and exited with a nonzero code is no failure here: its code comes
// back as the level.
ProgramStart StartProgramLine(RunContext& context, const BatchLine& line,
                              const std::vector<std::string>& environment, std::ostream& out) {
  const std::optional<std::string> program = context.programs.Find(line.words.front());
  if (!program) return {std::nullopt, BadCommand(line)};
  out.flush();
  int level = 0;
  const platform::DosError error =
      platform::RunProgram(*program, MappedArguments(line, context.hostWorkDir), context.hostWorkDir, level, environment);
  if (error != platform::kOk) return {std::nullopt, "cannot start " + *program + " (error " + std::to_string(error) + ")"};
  return {level, ""};
}

// The senders' station id and page header (faxsend-efax): the board's phone
// number and name unless the operator set them.
std::vector<std::string> ProgramEnvironment(const RunContext& context) {
  std::vector<std::string> environment;
  if (!context.resultFile.empty())
    environment.push_back(std::string(kResultVariable) + "=" +
                          platform::HostPath(platform::FullPathOf(context.resultFile)));
  // A variable that is set but empty counts as set, so an operator can blank it without the
  // configured value coming back.
  if (std::getenv(kStationVariable) == nullptr)
    environment.push_back(std::string(kStationVariable) + "=" + context.cfg.BoardPhone);
  if (std::getenv(kHeaderVariable) == nullptr)
    environment.push_back(std::string(kHeaderVariable) + "=" + context.cfg.BoardName);
  return environment;
}

void EraseResultFile(const std::string& name) {
  const platform::DosError error = platform::EraseFile(name);
  platform::TakeIoResult();
  // Only a missing file is excused. Any other error stops the run, because a leftover result line
  // would be read as the result of the next job.
  if (error != platform::kOk && error != platform::kFileNotFound) common::StopOnIoError(error, name);
}

void BatchExecution::Run(const std::vector<BatchJob>& jobs) {
  for (const BatchJob& job : jobs) RunJob(job);
}

void BatchExecution::RunJob(const BatchJob& job) {
  JobState state;
  const int sendLine = job.SendLine();
  const bool reports = job.IsJob() && done_.reportedJobs.count(job.FirstLine()) == 0;
  // When a resumed job already has a recorded command, the file stays: that command is not run
  // again, so its result line could not be written a second time.
  if (reports && !context_.resultFile.empty() && !HasRecordedCommand(job)) EraseResultFile(context_.resultFile);
  if (reports && context_.keeper != nullptr) context_.keeper->Starting(job);
  for (const BatchLine& line : job.lines) RunLine(line, sendLine, state);
  // The lines of an already reported job were still walked above, because their recorded levels
  // set errorLevel_ for the lines that follow.
  if (!reports) return;
  for (const std::string& note : state.notes) report_.Line(note);
  JobResult result = ResultOf(job, state);
  if (context_.keeper != nullptr) result.text += context_.keeper->Finished(job, result);
  report_.Job(LabelOf(job, context_.cfg), result);
  // Recorded after the report line, so a stop between the two leads to a repeated report and not
  // to a lost one.
  CheckJournal(journal_.RecordReported(job.FirstLine()));
  // Erased only once the job is recorded as reported. Erased earlier, a stop in between would
  // leave the resumed run to judge the job without its result line.
  if (!context_.resultFile.empty()) EraseResultFile(context_.resultFile);
}

bool BatchExecution::HasRecordedCommand(const BatchJob& job) const {
  for (const BatchLine& line : job.lines)
    if (done_.errorLevels.count(line.number) > 0) return true;
  return false;
}

void BatchExecution::RunLine(const BatchLine& line, int sendLine, JobState& state) {
  switch (line.kind) {
    case LineKind::kRefused:
      state.notes.push_back(LinePrefix(line) + "not run (" + line.refusal + "): " + line.text);
      // The first failure of a job is the one its result names; later ones appear only in the
      // notes.
      if (state.failure.empty()) state.failure = "line " + std::to_string(line.number) + " not run (" + line.refusal + ")";
      return;
    case LineKind::kEcho:
      // Echo lines have no journal record of their own. Those up to the last recorded command are
      // taken as already shown.
      if (!Replaying(line)) report_.Out() << line.words.front() << '\n';
      return;
    case LineKind::kDelete:
    case LineKind::kExternal:
      // A command whose condition does not hold leaves no journal record and keeps the error level
      // as it was.
      if (line.condition && !line.condition->Holds(errorLevel_)) return;
      RunCommand(line, state);
      // Taken right after the send line, since later programs of the job may change errorLevel_.
      if (line.number == sendLine) state.sendLevel = errorLevel_;
      return;
    default:
      return;
  }
}

void BatchExecution::RunCommand(const BatchLine& line, JobState& state) {
  if (const auto recorded = done_.errorLevels.find(line.number); recorded != done_.errorLevels.end()) {
    errorLevel_ = recorded->second;
    return;
  }
  if (Replaying(line)) return;  // it did not run before the stop: a jump the journal has no record of
  if (line.kind == LineKind::kDelete)
    Delete(line, state);
  else
    RunProgram(line, state);
  Record(line);
}

void BatchExecution::RunProgram(const BatchLine& line, JobState& state) {
  const ProgramStart started = StartProgramLine(context_, line, ProgramEnvironment(context_), report_.Out());
  if (!started.level) {
    state.notes.push_back(LinePrefix(line) + started.failure);
    if (state.failure.empty()) state.failure = started.failure;
    // errorLevel_ keeps the value of the program before, and RunCommand records that value for
    // this line.
    return;
  }
  errorLevel_ = *started.level;
}

// DOS DEL reports a missing file and goes on; so does this.
void BatchExecution::Delete(const BatchLine& line, JobState& state) {
  // Each word of a delete line is a target, unlike a program line, whose first word is the
  // command. Errors become notes only: they neither fail the job nor change the error level.
  for (const std::string& target : line.words) {
    const platform::DosError error = platform::EraseFile(MapFileName(target, context_.hostWorkDir));
    platform::TakeIoResult();
    if (error == platform::kFileNotFound || error == platform::kPathNotFound)
      state.notes.push_back(LinePrefix(line) + "File not found: " + target);
    else if (error != platform::kOk)
      state.notes.push_back(LinePrefix(line) + "cannot delete " + target + " (error " + std::to_string(error) + ")");
  }
}

void BatchExecution::Record(const BatchLine& line) { CheckJournal(journal_.RecordCommand(line.number, errorLevel_)); }

// The error level decides sent or not sent; the result line says what kind
// of result it was, and decides where no level counts as sent.
JobResult BatchExecution::ResultOf(const BatchJob& job, const JobState& state) const {
  JobResult result;
  if (!context_.resultFile.empty()) result.send = ReadSendResult(context_.resultFile);
  // A failure outranks the send level, which RunLine also fills in when the send program could not
  // be started.
  if (!state.failure.empty()) {
    result.outcome = JobOutcome::kFailed, result.text = "failed: " + state.failure;
    return result;
  }
  // Happens when each program line of the job carries a condition: SendLine then gives 0, which
  // matches no line number.
  if (!state.sendLevel) {
    result.outcome = JobOutcome::kNotSent, result.text = "not sent (the send line did not run)";
    return result;
  }
  const int level = *state.sendLevel;
  const std::optional<int> threshold = SentThreshold(job, context_.cfg);
  // With a threshold of 1, level 0 is not sent and level 1 or higher is sent, whatever the result
  // line says; the result line then only adds the wording.
  bool sent = threshold && level >= *threshold;
  if (!threshold && !result.send) {
    result.outcome = JobOutcome::kRan, result.text = "ran " + ExitText(level);
    return result;
  }
  if (!threshold) sent = result.send->IsSent();
  if (sent) {
    const bool queued = result.send && result.send->word == SendWord::kQueued;
    result.outcome = JobOutcome::kSent, result.text = queued ? "queued" : "sent";
    return result;
  }
  result.outcome = JobOutcome::kNotSent, result.text = "not sent " + ExitText(level);
  if (result.send) result.text += ": " + std::string(WordText(result.send->word));
  return result;
}

// Conditions are printed, not tested, since no error level exists without a run. A negated
// condition on level 1 shows as "if errorlevel < 1: ".
void ShowBatch(const std::vector<BatchLine>& lines, RunContext& context, std::ostream& out) {
  for (const BatchLine& line : lines) {
    const std::string condition =
        line.condition ? std::string("if errorlevel ") + (line.condition->negated ? "< " : ">= ") +
                             std::to_string(line.condition->level) + ": "
                       : "";
    switch (line.kind) {
      case LineKind::kRefused:
        out << LinePrefix(line) << "not run (" << line.refusal << "): " << line.text << '\n';
        break;
      case LineKind::kDelete:
        for (const std::string& target : line.words)
          out << LinePrefix(line) << condition << "delete " << MapFileName(target, context.hostWorkDir) << '\n';
        break;
      case LineKind::kExternal:
        if (const std::optional<std::string> program = context.programs.Find(line.words.front())) {
          out << LinePrefix(line) << condition << "run " << *program;
          for (const std::string& argument : MappedArguments(line, context.hostWorkDir)) out << ' ' << argument;
          out << '\n';
        } else {
          out << LinePrefix(line) << condition << BadCommand(line) << '\n';
        }
        break;
      default:
        break;
    }
  }
}

// Empty lines are kept and counted, so numbers start at 1 and match the file. The journal refers
// to commands by these numbers, so the batch file must stay unchanged between a stop and its
// resumption.
std::vector<BatchLine> ReadBatchLines(const std::string& dosName) {
  common::TextReader reader;
  if (const platform::DosError error = reader.Open(dosName); error != platform::kOk)
    common::StopOnIoError(error, dosName);
  std::vector<BatchLine> lines;
  while (!reader.AtEnd()) lines.push_back(ParseBatchLine(reader.ReadLine(), static_cast<int>(lines.size()) + 1));
  reader.Close();
  return lines;
}

}  // namespace tv::batch
