/*
 * Groups parsed batch lines into jobs and works out what each job sends, to which number and from
 * which files. The batch holds only finished commands, so the values are recovered by laying the
 * configured command templates over the job's words. This rests on one reading of a job: its last
 * unconditional program line is the send command, and with more than one such line the first is
 * the converter.
 */
#include "batch/batch_jobs.h"

#include "common/text_helpers.h"

namespace tv::batch {
namespace {

bool IsProgramLine(const BatchLine& line) { return line.kind == LineKind::kExternal && !line.condition; }

// The pointers lead into job.lines, so they hold only while the job lives and its lines are not
// changed.
std::vector<const BatchLine*> ProgramLines(const BatchJob& job) {
  std::vector<const BatchLine*> programs;
  for (const BatchLine& line : job.lines)
    if (IsProgramLine(line)) programs.push_back(&line);
  return programs;
}

// The word of `line` that the placeholder word of `templateText` (the word
// holding "^" + one of `letters`, or the first "^" when `letters` is empty)
// stands for, without the template's text around the placeholder.
std::string WordForPlaceholder(const std::string& templateText, const BatchLine& line, std::string_view letters) {
  // Words are paired by position. For the template word "x^F.g3" and the value "xA1.g3", caret is
  // 1 and after is 3, so two characters from position 1 remain: "A1". The surrounding text is only
  // counted, not compared.
  const std::vector<std::string> templateWords = SplitWords(templateText);
  for (std::size_t i = 0; i < templateWords.size() && i < line.words.size(); ++i) {
    const std::string& word = templateWords[i];
    const std::size_t caret = word.find('^');
    if (caret == std::string::npos || caret + 1 >= word.size()) continue;
    if (!letters.empty() && letters.find(word[caret + 1]) == std::string_view::npos) continue;
    const std::size_t after = word.size() - caret - 2;
    const std::string& value = line.words[i];
    // A value shorter than the text around the placeholder is returned whole; the unsigned
    // subtraction below would wrap.
    if (value.size() < caret + after) return value;
    return value.substr(caret, value.size() - caret - after);
  }
  return "";
}

std::string WithoutDirectory(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<int> LevelOf(const std::string& text) {
  const std::string trimmed = common::TrimBoth(text);
  // Only plain digits count as a level, so an empty text, a sign or a word gives none.
  if (trimmed.empty() || trimmed.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return common::TextToInt(trimmed);
}

}  // namespace

bool BatchJob::IsJob() const {
  for (const BatchLine& line : lines)
    if (line.kind == LineKind::kExternal || line.kind == LineKind::kRefused) return true;
  return false;
}

int BatchJob::SendLine() const {
  const std::vector<const BatchLine*> programs = ProgramLines(*this);
  // 0 stands for no send line, as line numbers start at 1.
  return programs.empty() ? 0 : programs.back()->number;
}

std::vector<BatchJob> GroupIntoJobs(const std::vector<BatchLine>& lines) {
  std::vector<BatchJob> jobs(1);
  for (const BatchLine& line : lines) {
    if (line.kind == LineKind::kEmpty) {
      // Several empty lines in a row open only one new job, and an unused last one is dropped
      // below, so no job is without lines.
      if (!jobs.back().lines.empty()) jobs.emplace_back();
      continue;
    }
    jobs.back().lines.push_back(line);
  }
  if (jobs.back().lines.empty()) jobs.pop_back();
  return jobs;
}

JobLabel LabelOf(const BatchJob& job, const config::FaxConfig& cfg) {
  const std::vector<const BatchLine*> programs = ProgramLines(job);
  if (programs.empty()) return {"?", "?"};
  const BatchLine& send = *programs.back();
  JobLabel label;
  label.number = WordForPlaceholder(cfg.SendCommand, send, "Pp");
  // The converter's file is preferred, as the send line may name its output instead.
  label.file = programs.size() > 1 ? WordForPlaceholder(cfg.ConvertCommand, *programs.front(), "")
                                   : WordForPlaceholder(cfg.SendCommand, send, "Ff");
  label.file = WithoutDirectory(label.file);
  if (label.file.empty()) label.file = "?";
  if (label.number.empty()) label.number = "?";
  return label;
}

std::vector<std::string> JobFiles(const BatchJob& job, const config::FaxConfig& cfg) {
  const std::vector<const BatchLine*> programs = ProgramLines(job);
  std::vector<std::string> files;
  if (programs.empty()) return files;
  if (programs.size() > 1) files.push_back(WordForPlaceholder(cfg.ConvertCommand, *programs.front(), ""));
  files.push_back(WordForPlaceholder(cfg.SendCommand, *programs.back(), "Ff"));
  std::erase(files, std::string());
  // Without this, a job whose converter and sender name the same file would list it twice.
  if (files.size() == 2 && files[0] == files[1]) files.pop_back();
  return files;
}

std::optional<int> SentThreshold(const BatchJob& job, const config::FaxConfig& cfg) {
  if (std::optional<int> configured = LevelOf(cfg.SentErrorLevel)) return configured;
  const int send = job.SendLine();
  for (const BatchLine& line : job.lines)
    if (line.number > send && line.condition && !line.condition->negated) return line.condition->level;
  return std::nullopt;
}

}  // namespace tv::batch
