// The bytes the test program holds through operator new, and the most it
// held since a reset: what a test of memory that must not grow with the
// size of an area reads. The support library's operator new and delete
// (malloc and free, counted) replace the global ones of every test program
// that links it.
#pragma once
#include <cstddef>

namespace tv::testing {

// Starts a new peak from what is held now.
void ResetHeapPeak();

// The most held at once since ResetHeapPeak, above what was held then.
std::size_t HeapPeakSinceReset();

}  // namespace tv::testing
