// Field access on the image of a fixed-size record, at explicit byte
// offsets. Every message-base file stores its numbers little-endian (least
// significant byte first), as the Intel processors of the DOS machines wrote
// them, and the Pascal-written formats keep texts as a length byte followed
// by the characters.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

// A length-prefixed text of a field of fieldSize bytes (length byte
// included); a length byte larger than the field holds is cut to the field.
inline std::string GetLengthText(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t fieldSize) {
  const std::size_t length = std::min<std::size_t>(bytes[offset], fieldSize - 1);
  const auto* first = reinterpret_cast<const char*>(bytes.data() + offset + 1);
  return std::string(first, length);
}

// Writes at most fieldSize - 1 characters; the rest of the field becomes 0.
inline void PutLengthText(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t fieldSize,
                          std::string_view text) {
  const std::size_t length = std::min(text.size(), fieldSize - 1);
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), fieldSize, std::uint8_t{0});
  bytes[offset] = static_cast<std::uint8_t>(length);
  for (std::size_t i = 0; i < length; ++i) bytes[offset + 1 + i] = static_cast<std::uint8_t>(text[i]);
}

}  // namespace tv::msgbase
