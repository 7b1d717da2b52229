/*
 * Appends text to Rared.bat and hands the batch over for running by renaming it, with a lock on
 * Rared.bat keeping the two apart. Appending, taking over and settling go through OpenLockedBatch,
 * which also makes sure that the locked file is still the one the name leads to. An append gives
 * its hook the batch's identity, its size and the bytes to come before it writes them.
 * SettleAnnouncedAppend uses such a record to find out whether the bytes arrived, and looks in
 * both batches because a rename may have come between.
 */
#include "spool/batch_file.h"

#include <algorithm>
#include <vector>

#include "common/dos_text_file.h"
#include "common/text_helpers.h"
#include "platform/dos_clock.h"
#include "platform/dos_file.h"

namespace tv::spool {
namespace {

// One byte at the start stands for the whole file, so the lock keeps out only those who ask for
// this same range.
constexpr std::uint32_t kLockOffset = 0;
constexpr std::uint32_t kLockLength = 1;
constexpr unsigned kLockRetryMs = 100;
constexpr int kLockTries = 300;  // 30 seconds
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kMaxJobLines = 4;

// Opens Rared.bat, creating it when `createMissing` says so. A batch that
// another process creates at the same moment is opened, never truncated.
platform::DosError OpenBatch(const std::string& path, platform::DosFile& file, bool createMissing) {
  const platform::IoResultScope checked;
  return createMissing ? file.OpenOrCreate(path, platform::kReadWriteDenyNone)
                       : file.Open(path, platform::kReadWriteDenyNone);
}

// Opens Rared.bat and locks it, retrying while another holder has the lock
// or the name was moved away between the open and the lock.
platform::DosError OpenLockedBatch(const std::string& path, platform::DosFile& batch, bool createMissing = true) {
  for (int attempt = 0; attempt < kLockTries; ++attempt) {
    const platform::IoResultScope checked;
    platform::DosFile file;
    if (platform::DosError error = OpenBatch(path, file, createMissing); error != platform::kOk) return error;
    if (file.Lock(kLockOffset, kLockLength) == platform::kOk) {
      // The lock belongs to the opened file, not to its name. If Rared.bat became rared.run
      // between the open and the lock, the two identities differ and the next try opens the name
      // afresh, without a pause but at the cost of one try. If the name is gone and createMissing
      // is false, that try returns the open error.
      platform::FileIdentity opened, named;
      if (file.Identity(opened) == platform::kOk && platform::IdentityOf(path, named) == platform::kOk &&
          opened == named) {
        batch = std::move(file);
        return platform::kOk;
      }
      continue;  // renamed away meanwhile: the name now means a new batch
    }
    platform::DelayMilliseconds(kLockRetryMs);
  }
  return platform::kLockViolation;
}

// The caller holds the lock, so the size measured here still holds at the write. beforeAppend sees
// the exact bytes before the first is written, and afterAppend runs only once they are committed.
// A stop in between leaves an announcement without its end, which is the case
// SettleAnnouncedAppend judges.
platform::DosError AppendLocked(platform::DosFile& batch, std::string_view text, const BatchAppendHooks& hooks) {
  BatchFileState state;
  if (platform::DosError e = batch.Identity(state.identity); e != platform::kOk) return e;
  if (platform::DosError e = common::CutAtTextEnd(batch, state.size); e != platform::kOk) return e;
  bool endsInLineFeed = true;  // a last byte that cannot be read gets no line end
  common::EndsInLineFeed(batch, state.size, endsInLineFeed);
  // Keeps the new text off an unfinished last line. With 120 bytes and no final line feed, a text
  // of 40 bytes becomes 42 bytes of data, written from offset 120.
  std::string data = endsInLineFeed ? std::string() : std::string(kLineEnd);
  data += text;
  if (hooks.beforeAppend) hooks.beforeAppend(state, data);
  if (platform::DosError e = batch.Seek(state.size); e != platform::kOk) return e;
  if (platform::DosError e = batch.Write(data.data(), data.size()); e != platform::kOk) return e;
  if (platform::DosError e = batch.Commit(); e != platform::kOk) return e;
  if (hooks.afterAppend) hooks.afterAppend();
  return platform::kOk;
}

// Up to `count` bytes of the file from `offset` on.
platform::DosError ReadAt(platform::DosFile& file, std::int64_t offset, std::int64_t count, std::string& bytes) {
  bytes.assign(static_cast<std::size_t>(count), '\0');
  if (platform::DosError e = file.Seek(offset); e != platform::kOk) return e;
  std::size_t have = 0;
  // A read may bring fewer bytes than asked for, so the loop runs until the count is reached or a
  // read brings nothing; the string then shrinks to what came.
  while (have < bytes.size()) {
    std::size_t got = 0;
    if (platform::DosError e = file.Read(bytes.data() + have, bytes.size() - have, got); e != platform::kOk) return e;
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
  return platform::kOk;
}

// Rared.bat (held under the lock, and the only one appended to) or rared.run.
struct BatchCopy {
  platform::DosFile file;
  platform::FileIdentity identity;
  std::int64_t size = 0;
  bool appendable = false;
};

platform::DosError Describe(BatchCopy& copy) {
  if (platform::DosError e = copy.file.Identity(copy.identity); e != platform::kOk) return e;
  return copy.file.Size(copy.size);
}

// What the append left in `copy`, given that the whole text is not there.
platform::DosError JudgeShortCopy(BatchCopy& copy, const BatchFileState& before, const AppendedText& announced,
                                  std::string_view data, AppendFound& found) {
  // Starting from kUnsound lets the early returns below report a copy that cannot be completed
  // without setting it again.
  found = AppendFound::kUnsound;
  if (copy.size == before.size) {
    found = AppendFound::kNothing;
    return platform::kOk;
  }
  // Example: the batch had 100 bytes, 40 were announced and the copy now has 125. The 25 bytes
  // found must be the beginning of the data; then the missing 15 are written at offset 125. A copy
  // of 140 bytes or more is never extended, nor is one that is not appendable.
  const bool couldBeCut = copy.appendable && static_cast<std::int64_t>(data.size()) == announced.length &&
                          copy.size > before.size && copy.size < before.size + announced.length;
  if (!couldBeCut) return platform::kOk;
  std::string there;
  if (platform::DosError e = ReadAt(copy.file, before.size, copy.size - before.size, there); e != platform::kOk)
    return e;
  if (!data.starts_with(there)) return platform::kOk;
  const std::string_view missing = data.substr(there.size());
  if (platform::DosError e = copy.file.Seek(copy.size); e != platform::kOk) return e;
  if (platform::DosError e = copy.file.Write(missing.data(), missing.size()); e != platform::kOk) return e;
  if (platform::DosError e = copy.file.Commit(); e != platform::kOk) return e;
  found = AppendFound::kCompleted;
  return platform::kOk;
}

platform::DosError JudgeCopies(std::vector<BatchCopy*>& copies, const BatchFileState& before,
                               const AppendedText& announced, std::string_view data, AppendFound& found) {
  // All copies are searched for the whole text before anything is written, so a job that has
  // already moved to rared.run is not added to a second time. The comparison is with the announced
  // record, not with the data passed in.
  for (BatchCopy* copy : copies) {
    if (copy->size < before.size + announced.length) continue;
    std::string there;
    if (platform::DosError e = ReadAt(copy->file, before.size, announced.length, there); e != platform::kOk) return e;
    if (AppendedTextOf(there) == announced) {
      found = AppendFound::kWhole;
      return platform::kOk;
    }
  }
  // The batch is recognised by identity, since its name may have changed; if it is rared.run by
  // now, a partly written text there stays kUnsound. Without a match Rared.bat is judged instead.
  // With no copy at all, kNothing holds only if the batch was empty before, as otherwise its
  // earlier contents are gone too.
  auto judged = std::find_if(copies.begin(), copies.end(), [&](BatchCopy* c) { return c->identity == before.identity; });
  if (judged == copies.end())
    judged = std::find_if(copies.begin(), copies.end(), [](BatchCopy* c) { return c->appendable; });
  if (judged == copies.end()) {
    found = before.size == 0 ? AppendFound::kNothing : AppendFound::kUnsound;
    return platform::kOk;
  }
  return JudgeShortCopy(**judged, before, announced, data, found);
}

// A job has at most kMaxJobLines lines before its empty line; lines before
// them (a batch's own first lines) are no part of it.
void AddJobFingerprints(const std::vector<std::string>& lines, std::vector<std::uint64_t>& jobs) {
  // Where a job begins cannot be told from the lines, so each possible length gets a fingerprint,
  // built backwards from the closing empty line. Lines A, B, C give three: C, then B and C, then
  // A, B and C. Of six lines only the last four are used.
  std::string job = std::string(kLineEnd);
  for (std::size_t k = 1; k <= std::min(lines.size(), kMaxJobLines); ++k) {
    job.insert(0, lines[lines.size() - k] + std::string(kLineEnd));
    jobs.push_back(common::TextFingerprint(job));
  }
}

}  // namespace

platform::DosError AppendToBatch(std::string_view faxDir, std::string_view text, const BatchAppendHooks& hooks) {
  const platform::IoResultScope checked;
  platform::DosFile batch;
  const std::string path = std::string(faxDir) + kBatchName;
  if (platform::DosError error = OpenLockedBatch(path, batch); error != platform::kOk) return error;
  const platform::DosError error = AppendLocked(batch, text, hooks);
  batch.Unlock(kLockOffset, kLockLength);
  batch.Close();
  return error;
}

// Opens without creating, so a missing batch is a success with kNoBatch and leaves no empty file
// behind. mayTakeOver is asked under the lock, so no append can slip in between its answer and the
// rename; an empty function counts as consent.
platform::DosError TakeOverBatch(std::string_view faxDir, const std::function<bool()>& mayTakeOver,
                                 TakeOver& outcome) {
  const platform::IoResultScope checked;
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
    // kTaken needs both the rename and its commit. After an error the outcome is still kNoBatch,
    // so a caller has to look at the error first.
    if (error == platform::kOk) outcome = TakeOver::kTaken;
  }
  batch.Unlock(kLockOffset, kLockLength);
  batch.Close();
  return error;
}

// A rename keeps the file's identity, so a batch is found under either name.
std::optional<std::int64_t> FindBatchSize(std::string_view faxDir, const platform::FileIdentity& identity) {
  const platform::IoResultScope checked;
  for (const char* name : {kBatchName, kRunningBatchName}) {
    const std::string path = std::string(faxDir) + name;
    platform::FileIdentity found;
    if (platform::IdentityOf(path, found) != platform::kOk || !(found == identity)) continue;
    platform::DosFile file;
    std::int64_t size = 0;
    if (file.Open(path, platform::kReadOnlyDenyNone) == platform::kOk && file.Size(size) == platform::kOk) return size;
  }
  return std::nullopt;
}

platform::DosError SettleAnnouncedAppend(std::string_view faxDir, const BatchFileState& before,
                                         const AppendedText& announced, std::string_view data, AppendFound& found) {
  const platform::IoResultScope checked;
  found = AppendFound::kUnsound;
  BatchCopy batch, running;
  batch.appendable = true;
  std::vector<BatchCopy*> copies;
  const platform::DosError opened = OpenLockedBatch(std::string(faxDir) + kBatchName, batch.file, false);
  if (opened != platform::kOk && opened != platform::kFileNotFound) return opened;
  platform::DosError error = platform::kOk;
  if (opened == platform::kOk) {
    error = Describe(batch);
    copies.push_back(&batch);
  }
  if (error == platform::kOk &&
      running.file.Open(std::string(faxDir) + kRunningBatchName, platform::kReadOnlyDenyNone) == platform::kOk) {
    error = Describe(running);
    copies.push_back(&running);
  }
  // Runs while Rared.bat is still locked, because judging may write the missing rest. If there is
  // no Rared.bat, no lock is held and rared.run is only read.
  if (error == platform::kOk) error = JudgeCopies(copies, before, announced, data, found);
  if (opened == platform::kOk) batch.file.Unlock(kLockOffset, kLockLength);
  batch.file.Close();
  running.file.Close();
  return error;
}

// Lines count as a job only once an empty line closes them; a group still open at the end of the
// file adds nothing. The result is sorted and may hold duplicates, and a batch that cannot be
// opened is passed over.
std::vector<std::uint64_t> JobFingerprintsInBatch(std::string_view faxDir) {
  const platform::IoResultScope checked;
  std::vector<std::uint64_t> jobs;
  for (const char* name : {kBatchName, kRunningBatchName}) {
    common::TextReader file;
    if (file.Open(std::string(faxDir) + name) != platform::kOk) continue;
    std::vector<std::string> lines;  // since the last empty line
    while (!file.AtEnd()) {
      std::string line = file.ReadLine();
      if (!line.empty()) {
        lines.push_back(std::move(line));
        continue;
      }
      AddJobFingerprints(lines, jobs);
      lines.clear();
    }
    file.Close();
  }
  std::sort(jobs.begin(), jobs.end());
  return jobs;
}

}  // namespace tv::spool
