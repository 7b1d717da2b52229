// The requests one export wrote into the work list, as its deletion pass
// needs them again: the message's number, the fingerprint of its header
// lines, its work-list entry and k of its file k.txt. Beyond one block
// they go into a scratch file without a name in the work directory, written
// and read a block at a time, so that a run's memory does not grow with the
// area; nothing of them outlives the run.
//
// Scratch record, 20 bytes, little-endian:
//   0  8  fingerprint
//   8  4  message number (signed)
//  12  4  entry
//  16  4  k
#pragma once
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_file.h"

namespace tv::faxrun {

struct ExportedRequest {
  std::uint64_t fingerprint = 0;
  std::int32_t number = 0;
  std::uint32_t entry = 0;
  std::uint32_t k = 0;
};

// Written in the order of export; read in the order of message numbers,
// downward from the highest or upward, with a look ahead of a few requests
// in that order, keeping which requests have their deletions announced.
// While the numbers go up, as every scan of a sound area gives them, the
// requests stream through the scratch file; the first number below the one
// before (a damaged base) brings them all into memory, sorted when the
// reading starts. A pass downward may be followed by one upward over the
// requests it did not reach. A scratch file that cannot be written or read
// stops the run with the I/O error, on the work directory.
class ExportedRequests {
 public:
  // The most requests visible ahead of a request found.
  static constexpr std::size_t kLookAhead = 64;

  explicit ExportedRequests(std::string workDir) : workDir_(std::move(workDir)) {}

  void Add(const ExportedRequest& request);
  std::size_t Count() const { return count_; }
  // Whether a request of that number was added, as far as a damaged base's
  // order lets it be told: a number above the last one added is new.
  bool Holds(std::int32_t number);
  // Writes out what the scratch file still lacks.
  void Flush();

  // From the highest request down, or from the lowest up.
  void StartReading(bool downward);
  // The number of the first request of the pass, before any is found.
  std::int32_t FirstNumber();
  // After a pass downward, upward over the requests it did not reach;
  // false when it reached them all.
  bool ContinueUpward();
  // Whether a request has not been found yet.
  bool Waiting() const { return waiting_ > 0; }
  // The request of the message `number` when it is one not found yet.
  // Streaming, the requests passed over on the way to it in the pass's
  // order are gone from the area, and `passedOver` is told of each; a
  // damaged base's are told only by ForEachLeft.
  template <typename PassedOver>
  std::optional<ExportedRequest> Find(std::int32_t number, PassedOver passedOver);
  // The requests never found.
  template <typename Left>
  void ForEachLeft(Left left);
  // Whether the request found last is among those announced.
  bool FoundIsAnnounced() const;
  std::size_t AnnouncedCount() const { return announcedCount_; }
  // The request found last and the next ones in the pass's order that are
  // not announced yet, at most `most` (up to kLookAhead) in all, now
  // announced.
  std::vector<ExportedRequest> AnnounceFromFound(std::size_t most);

 private:
  // The request `ahead` places after the one found last in the pass's order
  // (below kLookAhead), which must be before the pass's end.
  const ExportedRequest& Ahead(std::size_t ahead);
  // Between a place in the pass's order and one in number order (the
  // scratch file's, and a damaged base's sorted requests).
  std::size_t InNumberOrder(std::size_t place) const { return downward_ ? count_ - 1 - place : place; }
  bool Before(std::int32_t a, std::int32_t b) const { return downward_ ? a > b : a < b; }
  void WriteBlock();
  void LoadWindowAt(std::size_t first);
  void HoldInMemory();
  bool Streams() const { return !inMemory_; }

  std::string workDir_;
  platform::DosFile scratch_;
  std::vector<ExportedRequest> block_;  // added, not yet written; then the window read
  std::size_t written_ = 0;             // requests in the scratch file
  std::size_t count_ = 0;
  std::optional<std::int32_t> last_;
  std::size_t windowStart_ = 0;  // the request block_[0] is while reading
  // A damaged base's requests, sorted once the reading starts, and which of
  // them were found.
  bool inMemory_ = false;
  std::vector<ExportedRequest> held_;
  std::vector<bool> found_;
  std::vector<bool> announced_;
  std::size_t waiting_ = 0;
  // Places in the pass's order:
  bool downward_ = false;
  std::size_t end_ = 0;           // the pass's requests are those before it
  std::size_t next_ = 0;          // streaming: the first request not found or passed over
  std::size_t position_ = 0;      // the request found last
  std::size_t announcedEnd_ = 0;  // streaming: the requests before it are announced
  std::size_t announcedCount_ = 0;
};

template <typename PassedOver>
std::optional<ExportedRequest> ExportedRequests::Find(std::int32_t number, PassedOver passedOver) {
  if (Streams()) {
    for (position_ = next_; next_ < end_ && Before(Ahead(0).number, number); position_ = ++next_, --waiting_)
      passedOver(Ahead(0));
    if (next_ >= end_ || Ahead(0).number != number) return std::nullopt;
    ++next_;
    --waiting_;
    return Ahead(0);
  }
  const auto at = std::lower_bound(held_.begin(), held_.end(), number,
                                   [](const ExportedRequest& r, std::int32_t n) { return r.number < n; });
  const auto i = static_cast<std::size_t>(at - held_.begin());
  if (at == held_.end() || at->number != number || found_[i]) return std::nullopt;
  found_[i] = true;
  --waiting_;
  position_ = InNumberOrder(i);
  return *at;
}

template <typename Left>
void ExportedRequests::ForEachLeft(Left left) {
  if (Streams()) {
    for (position_ = next_; next_ < end_; position_ = ++next_) left(Ahead(0));
  } else {
    for (std::size_t i = 0; i < held_.size(); ++i)
      if (!found_[i]) left(held_[i]);
  }
  waiting_ = 0;
}

}  // namespace tv::faxrun
