// The environment that runs a program under the write-fault shim: stopped
// in `mode` (kill, full, powerloss, tornwrite) before write `at` (0: never),
// the writes it made counted into `countFile`.
#pragma once
#include <string>
#include <vector>

namespace tv::e2e {

inline std::vector<std::string> FaultEnvironment(long at, const char* mode, const std::string& countFile) {
  return {std::string("LD_PRELOAD=") + TV_FAULT_SHIM, "TV_FAULT_AT=" + std::to_string(at),
          std::string("TV_FAULT_MODE=") + mode, "TV_FAULT_COUNT=" + countFile,
          "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
}

}  // namespace tv::e2e
