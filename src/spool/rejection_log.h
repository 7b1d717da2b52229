// The fax run's rejections "rared.rej" in the fax directory: every request
// a fax run refused, for `tarvelin-batch --status` to list. Written only by
// the fax run; one record per line (CR LF), each appended and committed on
// its own under the rejections' lock (byte 4 of rared.lck, beside the fax
// queue's and the reply outbox's), texts as in the fax queue
// (common/record_text.h), times in seconds since 1970 UTC:
//   V <id> <exported> <rejected> <reason> 'file 'number 'sender 'subject .
// <exported> is when the request's file was exported, <rejected> when the
// verdict was reached; <reason> is bad-format, barred, long-distance or
// not-listed. <id> names the request as its reply in the reply outbox does:
// a second record of an id changes nothing, so a request vetted again after
// a stop is listed once. A record cut short by a crash ends in no "." and
// is none; the next one starts on a line of its own.
//
// Prune() drops the rejections made before a time: the kept records are
// written whole to rared.rjn and committed, rared.rej is erased and
// rared.rjn renamed to it (a rared.rjn beside rared.rej is unfinished and
// erased; one without it is the file, renamed before the next record).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv::spool {

inline constexpr const char* kRejectionsName = "rared.rej";
inline constexpr const char* kNewRejectionsName = "rared.rjn";

enum class RejectionReason { kBadFormat, kBarred, kLongDistance, kNotListed };

struct RejectedRequest {
  std::string id;
  std::int64_t exported = 0, rejected = 0;
  RejectionReason reason = RejectionReason::kBadFormat;
  std::string file, number, sender, subject;
};

// The record of a rejection, ending in CR LF, and back; nothing for a line
// that is no whole record of one.
std::string RejectionRecord(const RejectedRequest& request);
std::optional<RejectedRequest> ParseRejection(std::string_view record);

class RejectionLog {
 public:
  // `faxDir` as Tarvelin joins names to it.
  explicit RejectionLog(const std::string& faxDir);

  // The rejections as recorded, in their order, each id once; read without
  // the lock (what --status shows, also while a fax run writes).
  std::vector<RejectedRequest> Read() const;
  // Under the lock, committed before it returns; nothing when the id was
  // there when this log first read the file (by Prune or the first Add).
  // A fax run vets each request once, so only an earlier run's record of it
  // can be there; the file is read once a run, not at every record.
  void Add(const RejectedRequest& request);
  // Under the lock: rewrites the file without the rejections made before
  // `since`, when there are any (without a file, takes no lock). The number
  // dropped.
  int Prune(std::int64_t since);

 private:
  std::string path_, newPath_, lockPath_;
  std::optional<std::vector<std::uint64_t>> known_;  // fingerprints of the ids read, sorted
};

}  // namespace tv::spool
