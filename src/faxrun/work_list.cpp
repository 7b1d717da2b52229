/*
 * Writes and reads the lines of the work list, one request a line as sender, number and file name
 * with commas between. WorkListLine joins the fields, and SplitWorkListLine takes them apart for
 * WorkListReader.
 */
#include "faxrun/work_list.h"

#include "common/text_helpers.h"

namespace tv::faxrun {
namespace {

constexpr char kFieldSeparator = ',';

}  // namespace

std::string WorkListLine(const WorkListEntry& entry) {
  return common::ShortText(common::OnOneLine(entry.senderName) + kFieldSeparator + common::OnOneLine(entry.faxNumber) +
                           kFieldSeparator + entry.fileName);
}

WorkListEntry SplitWorkListLine(std::string_view line) {
  WorkListEntry entry;
  // The split runs from the right because a sender's name may hold commas: "Sales,
  // North,555-1234,17.txt" gives file 17.txt, number 555-1234 and sender "Sales, North". With one
  // comma the number stays empty; with none only the file name is set.
  const std::size_t last = line.rfind(kFieldSeparator);
  if (last == std::string_view::npos) {
    entry.fileName = common::TrimRight(line);
    return entry;
  }
  entry.fileName = common::TrimRight(line.substr(last + 1));
  const std::string_view rest = line.substr(0, last);
  const std::size_t beforeNumber = rest.rfind(kFieldSeparator);
  if (beforeNumber == std::string_view::npos) {
    entry.senderName = std::string(rest);
    return entry;
  }
  entry.senderName = std::string(rest.substr(0, beforeNumber));
  entry.faxNumber = std::string(rest.substr(beforeNumber + 1));
  return entry;
}

bool IsPlainFileName(std::string_view name) {
  // Separators, colons and wildcards are refused, so the name stays a single entry of the
  // directory it is joined to.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:*?") == std::string_view::npos;
}

bool WorkListReader::Open(std::string_view workDir) {
  return file_.OpenIfPresent(std::string(workDir) + kWorkListName, platform::Links::kRefuse);
}

bool WorkListReader::Next(WorkListEntry& entry) {
  if (file_.AtEnd()) return false;
  entry = SplitWorkListLine(file_.ReadLine());
  return true;
}

WorkListWriter::WorkListWriter(std::string_view workDir) {
  file_.Append(std::string(workDir) + kWorkListName, platform::Links::kRefuse);
  if (!file_.EndsAtLineStart()) file_.WriteLine("");
}

}  // namespace tv::faxrun
