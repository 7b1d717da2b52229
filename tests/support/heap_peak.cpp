/*
 * Counts the usable bytes of the blocks that the replaced operators hand out and take back. The
 * new operators end in TakeOrNull and the delete operators in Give, so the running total stays
 * balanced. A reset stores that total as both base and peak, and a reading is their difference.
 */
#include "support/heap_peak.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> held{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> base{0};

void* TakeOrNull(std::size_t size) noexcept {
  // malloc(0) may return null, which Take would turn into std::bad_alloc, although operator new
  // must give a pointer for size 0.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) return nullptr;
  const std::size_t now = held += malloc_usable_size(block);
  // A failed exchange reloads `seen` with the current peak, so the loop also ends when another
  // thread has stored a higher one.
  for (std::size_t seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
  }
  return block;
}

void* Take(std::size_t size) {
  void* block = TakeOrNull(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void Give(void* block) noexcept {
  if (block == nullptr) return;
  held -= malloc_usable_size(block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Take(size); }
void* operator new[](std::size_t size) { return Take(size); }
void operator delete(void* block) noexcept { Give(block); }
void operator delete[](void* block) noexcept { Give(block); }
void operator delete(void* block, std::size_t) noexcept { Give(block); }
void operator delete[](void* block, std::size_t) noexcept { Give(block); }
// The forms that return no block instead of throwing (std::stable_sort's
// buffer) must pair with the same delete.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return TakeOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return TakeOrNull(size); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Give(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Give(block); }

namespace tv::testing {

void ResetHeapPeak() {
  base = held.load();
  peak = base.load();
}

std::size_t HeapPeakSinceReset() { return peak - base; }

}  // namespace tv::testing
