// The batch file "Rared.bat" in the fax directory, shared by Tarvelin, which
// appends jobs to it, and the batch runner, which takes it away to run it.
// The two agree through an exclusive lock on its first byte: a job is only
// appended while the lock is held and the name still refers to the opened
// file, and the runner renames the file only while it holds the lock.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "faxrun/run_journal.h"
#include "platform/dos_error.h"

namespace tv::faxrun {

inline constexpr const char* kBatchName = "Rared.bat";
inline constexpr const char* kRunningBatchName = "rared.run";

struct BatchAppendHooks {
  // Called under the lock before anything is written; a failure (it throws)
  // aborts the append.
  std::function<void(const BatchFileState&)> beforeAppend;
  // Called under the lock once the jobs are committed to disk.
  std::function<void()> afterAppend;
};

// Appends the text in one write to the fax directory's Rared.bat (any letter
// case; created as rared.bat), under the lock, then commits it. A last line
// that a power failure cut short gets its line end first, so that the text
// always starts on a line of its own.
platform::DosError AppendToBatch(std::string_view faxDir, std::string_view text, const BatchAppendHooks& hooks);

enum class TakeOver { kTaken, kNoBatch, kDeclined };

// The runner's side: renames Rared.bat (any letter case) to rared.run in the
// fax directory under the lock, when `mayTakeOver` (asked under the lock;
// empty: always) agrees, and commits the directory. rared.run must not exist.
platform::DosError TakeOverBatch(std::string_view faxDir, const std::function<bool()>& mayTakeOver,
                                 TakeOver& outcome);

// The size of whichever of Rared.bat and rared.run is now the file of that
// identity; nothing when neither is.
std::optional<std::int64_t> FindBatchSize(std::string_view faxDir, const platform::FileIdentity& identity);

}  // namespace tv::faxrun
