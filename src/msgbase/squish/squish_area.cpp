// Binding, opening and closing a Squish area, its base header, the snapshot
// of its index, the area lock, the counts and the last-read pointers.
#include <algorithm>
#include <functional>
#include <limits>
#include <new>

#include "msgbase/squish/squish_msg_base.h"
#include "platform/dos_path.h"

namespace tv::msgbase {

using namespace squish;
using platform::kReadWriteDenyNone;

namespace {

constexpr std::string_view kMessageCountFile = ".Sqd";
constexpr std::string_view kLastReadFile = ".Sql";

// The byte offset of user record n's pointer in the last-read file, or
// nothing when it lies beyond what a 32-bit file offset can name.
bool LastReadOffset(std::int32_t userRecord, std::uint32_t& offset) {
  if (userRecord < 0) return false;
  const std::uint64_t end = (static_cast<std::uint64_t>(userRecord) + 1) * kLastReadSize;
  if (end > std::numeric_limits<std::uint32_t>::max()) return false;
  offset = static_cast<std::uint32_t>(end - kLastReadSize);
  return true;
}

SquishIndexRecord IndexRecordAt(const std::vector<std::uint8_t>& bytes, std::uint32_t i) {
  return DecodeIndexRecord(std::span<const std::uint8_t, kIndexRecordSize>(
      bytes.data() + std::size_t{i} * kIndexRecordSize, kIndexRecordSize));
}

}  // namespace

SquishMsgBase::SquishMsgBase()
    : work_(std::make_unique<SquishWork>()), freeCache_(std::make_unique<FreeFrameCache>()) {}

// A lock still held is released with the base header and index written.
SquishMsgBase::~SquishMsgBase() { CloseArea(); }

// The area text expanded to a full path; an extension given with the base
// name is dropped ("C:\MAIL\FAX.SQD" names C:\MAIL\FAX). Only the last
// component is cut, and the path is kept whole however long: a directory
// named with a dot ("/srv/bbs.d/fax"), or a path cut short, would name the
// files of another area.
void SquishMsgBase::BindArea(std::string_view areaText) {
  std::string path = platform::FullPathOf(areaText);
  const std::size_t nameStart = path.find_last_of('/') + 1;  // 0 when there is no "/"
  const std::size_t dot = path.find('.', nameStart);
  if (dot != std::string::npos) path.erase(dot);
  work_->basePath = path;
  work_->headerLength = Settings().baseHeaderLength;
  work_->frameHeaderSize = Settings().frameHeaderSize;
  BindFileName(work_->dataFile, FileName(kDataExtension));
  BindFileName(work_->indexFile, FileName(kIndexExtension));
}

std::string SquishMsgBase::FileName(std::string_view extension) const {
  return work_->basePath + std::string(extension);
}

// ---- Opening and closing ---------------------------------------------------

// The index file first: without it the area is not opened at all. Once it
// is open the index is read in every case; the base header's message count
// says how many of its records are in use, and an index holding fewer is
// refused. A change that another run left half done is finished here when
// the area lock is free (see squish_repair.cpp); until then the records in
// use are read as that change left them.
ErrorCode SquishMsgBase::OpenArea() {
  if (OpenIndexFile() != 0) return kSquishNoIndexFile;
  const ErrorCode result = OpenDataFile();
  ReadIndex();
  if (result == 0 && indexHeld_ && !indexComplete_) return kSquishIndexMismatch;
  if (result == 0 && NeedsRepair() && TakeLock(false)) UnlockArea();
  return result;
}

ErrorCode SquishMsgBase::OpenIndexFile() {
  SquishWork& w = *work_;
  if (w.indexFileOpen) return 0;
  if (!OpenExisting(w.indexFile, kIndexRecordSize, kReadWriteDenyNone)) return LastIoError();
  w.indexFileOpen = true;
  return 0;
}

// Opens the data file and adopts its header length; a header too long for
// the buffer or too short to hold the fields makes the area unusable.
ErrorCode SquishMsgBase::OpenDataFile() {
  SquishWork& w = *work_;
  if (w.dataFileOpen) return 0;
  if (!OpenExisting(w.dataFile, 1, kReadWriteDenyNone)) return LastIoError();
  w.dataFileOpen = true;
  std::array<std::uint8_t, 2> lengthBytes{};
  std::uint32_t got = 0;
  if (!SeekRecord(w.dataFile, 0) || !ReadRecords(w.dataFile, lengthBytes.data(), 2, got)) return LastIoError();
  if (got < lengthBytes.size()) return platform::kDiskRead;
  std::uint16_t length = GetWord(lengthBytes, 0);
  if (length == 0) length = Settings().baseHeaderLength;
  if (length > kMaxHeaderLength || length < kMinHeaderLength) return kSquishBadHeader;
  Settings().baseHeaderLength = length;
  w.headerLength = length;
  w.frameHeaderSize = Settings().frameHeaderSize;
  return ReadBaseHeader();
}

ErrorCode SquishMsgBase::CloseDataFile() {
  SquishWork& w = *work_;
  if (!w.dataFileOpen) return 0;
  w.dataFileOpen = false;
  return CloseFile(w.dataFile);
}

ErrorCode SquishMsgBase::CloseIndexFile() {
  SquishWork& w = *work_;
  if (!w.indexFileOpen) return 0;
  w.indexFileOpen = false;
  return CloseFile(w.indexFile);
}

ErrorCode SquishMsgBase::CloseArea() {
  UnlockArea();
  CloseDataFile();
  CloseIndexFile();
  return 0;
}

bool SquishMsgBase::AreaExists() { return FileExists(FileName(kDataExtension)); }

// ---- Base header -----------------------------------------------------------

// Reads as many bytes as the header length adopted at the open says. A
// failed or short read leaves the header in memory as it was. A nonzero
// frame-header size becomes this area's and the shared setting.
ErrorCode SquishMsgBase::ReadBaseHeader() {
  SquishBaseHeader read = work_->baseHeader;
  const ErrorCode result = ReadBaseHeaderInto(read);
  if (result != 0) return result;
  work_->frameHeaderSize = read.FrameHeaderSize();
  Settings().frameHeaderSize = read.FrameHeaderSize();
  work_->baseHeader = read;
  return 0;
}

ErrorCode SquishMsgBase::ReadBaseHeaderInto(SquishBaseHeader& read) {
  SquishWork& w = *work_;
  const std::uint32_t length = w.headerLength;
  std::uint32_t got = 0;
  ErrorCode result = 0;
  if (!SeekRecord(w.dataFile, 0) || !ReadRecords(w.dataFile, read.image.data(), length, got)) {
    result = LastIoError();
  } else if (got < length) {
    result = platform::kDiskRead;
  } else if (read.FrameHeaderSize() != 0 && read.FrameHeaderSize() < kFrameHeaderSize) {
    result = kSquishBadHeader;  // message headers would overlap the frame headers
  }
  if (result != 0) {
    w.lastError = result;
    return result;
  }
  if (read.FrameHeaderSize() == 0) read.SetFrameHeaderSize(w.frameHeaderSize);
  return 0;
}

ErrorCode SquishMsgBase::WriteBaseHeader(const SquishBaseHeader& header) {
  SquishWork& w = *work_;
  if (!SeekRecord(w.dataFile, 0) || !WriteRecords(w.dataFile, header.image.data(), w.headerLength))
    return w.lastError = LastIoError();
  w.baseHeader = header;
  return 0;
}

// ---- Index -----------------------------------------------------------------

// Reads the records of the file, at most kMaxIndexRecords, into the
// snapshot, a chunk at a time. The base header's message count says how
// many positions are in use; an index that holds fewer records than that is
// kept but refuses every change. A last record in use that names no frame
// or repeats the one before is what a deletion cut short leaves
// (squish_deletion.cpp): the deletion has taken effect, and that record is
// not in use.
void SquishMsgBase::ReadIndex() {
  SquishWork& w = *work_;
  index_.Clear();
  indexHeld_ = false;
  indexComplete_ = false;
  indexFileRecords_ = 0;
  std::int64_t size = 0;
  if (w.indexFile.handle.Size(size) != 0) {
    platform::TakeIoResult();
    size = 0;
  }
  const auto capacity = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(size) / kIndexRecordSize, kMaxIndexRecords));
  const std::int32_t count = w.baseHeader.MessageCount();
  const std::uint32_t wanted = count < 0 ? 0 : std::min(capacity, static_cast<std::uint32_t>(count));
  std::uint32_t got = 0;
  if (!SeekRecord(w.indexFile, 0)) {
    w.lastError = kSquishIndexSeek;
  } else if (!ReadIndexRecords(wanted, got)) {
    w.lastError = LastIoError();
    index_.Clear();
    got = 0;
  } else if (got == wanted && capacity > wanted) {
    got = capacity;  // the records past the count are only counted
  }
  if (index_.Failed()) {
    w.lastError = kSquishNoIndex;
    index_.Clear();
    return;
  }
  indexHeld_ = true;
  indexFileRecords_ = got;
  indexComplete_ = count >= 0 && static_cast<std::uint32_t>(count) <= got;
  if (EndsInUnfinishedDeletion(LastRecordsInUse())) index_.PopBack();
}

