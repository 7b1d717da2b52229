// The progress journal "rared.prg" beside rared.run in the fax directory:
// what the runner has done, so that a runner stopped anywhere is resumed
// after the last command it recorded. One record per line (CR LF), each
// written and committed on its own; a record ends in a "." field, so a
// record cut short by a crash is no record:
//   C <line> <error level> .   the command on that line of rared.run has run
//   R <line> .                 the job starting on that line has been reported
//   K <key> .                  what the journal belongs to: the fax queue's
//                              number of the batch, or the queued job and
//                              its try (a journal of another key is stale)
// The journal belongs to the rared.run beside it: it is erased before a new
// batch is taken over and after rared.run is removed.
#pragma once
#include <map>
#include <set>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_file.h"

namespace tv::batch {

inline constexpr const char* kProgressName = "rared.prg";

struct Progress {
  std::map<int, int> errorLevels;  // by line number: the commands that have run
  std::set<int> reportedJobs;      // by first line
  std::string key;                 // empty when none is recorded
};

class ProgressJournal {
 public:
  explicit ProgressJournal(std::string dosPath) : path_(std::move(dosPath)) {}

  Progress Load() const;
  platform::DosError RecordCommand(int line, int errorLevel);
  platform::DosError RecordReported(int firstLine);
  platform::DosError RecordKey(const std::string& key);
  platform::DosError Close();

 private:
  platform::DosError Append(const std::string& record, bool commit);

  std::string path_;
  platform::DosFile file_;
};

}  // namespace tv::batch
