// The index of an open Squish area as this object last read it, with the
// changes it made since: the copy that scans and changes work on between
// rereads. One page of records is in memory; an index longer than a page
// keeps its records in a scratch file of the process (12 bytes a record,
// in the directory for temporary files, gone when the area object is), so
// that memory does not grow with the area.
//
// Pages are aligned runs of the page size; the page in memory is written
// back when another one is needed. A scratch file that cannot be made,
// written or read fails the snapshot: every record then reads as empty
// (frame 0) until it is filled afresh, and Failed() says so.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "msgbase/squish/squish_records.h"
#include "platform/dos_file.h"

namespace tv::msgbase::squish {

class IndexSnapshot {
 public:
  static constexpr std::size_t kPageRecords = 4096;  // 48 KB

  explicit IndexSnapshot(std::size_t pageRecords = kPageRecords);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool Failed() const { return failed_; }

  // Record i (0-based) for i < size().
  SquishIndexRecord At(std::size_t i);
  SquishIndexRecord Back() { return At(size_ - 1); }
  void Set(std::size_t i, const SquishIndexRecord& record);
  void PushBack(const SquishIndexRecord& record);
  void PopBack();
  // Keeps the first `count` records.
  void Truncate(std::size_t count);
  // Removes record i; the later ones move down one place.
  void Erase(std::size_t i);
  // Empty and sound again; the scratch file is kept for the next filling.
  void Clear();

 private:
  // Makes the page holding record i the one in memory.
  bool Hold(std::size_t i);
  bool WritePageBack();
  bool ReadPage(std::size_t start);
  void Fail();

  std::size_t pageRecords_;
  std::size_t size_ = 0;
  std::vector<SquishIndexRecord> page_;  // records [pageStart_, pageStart_ + pageRecords_)
  std::size_t pageStart_ = 0;
  bool pageDirty_ = false;
  std::vector<std::uint8_t> bytes_;  // one page encoded, for the scratch file
  platform::DosFile scratch_;
  bool failed_ = false;
};

}  // namespace tv::msgbase::squish