// Appends the next `count` records of the index file to the snapshot; `got`
// counts those read.
bool SquishMsgBase::ReadIndexRecords(std::uint32_t count, std::uint32_t& got) {
  SquishWork& w = *work_;
  constexpr std::uint32_t kChunk = 4096;
  got = 0;
  while (got < count) {
    const std::uint32_t step = std::min(kChunk, count - got);
    indexBytes_.resize(std::size_t{step} * kIndexRecordSize);
    std::uint32_t read = 0;
    if (!ReadRecords(w.indexFile, indexBytes_.data(), step, read)) return false;
    for (std::uint32_t i = 0; i < read; ++i) index_.PushBack(IndexRecordAt(indexBytes_, i));
    got += read;
    if (read < step) break;
  }
  return true;
}

// The last two records in use (fewer when the index holds fewer), oldest
// first.
SquishMsgBase::LastRecords SquishMsgBase::LastRecordsInUse() const {
  LastRecords last;
  last.count = std::min<std::size_t>(index_.size(), last.records.size());
  for (std::size_t k = 0; k < last.count; ++k) last.records[k] = index_.At(index_.size() - last.count + k);
  return last;
}

bool SquishMsgBase::EndsInUnfinishedDeletion(const LastRecords& last) {
  const auto sameRecord = [](const SquishIndexRecord& a, const SquishIndexRecord& b) {
    return a.frameOffset == b.frameOffset && a.uniqueId == b.uniqueId && a.recipientHash == b.recipientHash;
  };
  if (last.count == 0) return false;
  const SquishIndexRecord& final = last.records[last.count - 1];
  return final.frameOffset == 0 || (last.count == 2 && sameRecord(final, last.records[0]));
}

