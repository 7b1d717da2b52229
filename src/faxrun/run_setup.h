// What a fax run settles before it touches the area: the directories it
// joins file names to, and the lock that keeps a second run out of the same
// work directory.
#pragma once
#include "config/fax_config.h"
#include "platform/dos_file.h"

namespace tv::faxrun {

inline constexpr int kExitAnotherRun = 32;

// File names are joined to the fax, work and bad-message directories as
// they stand. A value that ends in neither "\" nor "/" but names a
// directory gets its separator for this run; one that names no directory
// is logged as a warning and kept as it is.
void CompleteDirectories(config::FaxConfig& cfg);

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

}  // namespace tv::faxrun
