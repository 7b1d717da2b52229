// What a structural check of an area reports: each thing that does not hold,
// with the file and the byte offset where it was found. A fault is damage
// that makes reading or writing the area go wrong; a note is a habit of
// other software that every reader handles, or a change that the next open
// finishes. A report without faults is a sound area.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tv::msgbase {

enum class Severity { Fault, Note };

struct AreaProblem {
  std::string file;          // the file's name as found on disk
  std::uint64_t offset = 0;  // byte offset in that file
  std::string what;          // in words, e.g. "index entry 3 points past the end of the file"
  Severity severity = Severity::Fault;
  friend bool operator==(const AreaProblem&, const AreaProblem&) = default;
};

using AreaReport = std::vector<AreaProblem>;

// The finding of a file that the check could not open, with the error.
inline AreaProblem CannotBeOpened(std::string file, unsigned error) {
  return {std::move(file), 0, "cannot be opened (error " + std::to_string(error) + ")"};
}

inline std::size_t CountOf(const AreaReport& report, Severity severity) {
  return static_cast<std::size_t>(
      std::count_if(report.begin(), report.end(), [severity](const AreaProblem& p) { return p.severity == severity; }));
}

}  // namespace tv::msgbase
