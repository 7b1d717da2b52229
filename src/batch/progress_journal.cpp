#include "batch/progress_journal.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "common/dos_text_file.h"
#include "common/text_helpers.h"

namespace tv::batch {
namespace {

constexpr std::string_view kRecordEnd = ".";

std::vector<std::string_view> FieldsOf(std::string_view record) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < record.size()) {
    while (at < record.size() && record[at] == ' ') ++at;
    const std::size_t end = std::min(record.find(' ', at), record.size());
    if (end > at) fields.push_back(record.substr(at, end - at));
    at = end;
  }
  return fields;
}

std::optional<int> NumberOf(std::string_view text) {
  int value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || stop != text.data() + text.size()) return std::nullopt;
  return value;
}

// A torn or unknown record changes nothing.
void Apply(std::string_view record, Progress& progress) {
  const std::vector<std::string_view> f = FieldsOf(record);
  if (f.empty() || f.back() != kRecordEnd) return;
  if (f[0] == "C" && f.size() == 4) {
    const auto line = NumberOf(f[1]), level = NumberOf(f[2]);
    if (line && level) progress.errorLevels[*line] = *level;
  } else if (f[0] == "R" && f.size() == 3) {
    if (const auto line = NumberOf(f[1])) progress.reportedJobs.insert(*line);
  }
}

}  // namespace

Progress ProgressJournal::Load() const {
  Progress progress;
  common::TextReader reader;
  if (reader.Open(path_) != platform::kOk) return progress;
  while (!reader.AtEnd()) Apply(reader.ReadLine(), progress);
  reader.Close();
  return progress;
}

platform::DosError ProgressJournal::RecordCommand(int line, int errorLevel) {
  return Append("C " + std::to_string(line) + " " + std::to_string(errorLevel) + " .\r\n", true);
}

// Not committed on its own: losing it repeats a report line, never a command,
// and the next command's commit takes it to disk as well.
platform::DosError ProgressJournal::RecordReported(int firstLine) {
  return Append("R " + std::to_string(firstLine) + " .\r\n", false);
}

// Each record starts on a line of its own: a record torn by a crash is
// ended before the next one.
platform::DosError ProgressJournal::Append(const std::string& record, bool commit) {
  std::string text = record;
  if (!file_.IsOpen()) {
    platform::DosError error = file_.Open(path_, platform::kReadWriteDenyNone);
    if (error == platform::kFileNotFound) error = file_.CreateNew(path_);
    platform::TakeIoResult();
    if (error != platform::kOk) return error;
    std::int64_t size = 0;
    if ((error = file_.Size(size)) != platform::kOk || (error = file_.Seek(size)) != platform::kOk) return error;
    if (size > 0) text = "\r\n" + text;
  }
  platform::DosError error = file_.Write(text.data(), text.size());
  if (error == platform::kOk && commit) error = file_.Commit();
  platform::TakeIoResult();
  return error;
}

platform::DosError ProgressJournal::Close() {
  if (!file_.IsOpen()) return platform::kOk;
  const platform::DosError error = file_.Close();
  platform::TakeIoResult();
  return error;
}

}  // namespace tv::batch