ErrorCode SquishMsgBase::WriteIndexAt(std::uint32_t position, std::span<const SquishIndexRecord> records) {
  indexBytes_.resize(records.size() * kIndexRecordSize);
  for (std::size_t i = 0; i < records.size(); ++i) EncodeIndexRecordInto(records[i], EncodedRecord(i));
  return WriteEncodedIndex(position, static_cast<std::uint32_t>(records.size()));
}

// Writes the snapshot's records from 0-based `first` to its end at the
// 1-based `position` of the index file, in one write: a move cut short
// between two writes would leave one record twice and another not at all.
ErrorCode SquishMsgBase::WriteIndexTail(std::uint32_t position, std::uint32_t first) {
  const auto count = static_cast<std::uint32_t>(index_.size()) - first;
  indexBytes_.resize(std::size_t{count} * kIndexRecordSize);
  for (std::uint32_t i = 0; i < count; ++i) EncodeIndexRecordInto(index_.At(first + i), EncodedRecord(i));
  if (index_.Failed()) return work_->lastError = kSquishNoIndex;
  return WriteEncodedIndex(position, count);
}

std::span<std::uint8_t, kIndexRecordSize> SquishMsgBase::EncodedRecord(std::size_t i) {
  return std::span<std::uint8_t, kIndexRecordSize>(indexBytes_.data() + i * kIndexRecordSize, kIndexRecordSize);
}

ErrorCode SquishMsgBase::WriteEncodedIndex(std::uint32_t position, std::uint32_t count) {
  SquishWork& w = *work_;
  if (position < 1 || !SeekRecord(w.indexFile, position - 1)) return w.lastError = kSquishIndexSeek;
  if (count > 0 && !WriteRecords(w.indexFile, indexBytes_.data(), count)) return w.lastError = LastIoError();
  return 0;
}

