#include "faxrun/work_list.h"

#include "common/text_helpers.h"

namespace tv::faxrun {
namespace {

constexpr char kFieldSeparator = ',';

std::string OnOneLine(std::string_view field) {
  std::string text(field);
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == 26) c = ' ';
  return text;
}

}  // namespace

std::string WorkListLine(const WorkListEntry& entry) {
  return common::ShortText(OnOneLine(entry.senderName) + kFieldSeparator + OnOneLine(entry.faxNumber) +
                           kFieldSeparator + entry.fileName);
}

WorkListEntry SplitWorkListLine(std::string_view line) {
  WorkListEntry entry;
  const std::size_t first = line.find(kFieldSeparator);
  if (first == std::string_view::npos) {
    entry.fileName = common::TrimRight(line);
    return entry;
  }
  const std::size_t last = line.rfind(kFieldSeparator);
  entry.senderName = std::string(line.substr(0, first));
  if (last > first) entry.faxNumber = std::string(line.substr(first + 1, last - first - 1));
  entry.fileName = common::TrimRight(line.substr(last + 1));
  return entry;
}

}  // namespace tv::faxrun
