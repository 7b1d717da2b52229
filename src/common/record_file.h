// Record files (the fax queue, the reply outbox, the fax run's rejections):
// lines of records, each appended and committed on its own under a lock on
// one byte of a lock file, so that runs beside each other never interleave
// them.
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

// A record file rewritten whole, to drop what it need not keep: the new
// text is written to `newPath` and committed, the file at `path` erased and
// `newPath` renamed to it. Under the file's lock.
void RewriteRecordFile(const std::string& path, const std::string& newPath, const std::string& text);
// Under the file's lock, before anything else: a file at `newPath` beside
// the one at `path` is a rewrite cut short and erased; one without it is
// the file, renamed to `path`.
void SettleRewrite(const std::string& path, const std::string& newPath);
// The text of a file that may be being rewritten, read without its lock:
// `newPath`'s while a rewrite is between the erase and the rename.
std::string ReadRewrittenRecordFile(const std::string& path, const std::string& newPath);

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
