#include "platform/boot_id.h"

#include <fstream>

namespace tv::platform {

std::string SystemBootId() {
  static const std::string boot = [] {
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string id;
    if (!(file >> id)) return std::string();
    return id;
  }();
  return boot;
}

}  // namespace tv::platform
