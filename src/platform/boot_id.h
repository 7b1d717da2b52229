// The id the kernel gives the system's current boot: it changes with every
// restart, so it tells a process that was killed (every write it made is
// there) from one that stopped with the system (unsynced writes may be lost).
#pragma once
#include <string>

namespace tv::platform {

// The current boot's id, one word; empty when the system does not tell it.
std::string SystemBootId();

}  // namespace tv::platform
