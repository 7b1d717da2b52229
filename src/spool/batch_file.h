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
#include <vector>

#include "spool/run_journal.h"
#include "platform/dos_error.h"

namespace tv::spool {

inline constexpr const char* kBatchName = "Rared.bat";
inline constexpr const char* kRunningBatchName = "rared.run";

struct BatchAppendHooks {
  // Called under the lock before anything is written, with the bytes about
  // to be written from the batch's size on; a failure (it throws) aborts
  // the append.
  std::function<void(const BatchFileState&, std::string_view data)> beforeAppend;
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

// What an announced append left behind, judged by the bytes of Rared.bat
// and rared.run from the offset where it started.
enum class AppendFound {
  kWhole,      // the whole text is there (in whichever file, of any identity)
  kNothing,    // the batch still ends where the append was to start
  kCompleted,  // the batch held the text cut short; its missing end is now written
  kUnsound,    // no stop leaves the files so: the text may have been run, or was changed
};

// Settles an append announced against `before` (the batch as it was) as
// `announced`, under the batch lock. `data` is the announced text as the
// caller makes it again, empty when it cannot: a cut-short text is only
// completed from it. Short of the whole text, the file of the announced
// identity is judged, or, when neither name refers to it (a restored copy
// of the directory), Rared.bat. With neither file there, an append that was
// to start a new batch finds nothing (its creation never reached the disk);
// any other is unsound.
platform::DosError SettleAnnouncedAppend(std::string_view faxDir, const BatchFileState& before,
                                         const AppendedText& announced, std::string_view data, AppendFound& found);

// The fingerprints (TextFingerprint) of the jobs in Rared.bat and rared.run:
// each job's lines with their CR LF, up to and with the empty line that
// ends it.
std::vector<std::uint64_t> JobFingerprintsInBatch(std::string_view faxDir);

}  // namespace tv::spool
