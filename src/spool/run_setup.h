// What a fax run settles before it touches the area: the directories it
// joins file names to, the lock that keeps a second run out of the same
// work directory, and the work directory it works in.
#pragma once
#include <string>
#include <vector>

#include "config/fax_config.h"
#include "platform/dos_file.h"

namespace tv::spool {

// In the current directory, one line each: the work directories that may
// hold an unfinished work list. Rewritten whole through kNewWorkDirRecordName.
inline constexpr const char* kWorkDirRecordName = "Tarvelin.wrk";
inline constexpr const char* kNewWorkDirRecordName = "Tarvelin.wrn";

// File names are joined to the fax, work and bad-message directories as
// they stand. A value that ends in neither "\" nor "/" but names a
// directory gets its separator for this run; one that names no directory
// is logged as a warning and kept as it is.
void CompleteDirectories(config::FaxConfig& cfg);

// The directories Tarvelin.wrk names; none when there is no record.
std::vector<std::string> RecordedWorkDirs();

// Ties a work list to the directory it lives in, so that an edited line 7
// never strands one: a recorded work directory other than line 7's that
// still holds a work list becomes this run's work directory (and the log
// says so), so that its requests are finished where their files are; one
// that cannot be reached is logged at every run as possibly holding one.
// The directory the run works in is recorded before anything is exported.
// Called under the RunLock.
void SettleWorkDir(config::FaxConfig& cfg);

// Held for the length of a run: an exclusive lock on a byte far past the end
// of Tarvelin.cfg in the current directory (the configuration itself is
// neither read nor changed by it). A second run from the same directory
// finds it held and stops with exit code 32.
class RunLock {
 public:
  RunLock();

 private:
  platform::DosFile file_;
};

}  // namespace tv::spool
