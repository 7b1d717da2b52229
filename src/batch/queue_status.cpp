/*
 * Builds the status list and writes it as text or as JSON, one object a line. Queue jobs, rejected
 * requests and waiting batch jobs all become a StatusEntry, the last two by filling in the job
 * inside it, so that both printers read the same fields. StatusEntries merges the sorted
 * rejections into the order of the queue and then adds the waiting jobs of each batch file. The
 * words for an entry's state go by its rejected and waiting flags first, since such entries leave
 * the job's state at its default.
 */
#include "batch/queue_status.h"

#include <algorithm>
#include <cstdio>

#include "batch/batch_execution.h"
#include "batch/command_mapping.h"
#include "batch/queue_keeper.h"
#include "batch/run_report.h"
#include "common/text_helpers.h"
#include "platform/dos_clock.h"
#include "ui/cp437.h"

namespace tv::batch {
namespace {

// Some states share a word: kRan reads as sent and kFollowed as queued. There is no default
// branch, so a state without a case here comes out as an empty name.
std::string_view StateName(const StatusEntry& entry) {
  if (entry.rejected) return "rejected";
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

// TimeText gives "2026-12-31 23:05", whose character 10 is the blank, so the result is
// "2026-12-31T23:05" in quotes. Zero or less means no time and gives an empty JSON string.
std::string JsonTime(std::int64_t seconds) {
  if (seconds <= 0) return "\"\"";
  std::string text = TimeText(seconds);
  text[10] = 'T';
  return "\"" + text + "\"";
}

std::string_view ReasonText(spool::RejectionReason reason) {
  switch (reason) {
    case spool::RejectionReason::kBadFormat: return "bad format";
    case spool::RejectionReason::kBarred: return "barred number";
    case spool::RejectionReason::kLongDistance: return "sender not allowed long distance";
    case spool::RejectionReason::kNotListed: return "number not in the allowed list";
  }
  return "";
}

std::string EntryStateText(const StatusEntry& entry, const config::RunnerSettings& settings) {
  if (entry.rejected) return "rejected by the fax run (" + entry.job.reason + ")";
  if (entry.waiting) return "waiting (in the batch, not tried yet)";
  return StateText(entry.job, settings);
}

// A retry already due is shown with the present time instead of one gone by: with nextTry 1000 and
// now 1600 the entry says 1600. Only the entry's copy changes, not the queue's job.
StatusEntry QueueEntry(const spool::QueuedJob& job, std::int64_t now) {
  StatusEntry entry;
  entry.job = job;
  if (job.state == spool::QueueState::kRetrying && job.nextTry <= now) entry.job.nextTry = now;
  return entry;
}

// The export time stands in for added, which the merge goes by, and the rejection time for
// changed.
StatusEntry RejectedEntry(const spool::RejectedRequest& request) {
  StatusEntry entry;
  entry.rejected = true;
  spool::QueuedJob& job = entry.job;
  job.key = request.id;
  job.file = request.file, job.number = request.number, job.sender = request.sender, job.subject = request.subject;
  job.added = request.exported;
  job.changed = request.rejected;
  job.reason = std::string(ReasonText(request.reason));
  return entry;
}

// The rejections still listed, by the time each was added.
std::vector<StatusEntry> ListedRejections(const std::vector<spool::RejectedRequest>& rejections,
                                          const config::RunnerSettings& settings, std::int64_t now) {
  std::vector<StatusEntry> listed;
  for (const spool::RejectedRequest& request : rejections)
    if (request.rejected >= settings.ListedSince(now)) listed.push_back(RejectedEntry(request));
  // StatusEntries walks this list once and needs it in order of added. Requests with the same time
  // keep the order they came in.
  std::stable_sort(listed.begin(), listed.end(),
                   [](const StatusEntry& a, const StatusEntry& b) { return a.job.added < b.job.added; });
  return listed;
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
    // Sender and subject come from the first file alone; a job without files keeps both empty.
    const std::vector<std::string> files = JobFiles(job, cfg);
    if (!files.empty())
      ReadExportHeader(MapFileName(files.front(), hostWorkDir), entry.job.sender, entry.job.subject);
    entries.push_back(std::move(entry));
  }
}

}  // namespace

// A job not finished is listed however old it is. A finished one goes by its last change, and one
// changed exactly at the limit still counts.
bool IsListed(const spool::QueuedJob& job, const config::RunnerSettings& settings, std::int64_t now) {
  return !job.Finished() || job.changed >= settings.ListedSince(now);
}

std::vector<StatusEntry> StatusEntries(const spool::QueueContents& queue,
                                       const std::vector<spool::RejectedRequest>& rejections,
                                       const std::vector<std::pair<std::string, int>>& batchFiles,
                                       const config::FaxConfig& cfg, const std::string& hostWorkDir,
                                       const config::RunnerSettings& settings) {
  std::vector<StatusEntry> entries;
  // The clock is read once, so that the age limits and the due retries are judged by the same
  // moment.
  const std::int64_t now = platform::SecondsNow();
  const std::vector<StatusEntry> rejected = ListedRejections(rejections, settings, now);
  auto next = rejected.begin();
  for (const spool::QueuedJob& job : queue.jobs) {
    if (!IsListed(job, settings, now)) continue;
    // Rejections at 100 and 300 and jobs at 200 and 300 come out as 100, 200, 300 (the job), 300
    // (the rejection): at equal times the job goes first. The iterator never goes back, so the
    // merge is in order only while the queue's jobs are oldest first too.
    for (; next != rejected.end() && next->job.added < job.added; ++next) entries.push_back(*next);
    entries.push_back(QueueEntry(job, now));
  }
  // The rejections no listed job came after; all of them when the queue has no job to list.
  entries.insert(entries.end(), next, rejected.end());
  for (const auto& [file, serial] : batchFiles)
    if (common::PathExists(file)) AddWaitingJobs(file, serial, queue, cfg, hostWorkDir, entries);
  return entries;
}

void PrintStatus(const std::vector<StatusEntry>& entries, const config::RunnerSettings& settings, std::ostream& out) {
  for (const StatusEntry& entry : entries) {
    const spool::QueuedJob& job = entry.job;
    out << JobColumns(common::OnOneLine(job.file), common::OnOneLine(job.number))
        << EntryStateText(entry, settings) << (entry.told > 0 ? "; caller told at " + TimeText(entry.told) : "") << '\n';
    // Without sender and subject the entry stays one line; a subject alone follows a "?" for the
    // sender.
    if (job.sender.empty() && job.subject.empty()) continue;
    out << std::string(kFileColumn, ' ') << "from " << (job.sender.empty() ? "?" : common::OnOneLine(job.sender));
    if (!job.subject.empty()) out << ": " << common::OnOneLine(job.subject);
    out << '\n';
  }
}

void PrintStatusJson(const std::vector<StatusEntry>& entries, std::ostream& out) {
  for (const StatusEntry& entry : entries) {
    const spool::QueuedJob& job = entry.job;
    // A waiting job has not been tried, so its next try and its change time are written as empty
    // strings.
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
    // Where char is signed, a byte from 128 on would be negative and pass for a control byte; the
    // unsigned value keeps the ranges apart.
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
