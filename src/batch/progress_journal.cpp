#include "batch/progress_journal.h"

#include <string_view>
#include <vector>

#include "common/dos_text_file.h"
#include "common/journal_records.h"

namespace tv::batch {
namespace {

using common::kRecordEnd;

// A torn or unknown record changes nothing.
void Apply(std::string_view record, Progress& progress) {
  const std::vector<std::string_view> f = common::RecordFields(record);
  if (f.empty() || f.back() != kRecordEnd) return;
  if (f[0] == "C" && f.size() == 4) {
    const auto line = common::RecordNumber<int>(f[1]), level = common::RecordNumber<int>(f[2]);
    if (line && level) progress.errorLevels[*line] = *level;
  } else if (f[0] == "R" && f.size() == 3) {
    if (const auto line = common::RecordNumber<int>(f[1])) progress.reportedJobs.insert(*line);
  } else if (f[0] == "K" && f.size() == 3) {
    progress.key = std::string(f[1]);
  }
}

}  // namespace

Progress ProgressJournal::Load() const {
  Progress progress;
  common::TextReader reader;
  if (!reader.OpenIfPresent(path_, platform::Links::kRefuse)) return progress;
  while (!reader.AtEnd()) Apply(reader.ReadLine(), progress);
  reader.Close();
  return progress;
}

platform::DosError ProgressJournal::RecordCommand(int line, int errorLevel) {
  return Append("C " + std::to_string(line) + " " + std::to_string(errorLevel) + " .\r\n", true);
}

platform::DosError ProgressJournal::RecordKey(const std::string& key) { return Append("K " + key + " .\r\n", true); }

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
    platform::DosError error = file_.OpenOrCreate(path_, platform::kReadWriteDenyNone, platform::Links::kRefuse);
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
