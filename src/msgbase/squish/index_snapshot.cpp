/*
 * Pages index records between one buffer in memory and a scratch file. At and Set reach a record
 * through Hold, which swaps pages when the record lies outside the current one; the other changes
 * build on Set or only move the size. A failed swap lasts until Clear, and until then reads give
 * empty records and writes are dropped.
 */
#include "msgbase/squish/index_snapshot.h"

#include <algorithm>

namespace tv::msgbase::squish {

// At least one record a page keeps the division in Hold valid.
IndexSnapshot::IndexSnapshot(std::size_t pageRecords)
    : pageRecords_(std::max<std::size_t>(pageRecords, 1)), page_(pageRecords_) {}

SquishIndexRecord IndexSnapshot::At(std::size_t i) {
  if (i >= size_ || !Hold(i)) return SquishIndexRecord{};
  return page_[i - pageStart_];
}

void IndexSnapshot::Set(std::size_t i, const SquishIndexRecord& record) {
  if (i >= size_ || !Hold(i)) return;
  page_[i - pageStart_] = record;
  pageDirty_ = true;
}

// The size grows first because Set refuses an index at or past it; in a failed snapshot it grows
// although the record is lost.
void IndexSnapshot::PushBack(const SquishIndexRecord& record) {
  ++size_;
  Set(size_ - 1, record);
}

void IndexSnapshot::PopBack() {
  if (size_ > 0) --size_;
}

void IndexSnapshot::Truncate(std::size_t count) { size_ = std::min(size_, count); }

// At returns a copy, so the record survives the page swap that Set may cause, as when record 4096
// moves to 4095 with pages of 4096.
void IndexSnapshot::Erase(std::size_t i) {
  if (i >= size_) return;
  for (std::size_t j = i; j + 1 < size_; ++j) Set(j, At(j + 1));
  --size_;
}

void IndexSnapshot::Clear() {
  size_ = 0;
  pageStart_ = 0;
  pageDirty_ = false;
  failed_ = false;
  std::fill(page_.begin(), page_.end(), SquishIndexRecord{});
}

bool IndexSnapshot::Hold(std::size_t i) {
  if (failed_) return false;
  // Rounds down to the page start: record 5000 with pages of 4096 gives 4096.
  const std::size_t start = i / pageRecords_ * pageRecords_;
  if (start == pageStart_) return true;
  // Writing back comes first, since ReadPage overwrites the only page buffer.
  if (!WritePageBack() || !ReadPage(start)) {
    Fail();
    return false;
  }
  return true;
}

// Only the records in use are written: those past the end are set before
// they are used again.
bool IndexSnapshot::WritePageBack() {
  if (!pageDirty_) return true;
  if (!scratch_.IsOpen() && scratch_.CreateScratch(platform::TemporaryDirectory()) != platform::kOk) return false;
  // With 5000 records, the page at 4096 writes 904; the test keeps the unsigned difference from
  // wrapping once the size has dropped below the page.
  const std::size_t count = std::min(pageRecords_, size_ > pageStart_ ? size_ - pageStart_ : 0);
  bytes_.resize(count * kIndexRecordSize);
  for (std::size_t k = 0; k < count; ++k)
    EncodeIndexRecordInto(page_[k], std::span<std::uint8_t, kIndexRecordSize>(bytes_.data() + k * kIndexRecordSize,
                                                                                kIndexRecordSize));
  if (scratch_.Seek(static_cast<std::int64_t>(pageStart_ * kIndexRecordSize)) != platform::kOk ||
      scratch_.Write(bytes_.data(), bytes_.size()) != platform::kOk)
    return false;
  pageDirty_ = false;
  return true;
}

// Records the scratch file does not hold yet read as empty.
bool IndexSnapshot::ReadPage(std::size_t start) {
  std::fill(page_.begin(), page_.end(), SquishIndexRecord{});
  pageStart_ = start;
  if (!scratch_.IsOpen()) return true;
  bytes_.resize(pageRecords_ * kIndexRecordSize);
  std::size_t got = 0;
  if (scratch_.Seek(static_cast<std::int64_t>(start * kIndexRecordSize)) != platform::kOk ||
      scratch_.Read(bytes_.data(), bytes_.size(), got) != platform::kOk)
    return false;
  for (std::size_t k = 0; k < got / kIndexRecordSize; ++k)
    page_[k] = DecodeIndexRecord(
        std::span<const std::uint8_t, kIndexRecordSize>(bytes_.data() + k * kIndexRecordSize, kIndexRecordSize));
  return true;
}

// The pending I/O result of the failed transfer is left for the caller.
void IndexSnapshot::Fail() {
  failed_ = true;
  pageDirty_ = false;
  std::fill(page_.begin(), page_.end(), SquishIndexRecord{});
}

}  // namespace tv::msgbase::squish
