// One run of tarvelin-batch from Tarvelin's directory: the runner lock, an
// unfinished rared.run first, then the take-over of Rared.bat and its run,
// and at the end the removal of rared.run and its progress journal.
#pragma once
#include <ostream>

namespace tv::batch {

inline constexpr const char* kRunnerLockName = "rared.lck";

inline constexpr int kExitOk = 0;
inline constexpr int kExitNoConfig = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitRunnerBusy = 3;

struct SessionOptions {
  bool dryRun = false;
};

// The exit code; file errors travel up as common::RunExit.
int RunSession(const SessionOptions& options, std::ostream& out);

}  // namespace tv::batch
