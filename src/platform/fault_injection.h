// A seam for tests: makes chosen platform operations fail with a DOS error
// and counts how often they were attempted.
#pragma once
#include <functional>
#include <optional>

#include "platform/dos_error.h"

namespace tv::platform {

enum class FileOp { Open, Create, Read, Write, Lock, Rename, Erase };

// Called before each operation; a returned error is reported instead of
// performing it. nullptr removes the hook.
using FaultHook = std::function<std::optional<DosError>(FileOp)>;
void SetFaultHook(FaultHook hook);

// What the hook answers for one operation (nothing when no hook is set);
// the platform asks it before performing each operation.
std::optional<DosError> InjectedFault(FileOp op);

}  // namespace tv::platform
