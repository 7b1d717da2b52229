// What `tarvelin-batch --status` lists, oldest first: the jobs of the fax
// queue (finished ones for keep-days) and the requests the fax run rejected
// (for keep-days, from spool/rejection_log.h), merged by the time each was
// added (a rejection's: when its file was exported), then the jobs of
// rared.run not yet started and those of Rared.bat, as waiting. As text,
// two lines an entry:
//   17.txt        555-1212              next try at 2026-12-31 23:05 (try 2 of 3; last: busy)
//                 from Joe Caller: 555-1212 / Hello
//   18.txt        555-9999              rejected by the fax run (barred number)
//                 from Joe Caller: Six
// or with --json one object a line:
//   {"file":"17.txt","number":"555-1212","sender":"Joe Caller","subject":"...",
//    "state":"retrying","tries":1,"dials":0,"reason":"...","added":"...",
//    "changed":"...","next_try":"...","told":"..."}
// An entry whose caller has been told says so after its state: "; caller
// told at 2026-12-31 23:10" ("told" in JSON). A job on a fax server that is
// followed there is "queued" with the server's "job" id and "server_state".
// state: waiting, running, retrying, sent, queued, given-up, removed, and
// rejected, whose reason is bad format, barred number, sender not allowed
// long distance or number not in the allowed list, and whose changed time
// is when it was rejected.
// Times are local, "YYYY-MM-DDTHH:MM"; "" where there is none. Caller
// texts are CP437 bytes: control bytes are written \u00XX, bytes from 128
// on as \uXXXX of their CP437 character, so the output is plain ASCII.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "spool/fax_queue.h"
#include "spool/rejection_log.h"
#include "config/fax_config.h"
#include "config/runner_settings.h"

namespace tv::batch {

struct StatusEntry {
  spool::QueuedJob job;
  bool waiting = false;   // in Rared.bat or rared.run, not started
  bool rejected = false;  // by the fax run: job.key is the request's id, job.reason why
  std::int64_t told = 0;  // when the reply to the caller was posted; 0: not (yet)
};

// The entries to list: the queue's and the rejections (without finished
// ones and rejections older than keep-days), then the waiting jobs of
// `batchFiles` (DOS paths, in order, each with the fax-queue number its
// jobs get, 0 for none yet).
std::vector<StatusEntry> StatusEntries(const spool::QueueContents& queue,
                                       const std::vector<spool::RejectedRequest>& rejections,
                                       const std::vector<std::pair<std::string, int>>& batchFiles,
                                       const config::FaxConfig& cfg, const std::string& hostWorkDir,
                                       const config::RunnerSettings& settings);

void PrintStatus(const std::vector<StatusEntry>& entries, const config::RunnerSettings& settings, std::ostream& out);
void PrintStatusJson(const std::vector<StatusEntry>& entries, std::ostream& out);

// Whether the job is still listed at `now`: every job not finished, and
// the finished ones for keep-days.
bool IsListed(const spool::QueuedJob& job, const config::RunnerSettings& settings, std::int64_t now);

// A JSON string literal of CP437 text.
std::string JsonString(std::string_view cp437);

}  // namespace tv::batch
