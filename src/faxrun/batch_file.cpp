#include "faxrun/batch_file.h"

#include <algorithm>
#include <array>

#include "platform/dos_clock.h"
#include "platform/dos_file.h"

namespace tv::faxrun {
namespace {

using platform::DosError;
using platform::DosFile;
using platform::FileIdentity;
using platform::kOk;

constexpr std::uint32_t kLockOffset = 0, kLockLength = 1;
constexpr unsigned kLockRetryMs = 50;
constexpr int kLockAttempts = 600;  // about 30 seconds
constexpr std::size_t kEofSearchBlock = 128;
constexpr char kCtrlZ = 0x1A;

std::string BatchPath(std::string_view faxDir) { return std::string(faxDir) + kBatchName; }
std::string RunningPath(std::string_view faxDir) { return std::string(faxDir) + kRunningBatchName; }

// Opens Rared.bat in any letter case, creating "rared.bat" when there is
// none (never truncating one that another process created meanwhile).
DosError OpenOrCreateBatch(const std::string& name, DosFile& file, bool createMissing) {
  for (;;) {
    DosError error = file.Open(name, platform::kReadWriteDenyNone);
    platform::TakeIoResult();
    if (error != platform::kFileNotFound || !createMissing) return error;
    error = file.CreateNew(name);
    platform::TakeIoResult();
    if (error != platform::kFileExists) return error;
  }
}

DosError LockWithRetry(DosFile& file) {
  DosError error = kOk;
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    error = file.Lock(kLockOffset, kLockLength);
    if (error != platform::kLockViolation) return error;
    platform::DelayMilliseconds(kLockRetryMs);
  }
  return error;
}

// Whether `name` still refers to the open, locked file (it may have been
// renamed away, and another Rared.bat created, while we waited for the lock).
bool NameStillRefersTo(const std::string& name, const DosFile& file, FileIdentity& identity) {
  FileIdentity named;
  return file.Identity(identity) == kOk && platform::IdentityOf(name, named) == kOk && named == identity;
}

// Opens and locks the batch whose name still refers to it. kFileNotFound
// when there is none and `createMissing` is false.
DosError OpenLockedBatch(const std::string& name, DosFile& file, FileIdentity& identity, bool createMissing) {
  for (;;) {
    if (const DosError error = OpenOrCreateBatch(name, file, createMissing); error != kOk) return error;
    if (const DosError error = LockWithRetry(file); error != kOk) return error;
    if (NameStillRefersTo(name, file, identity)) return kOk;
    file.Close();
  }
}

// Where the job goes: at a Ctrl-Z end mark in the last 128 bytes (cut off, as
// the DOS run-time appends to text), else at the end. Also tells whether the
// text there ends in a line end (an empty text does).
DosError FindTextEnd(DosFile& file, std::int64_t& textEnd, bool& endsInLineEnd) {
  std::int64_t size = 0;
  if (const DosError error = file.Size(size); error != kOk) return error;
  const std::int64_t searchStart = std::max<std::int64_t>(0, size - static_cast<std::int64_t>(kEofSearchBlock));
  const std::int64_t readStart = std::max<std::int64_t>(0, searchStart - 1);  // one byte more: the last before it
  std::array<char, kEofSearchBlock + 1> block{};
  std::size_t got = 0;
  if (DosError error = file.Seek(readStart); error != kOk) return error;
  if (DosError error = file.Read(block.data(), static_cast<std::size_t>(size - readStart), got); error != kOk)
    return error;
  const auto searchFrom = block.begin() + (searchStart - readStart);
  const auto end = std::find(searchFrom, block.begin() + got, kCtrlZ);
  textEnd = readStart + (end - block.begin());
  endsInLineEnd = end == block.begin() || *(end - 1) == '\n';
  return kOk;
}

DosError WriteJob(DosFile& file, std::int64_t textEnd, bool endsInLineEnd, std::string_view jobText) {
  std::int64_t size = 0;
  if (DosError error = file.Size(size); error != kOk) return error;
  if (size != textEnd) {
    if (DosError error = file.Truncate(textEnd); error != kOk) return error;
  }
  const std::string text = (endsInLineEnd ? std::string() : std::string("\r\n")) + std::string(jobText);
  if (DosError error = file.Seek(textEnd); error != kOk) return error;
  if (DosError error = file.Write(text.data(), text.size()); error != kOk) return error;
  return file.Commit();
}

DosError AppendLocked(DosFile& file, const FileIdentity& identity, std::string_view jobText,
                      const BatchAppendHooks& hooks) {
  std::int64_t textEnd = 0;
  bool endsInLineEnd = true;
  if (DosError error = FindTextEnd(file, textEnd, endsInLineEnd); error != kOk) return error;
  if (hooks.beforeAppend) {
    std::int64_t size = 0;
    if (DosError error = file.Size(size); error != kOk) return error;
    if (DosError error = hooks.beforeAppend({identity, size}); error != kOk) return error;
  }
  if (DosError error = WriteJob(file, textEnd, endsInLineEnd, jobText); error != kOk) return error;
  if (hooks.afterAppend) hooks.afterAppend();
  return kOk;
}

DosError Finish(DosFile& file, DosError result) {
  file.Unlock(kLockOffset, kLockLength);
  const DosError closed = file.Close();
  platform::TakeIoResult();
  return result != kOk ? result : closed;
}

}  // namespace

DosError AppendToBatch(std::string_view faxDir, std::string_view jobText, const BatchAppendHooks& hooks) {
  const std::string name = BatchPath(faxDir);
  DosFile file;
  FileIdentity identity;
  if (const DosError error = OpenLockedBatch(name, file, identity, true); error != kOk) return error;
  const DosError result = AppendLocked(file, identity, jobText, hooks);
  platform::TakeIoResult();
  return Finish(file, result);
}

DosError TakeOverBatch(std::string_view faxDir, const std::function<bool()>& mayTakeOver, TakeOver& outcome) {
  outcome = TakeOver::kNoBatch;
  const std::string name = BatchPath(faxDir);
  DosFile file;
  FileIdentity identity;
  const DosError opened = OpenLockedBatch(name, file, identity, false);
  if (opened == platform::kFileNotFound) return kOk;
  if (opened != kOk) return opened;
  if (mayTakeOver && !mayTakeOver()) {
    outcome = TakeOver::kDeclined;
    return Finish(file, kOk);
  }
  DosError result = platform::RenameFile(file.HostName(), RunningPath(faxDir));
  platform::TakeIoResult();
  if (result == kOk) result = platform::CommitFileSystemOf(faxDir);
  if (result == kOk) outcome = TakeOver::kTaken;
  return Finish(file, result);
}

std::optional<std::int64_t> FindBatchSize(std::string_view faxDir, const FileIdentity& wanted) {
  for (const std::string& name : {BatchPath(faxDir), RunningPath(faxDir)}) {
    DosFile file;
    const DosError opened = file.Open(name, platform::kReadOnlyDenyNone);
    platform::TakeIoResult();
    FileIdentity identity;
    if (opened != kOk || file.Identity(identity) != kOk || !(identity == wanted)) continue;
    std::int64_t size = 0;
    if (file.Size(size) == kOk) return size;
  }
  return std::nullopt;
}

}  // namespace tv::faxrun
