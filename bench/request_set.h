// The requests of a benchmark area, made the same way every time from their
// index, so that the area builder and the floor program agree on every byte
// without reading each other's files.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tv::bench {

struct BenchRequest {
  std::string from, to, subject;
  std::vector<std::string> lines;  // the letter; the first line is never exported
};

BenchRequest RequestAt(int index);

// The lines of Secure.lst and numbers.bad for lists of `count` lines.
std::vector<std::string> SecureListLines(int count);
std::vector<std::string> BarredListLines(int count);

// The area identifier of line 5 of the configuration for a format name
// (hudson, fido, squish, jam, ezycom), relative to the board directory.
std::string AreaIdFor(std::string_view format);

}  // namespace tv::bench
