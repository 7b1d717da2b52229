#include "batch/queue_status.h"

#include <cstdio>

#include "batch/batch_execution.h"
#include "batch/command_mapping.h"
#include "batch/queue_keeper.h"
#include "common/text_helpers.h"
#include "platform/dos_clock.h"
#include "ui/cp437.h"

namespace tv::batch {
namespace {

constexpr std::size_t kFileColumn = 14;
constexpr std::size_t kNumberColumn = 22;
constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

std::string Padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

std::string_view StateName(const StatusEntry& entry) {
  if (entry.waiting) return "waiting";
  switch (entry.job.state) {
    case spool::QueueState::kRunning: return "running";
    case spool::QueueState::kRetrying: return "retrying";
    case spool::QueueState::kSent: return "sent";
    case spool::QueueState::kRan: return "sent";
    case spool::QueueState::kQueued: return "queued";
    case spool::QueueState::kFollowed: return "queued";
    case spool::QueueState::kGivenUp: return "given-up";
    case spool::QueueState::kRemoved: return "removed";
  }
  return "";
}

std::string JsonTime(std::int64_t seconds) {
  if (seconds <= 0) return "\"\"";
  std::string text = TimeText(seconds);
  text[10] = 'T';
  return "\"" + text + "\"";
}

void AddWaitingJobs(const std::string& batchFile, int serial, const spool::QueueContents& queue,
                    const config::FaxConfig& cfg, const std::string& hostWorkDir, std::vector<StatusEntry>& entries) {
  for (const BatchJob& job : GroupIntoJobs(ReadBatchLines(batchFile))) {
    if (!job.IsJob()) continue;
    const std::string key = std::to_string(serial) + "-" + std::to_string(job.FirstLine());
    if (serial > 0 && queue.Find(key) != nullptr) continue;
    StatusEntry entry;
    entry.waiting = true;
    const JobLabel label = LabelOf(job, cfg);
    entry.job.file = label.file;
    entry.job.number = label.number;
    const std::vector<std::string> files = JobFiles(job, cfg);
    if (!files.empty())
      ReadExportHeader(MapFileName(files.front(), hostWorkDir), entry.job.sender, entry.job.subject);
    entries.push_back(std::move(entry));
  }
}

}  // namespace

bool IsListed(const spool::QueuedJob& job, const config::RunnerSettings& settings, std::int64_t now) {
  return !job.Finished() || job.changed >= now - static_cast<std::int64_t>(settings.keepDays) * kSecondsPerDay;
}

std::vector<StatusEntry> StatusEntries(const spool::QueueContents& queue,
                                       const std::vector<std::pair<std::string, int>>& batchFiles,
                                       const config::FaxConfig& cfg, const std::string& hostWorkDir,
                                       const config::RunnerSettings& settings) {
  std::vector<StatusEntry> entries;
  const std::int64_t now = platform::SecondsNow();
  for (const spool::QueuedJob& job : queue.jobs) {
    if (!IsListed(job, settings, now)) continue;
    StatusEntry entry;
    entry.job = job;
    if (job.state == spool::QueueState::kRetrying && job.nextTry <= now) entry.job.nextTry = now;
    entries.push_back(std::move(entry));
  }
  for (const auto& [file, serial] : batchFiles)
    if (common::PathExists(file)) AddWaitingJobs(file, serial, queue, cfg, hostWorkDir, entries);
  return entries;
}

void PrintStatus(const std::vector<StatusEntry>& entries, const config::RunnerSettings& settings, std::ostream& out) {
  for (const StatusEntry& entry : entries) {
    const spool::QueuedJob& job = entry.job;
    out << Padded(job.file, kFileColumn) << Padded(job.number, kNumberColumn)
        << (entry.waiting ? "waiting (in the batch, not tried yet)" : StateText(job, settings))
        << (entry.told > 0 ? "; caller told at " + TimeText(entry.told) : "") << '\n';
    if (job.sender.empty() && job.subject.empty()) continue;
    out << std::string(kFileColumn, ' ') << "from " << (job.sender.empty() ? "?" : common::OnOneLine(job.sender));
    if (!job.subject.empty()) out << ": " << common::OnOneLine(job.subject);
    out << '\n';
  }
}

void PrintStatusJson(const std::vector<StatusEntry>& entries, std::ostream& out) {
  for (const StatusEntry& entry : entries) {
    const spool::QueuedJob& job = entry.job;
    const bool retrying = !entry.waiting && job.state == spool::QueueState::kRetrying;
    out << "{\"file\":" << JsonString(job.file) << ",\"number\":" << JsonString(job.number)
        << ",\"sender\":" << JsonString(job.sender) << ",\"subject\":" << JsonString(job.subject)
        << ",\"state\":\"" << StateName(entry) << "\",\"tries\":" << job.tries << ",\"dials\":" << job.dials
        << ",\"last\":" << JsonString(job.lastWord) << ",\"reason\":" << JsonString(job.reason)
        << ",\"pages\":" << job.pages << ",\"remote\":" << JsonString(job.remote)
        << ",\"added\":" << JsonTime(job.added) << ",\"changed\":" << JsonTime(entry.waiting ? 0 : job.changed)
        << ",\"next_try\":" << JsonTime(retrying ? job.nextTry : 0) << ",\"told\":" << JsonTime(entry.told)
        << ",\"job\":" << JsonString(job.serverJob) << ",\"server_state\":" << JsonString(job.serverState) << "}\n";
  }
}

std::string JsonString(std::string_view cp437) {
  std::string out = "\"";
  for (const char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    char escape[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\u%04X", byte);
      out += escape;
    } else if (byte >= 0x80) {
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(ui::Cp437ToUnicode(byte)));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace tv::batch
