/*
 * Turns work list entries into lines of limited length and back, and reads or appends them in a
 * given directory. A line is both fitted and split from the right: the file name comes first, then
 * the number, and the sender name gets what is left. Commas in the sender name do no harm because
 * those in the number are escaped.
 */
#include "spool/work_list.h"

#include <algorithm>

#include "common/text_helpers.h"

namespace tv::spool {
namespace {

constexpr char kFieldSeparator = ',';
constexpr std::size_t kSeparators = 2;

// How the number field writes the two characters that would make a line
// split wrongly: the separator, and the mark that starts an escape.
struct Escape {
  char plain;
  std::string_view written;
};
constexpr Escape kEscapes[] = {{',', "%2C"}, {'%', "%25"}};

// The number field, at most `room` characters; a number too long for the
// line loses its end (it is then no dialable number either).
std::string EscapedNumber(std::string_view number, std::size_t room) {
  std::string field;
  for (char c : number) {
    std::string written(1, c);
    for (const Escape& e : kEscapes)
      if (c == e.plain) written = e.written;
    // An escape goes in whole or not at all, so a cut number never ends in half of one such as
    // "%2".
    if (field.size() + written.size() > room) break;
    field += written;
  }
  return field;
}

// One pass from left to right, so "%252C" gives "%2C" and not a comma. A "%" that starts no known
// escape is kept as it is.
std::string UnescapedNumber(std::string_view field) {
  std::string number;
  while (!field.empty()) {
    std::size_t taken = 1;
    char c = field.front();
    for (const Escape& e : kEscapes)
      if (field.starts_with(e.written)) {
        c = e.plain;
        taken = e.written.size();
      }
    number += c;
    field.remove_prefix(taken);
  }
  return number;
}

}  // namespace

std::string WorkListLine(const WorkListEntry& entry) {
  // The min keeps the unsigned subtraction from wrapping. With a 12-character file name the number
  // has 255 - 14 = 241 characters of room; "555,12" takes 8 as "555%2C12", the tail is 22 long,
  // and 233 are left for the sender.
  const std::size_t numberRoom = common::kMaxText - std::min(common::kMaxText, entry.fileName.size() + kSeparators);
  const std::string tail = kFieldSeparator + EscapedNumber(common::OnOneLine(entry.faxNumber), numberRoom) +
                           kFieldSeparator + entry.fileName;
  const std::size_t senderRoom = common::kMaxText - std::min(common::kMaxText, tail.size());
  return common::ShortText(common::OnOneLine(entry.senderName).substr(0, senderRoom) + tail);
}

WorkListEntry SplitWorkListLine(std::string_view line) {
  WorkListEntry entry;
  // "Smith, J,555%2C1,A.TXT" gives the file "A.TXT", the number "555,1" and the sender "Smith, J".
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
  entry.faxNumber = UnescapedNumber(rest.substr(beforeNumber + 1));
  return entry;
}

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:*?") == std::string_view::npos &&
         std::none_of(name.begin(), name.end(), common::IsControlChar);
}

bool WorkListReader::Open(std::string_view workDir) {
  return file_.OpenIfPresent(std::string(workDir) + kWorkListName, platform::Links::kRefuse);
}

bool WorkListReader::Next(WorkListEntry& entry) {
  if (file_.AtEnd()) return false;
  // A blank or damaged line still yields an entry, so the entry numbers stay equal to the line
  // numbers.
  entry = SplitWorkListLine(file_.ReadLine());
  return true;
}

WorkListWriter::WorkListWriter(std::string_view workDir) {
  file_.Append(std::string(workDir) + kWorkListName, platform::Links::kRefuse);
  if (!file_.EndsAtLineStart()) file_.WriteLine("");
}

}  // namespace tv::spool
