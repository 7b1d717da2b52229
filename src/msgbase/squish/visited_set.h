// The messages a scan stood on, by unique id or frame offset: a set of
// 32-bit values in open addressing, 4 to 8 bytes a value, for scans over
// areas of tens of thousands of messages.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tv::msgbase::squish {

class VisitedSet {
 public:
  bool contains(std::uint32_t value) const {
    if (value == kEmpty) return holdsEmptyValue_;
    return !slots_.empty() && slots_[SlotFor(slots_, value)] == value;
  }

  void insert(std::uint32_t value) {
    if (value == kEmpty) {
      holdsEmptyValue_ = true;
      return;
    }
    if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
    if (Place(slots_, value)) ++used_;
  }

  void clear() {
    slots_.clear();
    used_ = 0;
    holdsEmptyValue_ = false;
  }

 private:
  static constexpr std::uint32_t kEmpty = 0;

  // The slot that holds the value, or the empty one where it would go.
  static std::size_t SlotFor(const std::vector<std::uint32_t>& slots, std::uint32_t value) {
    const std::size_t mask = slots.size() - 1;
    std::size_t i = (value * 0x9E3779B1u) & mask;
    while (slots[i] != kEmpty && slots[i] != value) i = (i + 1) & mask;
    return i;
  }

  // True when the value was not there yet.
  static bool Place(std::vector<std::uint32_t>& slots, std::uint32_t value) {
    std::uint32_t& slot = slots[SlotFor(slots, value)];
    if (slot == value) return false;
    slot = value;
    return true;
  }

  void Grow() {
    std::vector<std::uint32_t> grown(slots_.empty() ? 64 : slots_.size() * 2, kEmpty);
    for (const std::uint32_t value : slots_)
      if (value != kEmpty) Place(grown, value);
    slots_ = std::move(grown);
  }

  std::vector<std::uint32_t> slots_;
  std::size_t used_ = 0;
  bool holdsEmptyValue_ = false;
};

}  // namespace tv::msgbase::squish
