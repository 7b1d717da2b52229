// Record files (the fax queue, the reply outbox): lines of records, each
// appended and committed on its own under a lock on one byte of a lock
// file, so that runs beside each other never interleave them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_file.h"

namespace tv::common {

// The whole file; "" when there is none. Any other failure stops the run.
std::string ReadRecordFile(const std::string& path);

// The lines of a record file's text, without their line ends.
std::vector<std::string_view> RecordLines(const std::string& text);

// Appends a record (ending in CR LF) and commits it. Each record starts on
// a line of its own: one torn by a crash is ended before the next.
void AppendRecord(const std::string& path, const std::string& record);

// Held while it lives: a lock on byte `offset` of the file at `path`,
// waited for up to 20 seconds; a lock still held then stops the run.
class RecordFileLock {
 public:
  RecordFileLock(const std::string& path, std::uint32_t offset);
  ~RecordFileLock();
  RecordFileLock(const RecordFileLock&) = delete;
  RecordFileLock& operator=(const RecordFileLock&) = delete;

 private:
  platform::DosFile file_;
};

}  // namespace tv::common
