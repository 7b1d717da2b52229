// Little-endian words (16 bits) and double words (32 bits) in the byte
// vectors the test fixtures build file images in.
#pragma once
#include <cstdint>
#include <vector>

namespace tv::testing {

using Bytes = std::vector<std::uint8_t>;

// Stores the value at `at`; a shorter vector is grown to hold it.
inline void PutWord(Bytes& b, std::size_t at, std::uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutDword(Bytes& b, std::size_t at, std::uint32_t v) {
  PutWord(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
  PutWord(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// The value at `at`; std::out_of_range when the vector ends before it.
inline std::uint16_t WordAt(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

inline std::uint32_t DwordAt(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(WordAt(b, at)) | static_cast<std::uint32_t>(WordAt(b, at + 2)) << 16;
}

}  // namespace tv::testing
