// Binding, opening and closing a JAM area, the area lock that guards its
// counters and index, and the counts.
#include <algorithm>
#include <limits>

#include "msgbase/jam/jam_msg_base.h"
#include "platform/dos_error.h"

namespace tv::msgbase {

using namespace jam;
using platform::kReadWriteDenyNone;

JamMsgBase::JamMsgBase() : textWindow_(JamWork::kTextWindowSize) {
  indexWindow_.reserve(JamWork::kIndexWindowRecords);
  work_.controlLines.reserve(JamWork::kControlLineBuffer);
}

// A lock still held is released with the header info written, as
// UnlockArea; an unsaved long text leaves no spill file behind.
JamMsgBase::~JamMsgBase() {
  if (work_.lockCount > 0) {
    work_.lockCount = 1;
    UnlockArea();
  }
  DiscardSpillFile();
  CloseArea();
}

void JamMsgBase::BindArea(std::string_view areaText) {
  work_.basePath = std::string(areaText.substr(0, kAreaTextChars));
}

std::string JamMsgBase::FileName(std::string_view extension) const { return work_.basePath + std::string(extension); }

bool JamMsgBase::AreaExists() { return FileExists(FileName(kHeaderExtension)); }

// One open, shared read/write, not retried: a refusal is the answer.
ErrorCode JamMsgBase::OpenAreaFile(RecordFile& file, std::string_view extension, std::uint32_t recordSize) {
  BindFileName(file, FileName(extension));
  file.recordSize = recordSize;
  const DosError opened = file.handle.Open(file.name, kReadWriteDenyNone);
  platform::TakeIoResult();
  return opened;
}

bool JamMsgBase::ReadHeaderInfo() {
  HeaderInfoImage image{};
  std::uint32_t got = 0;
  if (!SeekRecord(work_.headerFile, 0) ||
      !ReadRecords(work_.headerFile, image.data(), static_cast<std::uint32_t>(image.size()), got)) {
    lastError_ = LastIoError();
    return false;
  }
  if (got < image.size()) {
    lastError_ = platform::kDiskRead;  // no complete header info: not a JAM area
    return false;
  }
  work_.info = DecodeHeaderInfo(image);
  return true;
}

bool JamMsgBase::WriteHeaderInfo() {
  const HeaderInfoImage image = EncodeHeaderInfo(work_.info);
  return SeekRecord(work_.headerFile, 0) &&
         WriteRecords(work_.headerFile, image.data(), static_cast<std::uint32_t>(image.size()));
}

// The header file (and its header info), the text file and the index file;
// the first failure is the result. The windows are emptied so that the
// first access loads them.
ErrorCode JamMsgBase::OpenArea() {
  CloseArea();
  work_.lockCount = 0;
  work_.lockObtained = false;
  ErrorCode result = OpenAreaFile(work_.headerFile, kHeaderExtension, 1);
  if (result == 0 && !ReadHeaderInfo()) result = lastError_;
  if (result == 0) result = OpenAreaFile(work_.textFile, kTextExtension, 1);
  if (result == 0)
    result = OpenAreaFile(work_.indexFile, kIndexExtension, static_cast<std::uint32_t>(kIndexRecordSize));
  isOpen_ = result == 0;
  if (isOpen_) FinishHalfDoneChanges();
  work_.indexWindowStart = -10;
  indexWindow_.clear();
  work_.textWindowStart = -10;
  work_.textWindowCount = 0;
  return result;
}

bool JamMsgBase::Sizes(AreaFileSizes& sizes) { return RecordSizesOf(work_.headerFile, work_.textFile, sizes); }

// Only files that are open are closed; the result is the first failure.
ErrorCode JamMsgBase::CloseArea() {
  ErrorCode result = 0;
  for (RecordFile* file : {&work_.headerFile, &work_.textFile, &work_.indexFile}) {
    if (!file->handle.IsOpen()) continue;
    const DosError closed = CloseFile(*file);
    if (result == 0) result = closed;
  }
  isOpen_ = false;
  return result;
}

// The outermost call takes byte 0 of the header file and re-reads the
// header info; nested calls only count and report whether the outermost
// one got the lock. When the header info cannot be read, or is not a JAM
// header info, the byte is released at once, so that nothing is written
// back over it at unlock.
bool JamMsgBase::LockArea() {
  if (work_.lockCount++ > 0) return work_.lockObtained;
  work_.lockObtained = false;
  lockError_ = kJamLockFailed;
  if (!work_.headerFile.handle.IsOpen()) return false;
  if (LockRange(work_.headerFile, kLockOffset, kLockLength) != 0) return false;
  const bool read = ReadHeaderInfo();
  if (!read || !HasJamSignature(work_.info.signature)) {
    if (read) lockError_ = kJamDamaged;
    UnlockRange(work_.headerFile, kLockOffset, kLockLength);
    return false;
  }
  work_.lockObtained = true;
  return true;
}

// The outermost call writes the header info and then releases the byte;
// without the lock nothing is written.
bool JamMsgBase::UnlockArea() {
  unlockError_ = 0;
  if (work_.lockCount > 0) --work_.lockCount;
  if (work_.lockCount > 0 || !work_.lockObtained) return true;
  work_.lockObtained = false;
  if (!WriteHeaderInfo()) unlockError_ = LastIoError();
  const DosError released = UnlockRange(work_.headerFile, kLockOffset, kLockLength);
  if (unlockError_ == 0) unlockError_ = released;
  return unlockError_ == 0;
}

std::int64_t JamMsgBase::BaseNumber() const { return work_.info.baseMsgNum; }

// Records in the index file (whole ones) + base message number - 1.
std::int64_t JamMsgBase::HighestNumberWide() {
  std::int64_t size = 0;
  if (!work_.indexFile.handle.IsOpen() || work_.indexFile.handle.Size(size) != 0) size = 0;
  platform::TakeIoResult();
  return size / static_cast<std::int64_t>(kIndexRecordSize) + BaseNumber() - 1;
}

std::int32_t JamMsgBase::HighestNumber() {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(HighestNumberWide(), 0, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t JamMsgBase::MessageCount() {
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(work_.info.activeMsgs, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace tv::msgbase
