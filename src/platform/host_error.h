// Internal to platform/: the DOS error for a failed POSIX call on a host path.
#pragma once
#include <string>

#include "platform/dos_error.h"

namespace tv::platform {

// DosErrorFromErrno, refined the way DOS tells the two "not found" cases
// apart: a missing file in an existing directory is 2, a missing directory
// on the way to it is 3.
DosError HostError(int err, const std::string& hostPath);

// The pending I/O result is set to `code` when it is an error; returns it.
DosError Pending(DosError code);

}  // namespace tv::platform