ErrorCode SquishMsgBase::TruncateIndex(std::uint32_t records) {
  SquishWork& w = *work_;
  if (w.indexFile.handle.Truncate(static_cast<std::int64_t>(records) * kIndexRecordSize) != 0) {
    platform::TakeIoResult();
    return w.lastError = kSquishIndexSeek;
  }
  indexFileRecords_ = records;
  return 0;
}

// An index that a change cut short left in a state the repair could not
// take back to a sound one refuses changes as well.
ErrorCode SquishMsgBase::IndexUsable() const {
  if (!indexHeld_ || index_.Failed()) return kSquishNoIndex;
  return indexComplete_ && !NeedsRepair() ? 0 : kSquishIndexMismatch;
}

std::int32_t SquishMsgBase::PositionsInUse() const { return static_cast<std::int32_t>(index_.size()); }

std::int64_t SquishMsgBase::CurrentFrameOffset() const {
  const std::int32_t position = work_->currentPosition;
  if (position < 1 || position > PositionsInUse()) return -1;
  return RecordAt(position).frameOffset;
}

std::uint32_t SquishMsgBase::CurrentNameHash() const {
  const std::int32_t position = work_->currentPosition;
  if (position < 1 || position > PositionsInUse()) return 0;
  return RecordAt(position).recipientHash;
}

SquishIndexRecord SquishMsgBase::RecordAt(std::int32_t position) const {
  return index_.At(static_cast<std::size_t>(position - 1));
}

std::int32_t SquishMsgBase::PositionOfUniqueId(std::int32_t id) const {
  return PositionOf([id](const SquishIndexRecord& r) { return r.uniqueId == id; }, id);
}

std::int32_t SquishMsgBase::PositionOfMessage(std::int32_t id, std::uint32_t frameOffset) const {
  return PositionOf([id, frameOffset](const SquishIndexRecord& r) { return r.uniqueId == id && r.frameOffset == frameOffset; },
                    id);
}

// The record is looked for where the scan stands, then where its unique id
// lies in a sound index (ids ascend), and only then through the whole
// index, which a damaged one may need: one look each in the fax run, whose
// deletions are of the message it stands on.
std::int32_t SquishMsgBase::PositionOf(const std::function<bool(const SquishIndexRecord&)>& matches,
                                       std::int32_t id) const {
  const std::int32_t count = PositionsInUse();
  const std::int32_t current = work_->currentPosition;
  if (current >= 1 && current <= count && matches(RecordAt(current))) return current;
  std::int32_t low = 1, high = count + 1;
  while (low < high) {
    const std::int32_t middle = low + (high - low) / 2;
    if (RecordAt(middle).uniqueId < id) low = middle + 1;
    else high = middle;
  }
  if (low <= count && matches(RecordAt(low))) return low;
  for (std::int32_t position = 1; position <= count; ++position)
    if (matches(RecordAt(position))) return position;
  return 0;
}

// ---- Area lock -------------------------------------------------------------

// The area is reread whether or not the lock was had, so that a change is
// made to the current state. A lock whose base header cannot be reread is
// released again: changes must not be made to a stale copy. Under the lock a
// change that another run left half done is finished first.
bool SquishMsgBase::LockArea() {
  if (work_->locked) return true;
  return TakeLock(true);
}

bool SquishMsgBase::TakeLock(bool wait) {
  SquishWork& w = *work_;
  const DosError locked =
      wait ? LockRange(w.dataFile, kLockOffset, kLockLength) : TryLockRange(w.dataFile, kLockOffset, kLockLength);
  return RereadArea(locked == 0);
}

// A deletion rewrites the index records from its message on, and a save
// adds one after the last, so those are reread under the lock; the rest of
// the area only when the base header differs from the one held: every save
// and deletion rewrites it (count, next unique id), so while it is unchanged
// the records before keep their places. A record changed in place (a header
// rewrite) before them is not written by the change.
bool SquishMsgBase::LockForChange(std::int32_t position) {
  SquishWork& w = *work_;
  const bool held = LockRange(w.dataFile, kLockOffset, kLockLength) == 0;
  if (!held || !RereadIndexFrom(position)) return RereadArea(held);
  w.freeCacheLoaded = false;
  w.locked = true;
  return true;
}

