#pragma once
#include <cstdint>

namespace tv::msgbase {

struct NetAddress {
  std::uint16_t zone = 0, net = 0, node = 0, point = 0;
  friend bool operator==(const NetAddress&, const NetAddress&) = default;
};

// Where a message being written goes.
enum class MailKind : std::uint8_t { Local = 0, Echo = 1, Net = 2 };

}  // namespace tv::msgbase
