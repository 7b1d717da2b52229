/*
 * Turns DOS handle calls into record transfers, locks and one-call file helpers. Opens, reads and
 * writes go through Retried, which leaves its answer in the program-wide lastIoError; locks have a
 * retry loop of their own and only return theirs. A RecordFile gets its name from BindFileName
 * first, then its record size from OpenExisting or CreateNew, and later transfers scale by that
 * size. ReadFileAt, WriteFileAt and ExtendFile run that whole sequence on a byte file of their
 * own.
 */
#include "msgbase/shared_file.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/dos_clock.h"
#include "platform/dos_dir.h"
#include "platform/dos_error.h"

namespace tv::msgbase {
namespace {

using platform::kAccessDenied;
using platform::kInvalidFunction;
using platform::kLockViolation;
using platform::kOk;

constexpr std::uint32_t kExtendPiece = 8000;  // zero bytes appended per write by ExtendFile

// What FileExists searches for: plain files, also read-only and hidden ones.
constexpr std::uint8_t kExistsMask = platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrArchive;
// What FileSizeOf searches for: every kind of entry.
constexpr std::uint8_t kAnyEntryMask = 0x3F;

DosError lastIoError = kOk;

// Runs one file step and takes the I/O result it leaves, so that nothing of
// this layer stays pending.
template <typename Step>
DosError Taken(Step step) {
  const platform::IoResultScope checked;
  return step();
}

// Repeats a step while the system answers "access denied", without a pause;
// any other answer ends it at once. The result is stored in lastIoError.
template <typename Step>
bool Retried(Step step) {
  // Starting from the refused answer lets the first attempt run; after 150 refusals the result is
  // still kAccessDenied.
  DosError result = kAccessDenied;
  for (int attempts = retryCount; attempts > 0 && result == kAccessDenied; --attempts) {
    result = Taken(step);
  }
  lastIoError = result;
  return result == kOk;
}

// A DOS without file sharing answers lock calls with "invalid function";
// the program then runs without locks.
DosError SharingAbsentIsSuccess(DosError result) { return result == kInvalidFunction ? kOk : result; }

// The product is formed in 64 bits, since 400,000,000 records of 12 bytes (4,800,000,000 bytes)
// would wrap in 32. A record size of 0 counts as 1.
std::uint64_t ByteCount(const RecordFile& file, std::uint32_t records) {
  return std::uint64_t{records} * std::max<std::uint32_t>(file.recordSize, 1);
}

// The existence test picks the call, because CreateNew would empty a file that is already there.
DosError OpenOrCreateForWriting(RecordFile& file, std::string_view name) {
  if (!BindFileName(file, name)) return lastIoError;
  if (!FileExists(name)) return CreateNew(file, 1, platform::kReadWriteDenyNone) ? kOk : lastIoError;
  return OpenExisting(file, 1, platform::kReadWriteDenyNone) ? kOk : lastIoError;
}

}  // namespace

DosError LastIoError() { return lastIoError; }

// Touches no file but clears lastIoError, so an error still wanted must be read before the next
// binding.
bool BindFileName(RecordFile& file, std::string_view name) {
  file.name = std::string(name);
  lastIoError = kOk;
  return true;
}

bool OpenExisting(RecordFile& file, std::uint32_t recordSize, std::uint8_t mode) {
  file.recordSize = recordSize;
  return Retried([&] { return file.handle.Open(file.name, mode); });
}

bool CreateNew(RecordFile& file, std::uint32_t recordSize, std::uint8_t mode) {
  file.recordSize = recordSize;
  lastIoError = Taken([&] { return file.handle.Create(file.name, mode); });
  return lastIoError == kOk;
}

// Only a failure is stored: after a successful seek LastIoError() still gives the result of an
// earlier call.
bool SeekRecord(RecordFile& file, std::uint32_t record) {
  const DosError result =
      Taken([&] { return file.handle.Seek(static_cast<std::int64_t>(ByteCount(file, record))); });
  if (result != kOk) lastIoError = result;
  return result == kOk;
}

// A short read is no error: the call returns true and recordsRead counts the whole records. With
// 12-byte records, 30 bytes read give 30 / 12 = 2.
bool ReadRecords(RecordFile& file, void* buffer, std::uint32_t count, std::uint32_t& recordsRead) {
  recordsRead = 0;
  std::size_t got = 0;
  const bool ok = Retried([&] { return file.handle.Read(buffer, ByteCount(file, count), got); });
  if (ok) recordsRead = static_cast<std::uint32_t>(got / std::max<std::uint32_t>(file.recordSize, 1));
  return ok;
}

bool WriteRecords(RecordFile& file, const void* buffer, std::uint32_t count) {
  return Retried([&] { return file.handle.Write(buffer, ByteCount(file, count)); });
}

DosError CloseFile(RecordFile& file) {
  return Taken([&] { return file.handle.Close(); });
}

// Offset and length are bytes whatever the record size. Only kLockViolation is tried again: 150
// attempts with 100 ms after each refusal wait about 15 seconds before the violation is returned.
DosError LockRange(RecordFile& file, std::uint32_t offset, std::uint32_t length) {
  DosError result = kLockViolation;
  for (int attempts = retryCount; attempts > 0 && result == kLockViolation; --attempts) {
    result = file.handle.Lock(offset, length);
    if (result == kLockViolation) platform::DelayMilliseconds(lockRetryDelay);
  }
  return SharingAbsentIsSuccess(result);
}

DosError TryLockRange(RecordFile& file, std::uint32_t offset, std::uint32_t length) {
  return SharingAbsentIsSuccess(file.handle.Lock(offset, length));
}

DosError UnlockRange(RecordFile& file, std::uint32_t offset, std::uint32_t length) {
  return SharingAbsentIsSuccess(file.handle.Unlock(offset, length));
}

void CommitFile(RecordFile& file) { file.handle.Commit(); }

bool FileExists(std::string_view name) {
  const platform::IoResultScope checked;
  return !platform::FindFiles(name, kExistsMask).empty();
}

std::int32_t FileSizeOf(std::string_view name) {
  const std::vector<platform::DirEntry> found = platform::FindFiles(name, kAnyEntryMask);
  if (found.empty()) return -1;
  return static_cast<std::int32_t>(found.front().size);
}

// The number of bytes read is not passed on: a short read still gives kOk, so a caller that needs
// all count bytes compares FileSizeOf first.
DosError ReadFileAt(std::string_view name, void* buffer, std::uint32_t count, std::uint32_t offset) {
  if (!FileExists(name)) return kReadMissingFile;
  RecordFile file;
  if (!BindFileName(file, name)) return lastIoError;
  if (!OpenExisting(file, 1, platform::kReadOnlyDenyNone)) return lastIoError;
  if (const DosError sought = Taken([&] { return file.handle.Seek(offset); }); sought != kOk) return sought;
  std::uint32_t got = 0;
  if (!ReadRecords(file, buffer, count, got)) return lastIoError;
  return CloseFile(file);
}

DosError ReadFileHead(std::string_view name, void* buffer, std::uint32_t count) {
  return ReadFileAt(name, buffer, count, 0);
}

DosError WriteFileAt(std::string_view name, const void* buffer, std::uint32_t count, std::uint32_t offset) {
  RecordFile file;
  if (const DosError opened = OpenOrCreateForWriting(file, name); opened != kOk) return opened;
  if (const DosError sought = Taken([&] { return file.handle.Seek(offset); }); sought != kOk) return sought;
  // With a count of 0 nothing is written, though a missing file has been created by now.
  if (count != 0 && !WriteRecords(file, buffer, count)) return lastIoError;
  return CloseFile(file);
}

DosError WriteFileHead(std::string_view name, const void* buffer, std::uint32_t count) {
  return WriteFileAt(name, buffer, count, 0);
}

DosError ExtendFile(std::string_view name, std::uint32_t size) {
  std::vector<std::uint8_t> zeros;
  try {
    zeros.assign(kExtendPiece, 0);
  } catch (const std::bad_alloc&) {
    // No file has been opened yet, so this failure leaves none newly created.
    return kNoBuffer;
  }
  RecordFile file;
  DosError result = OpenOrCreateForWriting(file, name);
  std::int64_t length = 0;
  if (result == kOk) result = Taken([&] { return file.handle.Size(length); });
  if (result == kOk) result = Taken([&] { return file.handle.Seek(length); });
  const std::int64_t wanted = size;
  // Whole pieces go out while more than one is missing, and the write below adds the last 1 to
  // 8000 bytes. From empty to 20000 that is 8000, 8000 and 4000; a file already long enough gets
  // nothing. The signed 64-bit difference may go below zero for a small size.
  while (result == kOk && length < wanted - kExtendPiece) {
    if (!WriteRecords(file, zeros.data(), kExtendPiece)) result = lastIoError;
    length += kExtendPiece;
  }
  if (result == kOk && length < wanted) {
    if (!WriteRecords(file, zeros.data(), static_cast<std::uint32_t>(wanted - length))) result = lastIoError;
  }
  // The file is closed after a failure too, but the first error is the one returned.
  if (file.handle.IsOpen()) {
    const DosError closed = CloseFile(file);
    if (result == kOk) result = closed;
  }
  return result;
}

// The system picks the name by creating a file, which is erased again, so the caller creates the
// file itself. An empty directory stays empty and gets no backslash.
std::string MakeUniqueName(std::string_view directory) {
  std::string dir(directory);
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  std::string path;
  if (platform::CreateUniqueFile(dir, path) != kOk) return "";
  if (Taken([&] { return platform::EraseFile(path); }) != kOk) return "";
  return path;
}

std::uint32_t CurrentStamp() { return platform::PackedStampNow(); }

}  // namespace tv::msgbase
