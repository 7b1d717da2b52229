// Every message-base file stores its numbers little-endian (least significant
// byte first), as the Intel processors of the DOS machines wrote them.
// Fields are read and written at explicit byte offsets of a record image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace tv::msgbase {

inline std::uint16_t GetWord(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline std::uint32_t GetDword(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(GetWord(bytes, offset)) |
         (static_cast<std::uint32_t>(GetWord(bytes, offset + 2)) << 16);
}

inline void PutWord(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutDword(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  PutWord(bytes, offset, static_cast<std::uint16_t>(value & 0xFFFF));
  PutWord(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace tv::msgbase
