// The fields of a journal record line: words separated by blanks, numbers
// in decimal. A field that is not wholly a number reads as none, so a record
// cut short by a crash is told apart from a whole one.
#pragma once
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

namespace tv::common {

// The last field of a record whose fields a power failure could cut to other
// valid values (a shorter size, a shorter name): a record without it is none.
inline constexpr std::string_view kRecordEnd = ".";

inline std::vector<std::string_view> RecordFields(std::string_view record) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < record.size()) {
    while (at < record.size() && record[at] == ' ') ++at;
    const std::size_t end = std::min(record.find(' ', at), record.size());
    if (end > at) fields.push_back(record.substr(at, end - at));
    at = end;
  }
  return fields;
}

template <typename Number>
std::optional<Number> RecordNumber(std::string_view field) {
  Number value{};
  const auto [stop, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || stop != field.data() + field.size()) return std::nullopt;
  return value;
}

}  // namespace tv::common
