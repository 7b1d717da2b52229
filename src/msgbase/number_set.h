// A set of message numbers that costs about a bit a number where they lie
// close together, as an area's do, and two bytes a number where they lie
// apart (a few dozen for a number alone among 65,536): numbers in chunks
// of 65,536, each a sorted array of the low halves while it holds up to
// 4,096 of them, else a bitmap of 8 KB.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tv::msgbase {

class NumberSet {
 public:
  // False when the number was there already.
  bool Add(std::int32_t number);
  std::size_t Count() const { return count_; }
  // The smallest number from `number` on, and the largest up to it.
  std::optional<std::int32_t> AtOrAfter(std::int32_t number) const;
  std::optional<std::int32_t> AtOrBefore(std::int32_t number) const;
  void ForEach(const std::function<void(std::int32_t)>& visit) const;

 private:
  struct Chunk {
    std::uint16_t high = 0;
    std::vector<std::uint16_t> lows;  // sorted, while the chunk is an array
    std::vector<std::uint64_t> bits;  // once it is a bitmap

    bool Insert(std::uint16_t low);
    std::optional<std::uint16_t> AtOrAfter(std::uint16_t low) const;
    std::optional<std::uint16_t> AtOrBefore(std::uint16_t low) const;
  };

  std::vector<Chunk> chunks_;  // by high half
  std::size_t count_ = 0;
};

}  // namespace tv::msgbase
