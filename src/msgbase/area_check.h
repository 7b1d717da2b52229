// What a structural check of an area reports: each thing that does not hold,
// with the file and the byte offset where it was found. An empty report is a
// sound area.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tv::msgbase {

struct AreaProblem {
  std::string file;          // the file's name as found on disk
  std::uint64_t offset = 0;  // byte offset in that file
  std::string what;          // in words, e.g. "index entry 3 points past the end of the file"
  friend bool operator==(const AreaProblem&, const AreaProblem&) = default;
};

using AreaReport = std::vector<AreaProblem>;

}  // namespace tv::msgbase
