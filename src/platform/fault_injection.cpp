/*
 * Holds the one hook that SetFaultHook replaces and InjectedFault consults.
 */
#include "platform/fault_injection.h"

#include <utility>

namespace tv::platform {
namespace {

// Built on first use, so start-up order cannot matter.
FaultHook& Hook() {
  static FaultHook hook;
  return hook;
}

}  // namespace

void SetFaultHook(FaultHook hook) { Hook() = std::move(hook); }

std::optional<DosError> InjectedFault(FileOp op) {
  const FaultHook& hook = Hook();
  if (!hook) return std::nullopt;
  return hook(op);
}

}  // namespace tv::platform
