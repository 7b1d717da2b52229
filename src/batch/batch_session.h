// One run of tarvelin-batch from Tarvelin's directory: the runner lock, an
// unfinished rared.run first, then the queued jobs whose next try has come
// (a try cut off by a stop first), then the take-over of Rared.bat and its
// run; rared.run and its progress journal are removed once it has run. And
// the queue's other commands: the status listing, removal, hold.
#pragma once
#include <ostream>
#include <string>

namespace tv::batch {

inline constexpr const char* kRunnerLockName = "rared.lck";

inline constexpr int kExitOk = 0;
inline constexpr int kExitNoConfig = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitRunnerBusy = 3;
inline constexpr int kExitBadSettings = 4;
inline constexpr int kExitCannotRemove = 5;

// The progress journal of a queued job's try, beside rared.prg.
inline constexpr const char* kRetryProgressName = "rared.rpg";
// While a file of this name is in the fax directory, nothing is sent.
inline constexpr const char* kHoldName = "stop";

enum class SessionMode { kRun, kDryRun, kStatus, kRemove, kHold, kRelease };

struct SessionOptions {
  SessionMode mode = SessionMode::kRun;
  bool json = false;  // kStatus
  std::string file;   // kRemove: the exported file's name
};

// The exit code; file errors travel up as common::RunExit.
int RunSession(const SessionOptions& options, std::ostream& out);

}  // namespace tv::batch
