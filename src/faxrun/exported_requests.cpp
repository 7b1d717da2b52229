#include "faxrun/exported_requests.h"

#include <algorithm>
#include <span>

#include "common/run_exit.h"
#include "msgbase/record_fields.h"

namespace tv::faxrun {
namespace {

constexpr std::size_t kBlockRequests = 2048;
constexpr std::size_t kRecordSize = 20;
constexpr std::size_t kFingerprintAt = 0;
constexpr std::size_t kNumberAt = 8;
constexpr std::size_t kEntryAt = 12;
constexpr std::size_t kKAt = 16;

void Encode(const ExportedRequest& request, std::uint8_t* record) {
  const std::span<std::uint8_t> bytes(record, kRecordSize);
  msgbase::PutDword(bytes, kFingerprintAt, static_cast<std::uint32_t>(request.fingerprint));
  msgbase::PutDword(bytes, kFingerprintAt + 4, static_cast<std::uint32_t>(request.fingerprint >> 32));
  msgbase::PutDword(bytes, kNumberAt, static_cast<std::uint32_t>(request.number));
  msgbase::PutDword(bytes, kEntryAt, request.entry);
  msgbase::PutDword(bytes, kKAt, request.k);
}

ExportedRequest Decode(const std::uint8_t* record) {
  const std::span<const std::uint8_t> bytes(record, kRecordSize);
  const std::uint64_t fingerprint = msgbase::GetDword(bytes, kFingerprintAt) |
                                    static_cast<std::uint64_t>(msgbase::GetDword(bytes, kFingerprintAt + 4)) << 32;
  return {fingerprint, static_cast<std::int32_t>(msgbase::GetDword(bytes, kNumberAt)), msgbase::GetDword(bytes, kEntryAt),
          msgbase::GetDword(bytes, kKAt)};
}

}  // namespace

void ExportedRequests::Add(const ExportedRequest& request) {
  ++count_;
  last_ = request.number;
  if (inMemory_) return held_.push_back(request);
  block_.push_back(request);
  if (block_.size() >= kBlockRequests) WriteBlock();
}

bool ExportedRequests::Holds(std::int32_t number) {
  if (!last_ || number > *last_) return false;
  if (number == *last_) return true;
  HoldInMemory();
  return std::any_of(held_.begin(), held_.end(), [&](const ExportedRequest& r) { return r.number == number; });
}

void ExportedRequests::HoldInMemory() {
  if (inMemory_) return;
  const std::vector<ExportedRequest> unwritten = std::move(block_);
  for (std::size_t first = 0; first < written_; first += block_.size()) {
    LoadWindowAt(first);
    held_.insert(held_.end(), block_.begin(), block_.end());
  }
  held_.insert(held_.end(), unwritten.begin(), unwritten.end());
  block_ = {};
  scratch_.Close();
  inMemory_ = true;
}

// A run that exports no more than a block never makes the scratch file.
void ExportedRequests::Flush() {
  if (written_ > 0 && !block_.empty()) WriteBlock();
}

void ExportedRequests::WriteBlock() {
  if (!scratch_.IsOpen())
    if (platform::DosError e = scratch_.CreateScratch(workDir_); e != platform::kOk) common::StopOnIoError(e, workDir_);
  std::vector<std::uint8_t> bytes(block_.size() * kRecordSize);
  for (std::size_t i = 0; i < block_.size(); ++i) Encode(block_[i], bytes.data() + i * kRecordSize);
  platform::DosError e = scratch_.Seek(static_cast<std::int64_t>(written_ * kRecordSize));
  if (e == platform::kOk) e = scratch_.Write(bytes.data(), bytes.size());
  if (e != platform::kOk) common::StopOnIoError(e, workDir_);
  written_ += block_.size();
  block_.clear();
}

void ExportedRequests::StartReading(bool downward) {
  waiting_ = end_ = count_;
  downward_ = downward;
  next_ = position_ = announcedEnd_ = 0;
  if (inMemory_) {
    std::stable_sort(held_.begin(), held_.end(),
                     [](const ExportedRequest& a, const ExportedRequest& b) { return a.number < b.number; });
    found_.assign(held_.size(), false);
    announced_.assign(held_.size(), false);
    return;
  }
  Flush();
  if (written_ > 0) LoadWindowAt(downward ? written_ - std::min(written_, kBlockRequests) : 0);
}

std::int32_t ExportedRequests::FirstNumber() {
  position_ = next_;
  return Ahead(0).number;
}

// Streaming, the requests not reached going down are the lowest ones, the
// first of the scratch file; a damaged base's are those not found.
bool ExportedRequests::ContinueUpward() {
  if (!Waiting()) return false;
  if (Streams()) end_ = count_ - next_;
  downward_ = false;
  next_ = position_ = announcedEnd_ = 0;
  return true;
}

// Streaming, requests are found in the pass's order, so the announced ones
// are those before a place; a damaged base's may be found in any order.
bool ExportedRequests::FoundIsAnnounced() const {
  return inMemory_ ? announced_[InNumberOrder(position_)] : position_ < announcedEnd_;
}

std::vector<ExportedRequest> ExportedRequests::AnnounceFromFound(std::size_t most) {
  std::vector<ExportedRequest> group;
  for (std::size_t ahead = 0; position_ + ahead < end_ && group.size() < most; ++ahead) {
    const std::size_t at = position_ + ahead;
    if (inMemory_ ? announced_[InNumberOrder(at)] : at < announcedEnd_) continue;
    group.push_back(Ahead(ahead));
    if (inMemory_) announced_[InNumberOrder(at)] = true;
    announcedEnd_ = std::max(announcedEnd_, at + 1);
  }
  announcedCount_ += group.size();
  return group;
}

// The window holds the request found last and the look ahead after it in
// the pass's order: above it going up, below it going down.
const ExportedRequest& ExportedRequests::Ahead(std::size_t ahead) {
  const std::size_t at = InNumberOrder(position_ + ahead);
  if (inMemory_) return held_[at];
  if (at < windowStart_ || at >= windowStart_ + block_.size()) {
    const std::size_t found = InNumberOrder(position_);
    LoadWindowAt(downward_ ? found + 1 - std::min(found + 1, kBlockRequests) : found);
  }
  return block_[at - windowStart_];
}

void ExportedRequests::LoadWindowAt(std::size_t first) {
  const std::size_t wanted = std::min(kBlockRequests, written_ - std::min(written_, first));
  std::vector<std::uint8_t> bytes(wanted * kRecordSize);
  std::size_t got = 0;
  platform::DosError e = scratch_.Seek(static_cast<std::int64_t>(first * kRecordSize));
  if (e == platform::kOk) e = scratch_.Read(bytes.data(), bytes.size(), got);
  if (e == platform::kOk && got != bytes.size()) e = platform::kDiskRead;
  if (e != platform::kOk) common::StopOnIoError(e, workDir_);
  block_.clear();
  for (std::size_t i = 0; i < wanted; ++i) block_.push_back(Decode(bytes.data() + i * kRecordSize));
  windowStart_ = first;
}

}  // namespace tv::faxrun
