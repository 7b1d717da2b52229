// The work list "Rared.tmp" in the work directory: one line per exported
// message, sender name + "," + fax number + "," + exported file name. In the
// number field a "," is written "%2C" and a "%" "%25", so the field never
// holds a comma, whatever the caller typed; a sender name keeps its commas.
// The export writes the list, the batch builder reads it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/dos_text_file.h"

namespace tv::spool {

inline constexpr const char* kWorkListName = "Rared.tmp";

struct WorkListEntry {
  std::string senderName;
  std::string faxNumber;
  std::string fileName;
  friend bool operator==(const WorkListEntry&, const WorkListEntry&) = default;
};

// The line for an entry, at most 255 characters: a longer one loses the end
// of the sender name first, then the end of the number, never a separator
// or the file name. A control character in the sender name or the number
// (both come from the caller) becomes a blank (OnOneLine), so that no entry
// can end its line early and plant a line of its own.
std::string WorkListLine(const WorkListEntry& entry);

// Splits a line from the right: the file name after the last comma (without
// its trailing blanks), the number between the last two commas (its escapes
// undone), the sender name before them, commas and all. Without a comma, the
// whole line is the file name; with one comma, the number is empty.
WorkListEntry SplitWorkListLine(std::string_view line);

// Whether a name is a plain file name (no directory, drive, wildcard or
// control character), as every name the export gives is; a damaged list may
// hold others.
bool IsPlainFileName(std::string_view name);

// Reads the work list of a directory entry by entry, in file order (entry i
// is line i).
class WorkListReader {
 public:
  // False when there is no work list; anything but a regular file at its
  // name (a link, a FIFO) stops the program.
  bool Open(std::string_view workDir);
  // The next entry; false at the end of the list.
  bool Next(WorkListEntry& entry);
  void Close() { file_.Close(); }

 private:
  common::TextReader file_;
};


// Appends entries to the work list of a directory, creating it when it is
// missing. A last line that a power failure cut short is ended first, so
// that every entry keeps its line.
class WorkListWriter {
 public:
  explicit WorkListWriter(std::string_view workDir);
  void Write(const WorkListEntry& entry) { file_.WriteLine(WorkListLine(entry)); }
  void Commit() { file_.Commit(); }
  void Close() { file_.Close(); }

 private:
  common::TextWriter file_;
};

}  // namespace tv::spool
