/*
 * Keeps a set of signed 32-bit numbers and finds the nearest member at or on either side of a
 * given one. A number becomes an unsigned key: its high half selects a chunk by binary search, its
 * low half is stored there. A query tries the chunk with its own high half first, then the
 * neighbour on the wanted side. This relies on chunks_ staying sorted and on no chunk staying
 * empty, which Add ensures.
 */
#include "msgbase/number_set.h"

#include <algorithm>
#include <bit>

namespace tv::msgbase {
namespace {

// At this size the two forms cost the same: 4096 two-byte entries and 1024 eight-byte words are
// both 8192 bytes.
constexpr std::size_t kLargestArray = 4096;
constexpr std::size_t kBitmapWords = 65536 / 64;

// Signed numbers in the order of their keys.
std::uint32_t KeyOf(std::int32_t number) { return static_cast<std::uint32_t>(number) ^ 0x80000000u; }
// Flipping the sign bit again undoes KeyOf: -1 has key 0x7FFFFFFF and 0 has 0x80000000, so
// negatives sort first.
std::int32_t NumberOf(std::uint16_t high, std::uint16_t low) {
  return static_cast<std::int32_t>(((static_cast<std::uint32_t>(high) << 16) | low) ^ 0x80000000u);
}
std::uint16_t HighOf(std::uint32_t key) { return static_cast<std::uint16_t>(key >> 16); }
std::uint16_t LowOf(std::uint32_t key) { return static_cast<std::uint16_t>(key & 0xFFFF); }

}  // namespace

bool NumberSet::Chunk::Insert(std::uint16_t low) {
  if (!bits.empty()) {
    std::uint64_t& word = bits[low / 64];
    const std::uint64_t bit = std::uint64_t{1} << (low % 64);
    if (word & bit) return false;
    word |= bit;
    return true;
  }
  const auto at = std::lower_bound(lows.begin(), lows.end(), low);
  if (at != lows.end() && *at == low) return false;
  lows.insert(at, low);
  // The 4097th entry converts the chunk for good; from then on non-empty bits marks the form.
  if (lows.size() > kLargestArray) {
    bits.assign(kBitmapWords, 0);
    for (const std::uint16_t l : lows) bits[l / 64] |= std::uint64_t{1} << (l % 64);
    lows = {};
  }
  return true;
}

std::optional<std::uint16_t> NumberSet::Chunk::AtOrAfter(std::uint16_t low) const {
  if (bits.empty()) {
    const auto at = std::lower_bound(lows.begin(), lows.end(), low);
    if (at == lows.end()) return std::nullopt;
    return *at;
  }
  // Drops the bits below low: for 70, word 1 loses bits 0 to 5, which are 64 to 69.
  std::uint64_t word = bits[low / 64] & (~std::uint64_t{0} << (low % 64));
  for (std::size_t w = low / 64;;) {
    if (word != 0) return static_cast<std::uint16_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(word)));
    if (++w == kBitmapWords) return std::nullopt;
    word = bits[w];
  }
}

std::optional<std::uint16_t> NumberSet::Chunk::AtOrBefore(std::uint16_t low) const {
  if (bits.empty()) {
    const auto at = std::upper_bound(lows.begin(), lows.end(), low);
    if (at == lows.begin()) return std::nullopt;
    return *std::prev(at);
  }
  // Keeps bits 0 to low % 64: for 70 the shift is 57, leaving 64 to 70.
  std::uint64_t word = bits[low / 64] & (~std::uint64_t{0} >> (63 - low % 64));
  for (std::size_t w = low / 64;;) {
    if (word != 0) return static_cast<std::uint16_t>(w * 64 + 63 - static_cast<std::size_t>(std::countl_zero(word)));
    // Tests before decrementing, so the unsigned index is never used after wrapping below word 0.
    if (w-- == 0) return std::nullopt;
    word = bits[w];
  }
}

bool NumberSet::Add(std::int32_t number) {
  const std::uint32_t key = KeyOf(number);
  auto at = std::lower_bound(chunks_.begin(), chunks_.end(), HighOf(key),
                             [](const Chunk& c, std::uint16_t high) { return c.high < high; });
  // Inserting at the lower bound keeps the order, and the Insert below fills the new chunk at
  // once.
  if (at == chunks_.end() || at->high != HighOf(key)) at = chunks_.insert(at, Chunk{HighOf(key), {}, {}});
  if (!at->Insert(LowOf(key))) return false;
  ++count_;
  return true;
}

std::optional<std::int32_t> NumberSet::AtOrAfter(std::int32_t number) const {
  const std::uint32_t key = KeyOf(number);
  auto at = std::lower_bound(chunks_.begin(), chunks_.end(), HighOf(key),
                             [](const Chunk& c, std::uint16_t high) { return c.high < high; });
  if (at != chunks_.end() && at->high == HighOf(key)) {
    if (const auto low = at->AtOrAfter(LowOf(key))) return NumberOf(at->high, *low);
    ++at;
  }
  if (at == chunks_.end()) return std::nullopt;
  return NumberOf(at->high, *at->AtOrAfter(0));  // a chunk is never empty
}

std::optional<std::int32_t> NumberSet::AtOrBefore(std::int32_t number) const {
  const std::uint32_t key = KeyOf(number);
  auto after = std::upper_bound(chunks_.begin(), chunks_.end(), HighOf(key),
                                [](std::uint16_t high, const Chunk& c) { return high < c.high; });
  if (after == chunks_.begin()) return std::nullopt;
  auto at = std::prev(after);
  if (at->high == HighOf(key)) {
    if (const auto low = at->AtOrBefore(LowOf(key))) return NumberOf(at->high, *low);
    if (at == chunks_.begin()) return std::nullopt;
    --at;
  }
  return NumberOf(at->high, *at->AtOrBefore(0xFFFF));
}

void NumberSet::ForEach(const std::function<void(std::int32_t)>& visit) const {
  // Visits in ascending order. After 0xFFFF the loop must stop, since the next low would wrap to 0
  // and start over. The callback must not call Add, which can move the chunks.
  for (const Chunk& chunk : chunks_)
    for (auto low = chunk.AtOrAfter(0); low; low = *low == 0xFFFF ? std::nullopt : chunk.AtOrAfter(*low + 1))
      visit(NumberOf(chunk.high, *low));
}

}  // namespace tv::msgbase
