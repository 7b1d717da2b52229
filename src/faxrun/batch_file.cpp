/*
 * Appends text to the batch in the fax directory and renames that batch for running; both paths go
 * through OpenLockedBatch, so they exclude each other. It hands back a file only when the lock is
 * held and the path still names that same file. AppendToBatch then runs AppendLocked before
 * unlocking, while TakeOverBatch asks its callback and renames. FindBatchSize takes no lock and
 * finds the file by identity under either name.
 */
#include "faxrun/batch_file.h"

#include "common/dos_text_file.h"
#include "platform/dos_clock.h"
#include "platform/dos_file.h"

namespace tv::faxrun {
namespace {

constexpr std::uint32_t kLockOffset = 0;
constexpr std::uint32_t kLockLength = 1;
constexpr unsigned kLockRetryMs = 100;
constexpr int kLockTries = 300;  // 30 seconds
constexpr std::string_view kLineEnd = "\r\n";

// Opens Rared.bat, creating it when `createMissing` says so. A batch that
// another process creates at the same moment is opened, never truncated.
platform::DosError OpenBatch(const std::string& path, platform::DosFile& file, bool createMissing) {
  const platform::DosError error = createMissing ? file.OpenOrCreate(path, platform::kReadWriteDenyNone)
                                                 : file.Open(path, platform::kReadWriteDenyNone);
  // The error is returned directly, so the pending I/O result is taken here and cannot surface in
  // a later check.
  platform::TakeIoResult();
  return error;
}

// Opens Rared.bat and locks it, retrying while another holder has the lock
// or the name was moved away between the open and the lock.
platform::DosError OpenLockedBatch(const std::string& path, platform::DosFile& batch, bool createMissing = true) {
  for (int attempt = 0; attempt < kLockTries; ++attempt) {
    platform::DosFile file;
    if (platform::DosError error = OpenBatch(path, file, createMissing); error != platform::kOk) return error;
    if (file.Lock(kLockOffset, kLockLength) == platform::kOk) {
      platform::FileIdentity opened, named;
      // The lock belongs to the file, not to its name, so a waiter may win it after the runner has
      // renamed the file. Comparing identities catches that; otherwise the job would go into
      // rared.run.
      if (file.Identity(opened) == platform::kOk && platform::IdentityOf(path, named) == platform::kOk &&
          opened == named) {
        batch = std::move(file);
        return platform::kOk;
      }
      platform::TakeIoResult();
      continue;  // renamed away meanwhile: the name now means a new batch
    }
    platform::DelayMilliseconds(kLockRetryMs);
  }
  return platform::kLockViolation;
}

platform::DosError AppendLocked(platform::DosFile& batch, std::string_view text, const BatchAppendHooks& hooks) {
  BatchFileState state;
  if (platform::DosError e = batch.Identity(state.identity); e != platform::kOk) return e;
  if (platform::DosError e = common::CutAtTextEnd(batch, state.size); e != platform::kOk) return e;
  if (hooks.beforeAppend) hooks.beforeAppend(state);
  bool endsInLineFeed = true;  // a last byte that cannot be read gets no line end
  common::EndsInLineFeed(batch, state.size, endsInLineFeed);
  // With size 120 and no final line feed, beforeAppend has seen 120, CR LF goes to offsets 120 and
  // 121, and the text starts at 122.
  std::string data = endsInLineFeed ? std::string() : std::string(kLineEnd);
  data += text;
  if (platform::DosError e = batch.Seek(state.size); e != platform::kOk) return e;
  if (platform::DosError e = batch.Write(data.data(), data.size()); e != platform::kOk) return e;
  if (platform::DosError e = batch.Commit(); e != platform::kOk) return e;
  // Reached only after a successful commit; an earlier error return skips this hook.
  if (hooks.afterAppend) hooks.afterAppend();
  return platform::kOk;
}

}  // namespace

platform::DosError AppendToBatch(std::string_view faxDir, std::string_view text, const BatchAppendHooks& hooks) {
  platform::DosFile batch;
  const std::string path = std::string(faxDir) + kBatchName;
  if (platform::DosError error = OpenLockedBatch(path, batch); error != platform::kOk) return error;
  const platform::DosError error = AppendLocked(batch, text, hooks);
  batch.Unlock(kLockOffset, kLockLength);
  batch.Close();
  platform::TakeIoResult();
  return error;
}

platform::DosError TakeOverBatch(std::string_view faxDir, const std::function<bool()>& mayTakeOver,
                                 TakeOver& outcome) {
  // Changed only by a refusal or a finished takeover, so after an error it still reads kNoBatch;
  // callers must look at the returned error first.
  outcome = TakeOver::kNoBatch;
  platform::DosFile batch;
  const platform::DosError opened = OpenLockedBatch(std::string(faxDir) + kBatchName, batch, false);
  if (opened == platform::kFileNotFound) return platform::kOk;
  if (opened != platform::kOk) return opened;
  platform::DosError error = platform::kOk;
  if (mayTakeOver && !mayTakeOver()) {
    outcome = TakeOver::kDeclined;
  } else {
    error = platform::RenameFile(batch.HostName(), std::string(faxDir) + kRunningBatchName);
    if (error == platform::kOk) error = platform::CommitFileSystemOf(faxDir);
    if (error == platform::kOk) outcome = TakeOver::kTaken;
  }
  batch.Unlock(kLockOffset, kLockLength);
  batch.Close();
  platform::TakeIoResult();
  return error;
}

std::optional<std::int64_t> FindBatchSize(std::string_view faxDir, const platform::FileIdentity& identity) {
  for (const char* name : {kBatchName, kRunningBatchName}) {
    const std::string path = std::string(faxDir) + name;
    platform::FileIdentity found;
    // A fresh Rared.bat may exist beside the running one; its identity differs, so the search
    // moves on to rared.run. A match that cannot be opened or measured gives no size either.
    if (platform::IdentityOf(path, found) != platform::kOk || !(found == identity)) continue;
    platform::DosFile file;
    std::int64_t size = 0;
    if (file.Open(path, platform::kReadOnlyDenyNone) == platform::kOk && file.Size(size) == platform::kOk) {
      platform::TakeIoResult();
      return size;
    }
  }
  platform::TakeIoResult();
  return std::nullopt;
}

}  // namespace tv::faxrun