// Whether the base header on disk is the one held and the index file holds
// exactly its records, the one at `position` still this object's, with no
// change under way. The records from `position` on are taken into the
// snapshot; when the answer is no, the caller reads the whole area again.
bool SquishMsgBase::RereadIndexFrom(std::int32_t position) {
  SquishWork& w = *work_;
  SquishBaseHeader onDisk = w.baseHeader;
  if (IndexUsable() != 0 || position < 1 || position > PositionsInUse() || ReadBaseHeaderInto(onDisk) != 0 ||
      onDisk.image != w.baseHeader.image)
    return false;
  const SquishIndexRecord held = RecordAt(position);
  const auto first = static_cast<std::uint32_t>(position - 1);
  const auto tail = static_cast<std::uint32_t>(index_.size()) - first;
  index_.Truncate(first);
  std::uint32_t got = 0;
  // One more than the tail: a save under way.
  if (!SeekRecord(w.indexFile, first) || !ReadIndexRecords(tail + 1, got) || got != tail) {
    platform::TakeIoResult();
    return false;
  }
  const SquishIndexRecord front = RecordAt(position);
  return front.uniqueId == held.uniqueId && front.frameOffset == held.frameOffset &&
         !EndsInUnfinishedDeletion(LastRecordsInUse()) && !index_.Failed();
}

bool SquishMsgBase::RereadArea(bool held) {
  SquishWork& w = *work_;
  const ErrorCode reread = ReadBaseHeader();
  ReadIndex();
  w.freeCacheLoaded = false;
  if (held && reread != 0) {
    UnlockRange(w.dataFile, kLockOffset, kLockLength);
    held = false;
  }
  w.locked = held;
  if (held && NeedsRepair()) RepairInterruptedChange();
  return held;
}

// Every change has written its records already; releasing only unlocks.
bool SquishMsgBase::UnlockArea() {
  SquishWork& w = *work_;
  if (!w.locked) return false;
  UnlockRange(w.dataFile, kLockOffset, kLockLength);
  w.locked = false;
  return true;
}

// ---- Counts ----------------------------------------------------------------

std::int32_t SquishMsgBase::HighestNumber() { return StepDword(work_->baseHeader.NextUniqueId(), -1); }

// Read afresh: another process may have changed it since the open.
std::int32_t SquishMsgBase::MessageCount() {
  SquishBaseHeader header;
  if (ReadFileHead(FileName(kMessageCountFile), header.image.data(), kCreatedHeaderLength) != 0) return 0;
  return header.MessageCount();
}

// ---- Last-read pointers ----------------------------------------------------

std::int32_t SquishMsgBase::ReadLastRead(std::int32_t userRecord) {
  std::uint32_t offset = 0;
  if (!LastReadOffset(userRecord, offset)) return 0;
  const std::string name = FileName(kLastReadFile);
  if (FileSizeOf(name) < static_cast<std::int64_t>(offset) + static_cast<std::int64_t>(kLastReadSize)) return 0;
  std::array<std::uint8_t, kLastReadSize> bytes{};
  if (ReadFileAt(name, bytes.data(), kLastReadSize, offset) != 0) return 0;
  return static_cast<std::int32_t>(GetDword(bytes, 0));
}

void SquishMsgBase::WriteLastRead(std::int32_t userRecord, std::int32_t value) {
  std::uint32_t offset = 0;
  if (!LastReadOffset(userRecord, offset)) return;
  const std::string name = FileName(kLastReadFile);
  const std::uint32_t end = offset + kLastReadSize;
  if (FileSizeOf(name) < static_cast<std::int64_t>(end)) {
    if (const DosError extended = ExtendFile(name, end); extended != 0) {
      work_->lastError = extended;
      return;
    }
  }
  std::array<std::uint8_t, kLastReadSize> bytes{};
  PutDword(bytes, 0, static_cast<std::uint32_t>(value));
  if (const DosError written = WriteFileAt(name, bytes.data(), kLastReadSize, offset); written != 0)
    work_->lastError = written;
}

}  // namespace tv::msgbase
