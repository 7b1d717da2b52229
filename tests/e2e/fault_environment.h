// The environment that runs a program under the write-fault shim: stopped
// in `mode` (kill, full, powerloss, tornwrite) before write `at` (0: never),
// the writes it made counted into `countFile`.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace tv::e2e {

// The shim preloaded, with its settings `variables`.
inline std::vector<std::string> ShimEnvironment(std::vector<std::string> variables) {
  variables.insert(variables.begin(), std::string("LD_PRELOAD=") + TV_FAULT_SHIM);
  variables.emplace_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
  return variables;
}

inline std::vector<std::string> FaultEnvironment(long at, const char* mode, const std::string& countFile) {
  return ShimEnvironment(
      {"TV_FAULT_AT=" + std::to_string(at), std::string("TV_FAULT_MODE=") + mode, "TV_FAULT_COUNT=" + countFile});
}

}  // namespace tv::e2e
