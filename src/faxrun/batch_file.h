// The batch file Rared.bat in the fax directory: the locked append of
// Tarvelin's jobs and the runner's take-over.
//
// Both sides hold an exclusive lock on byte 0 (length 1) of the file while
// they act, and both check under it that the name still refers to the file
// they opened. So an append lands either in the file the runner takes over
// (before the rename) or in a fresh Rared.bat (after it), never in a file
// that has already been renamed away to rared.run.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/dos_file.h"

namespace tv::faxrun {

inline constexpr const char* kBatchName = "Rared.bat";
inline constexpr const char* kRunningBatchName = "rared.run";

// The batch file as the append found it, under the lock, before writing.
struct BatchFileState {
  platform::FileIdentity identity;
  std::int64_t size = 0;
};

struct BatchAppendHooks {
  // Called under the lock before anything is written; an error aborts the
  // append and is returned.
  std::function<platform::DosError(const BatchFileState&)> beforeAppend;
  // Called under the lock once the job is written and committed.
  std::function<void()> afterAppend;
};

// Appends `jobText` (whole CR LF lines) to Rared.bat in `faxDir` (a DOS
// directory ending in a separator), creating "rared.bat" when there is none.
// A last line without its line end (a torn write) is ended first.
platform::DosError AppendToBatch(std::string_view faxDir, std::string_view jobText,
                                 const BatchAppendHooks& hooks = {});

enum class TakeOver { kTaken, kNoBatch, kDeclined };

// Renames Rared.bat (any letter case) to rared.run in `faxDir` under the
// batch lock, when `mayTakeOver` agrees (asked under the lock), and commits
// the directory. rared.run must not exist.
platform::DosError TakeOverBatch(std::string_view faxDir, const std::function<bool()>& mayTakeOver,
                                 TakeOver& outcome);

// The size of whichever of Rared.bat and rared.run is the file with this
// identity now; nothing when neither is.
std::optional<std::int64_t> FindBatchSize(std::string_view faxDir, const platform::FileIdentity& identity);

}  // namespace tv::faxrun
