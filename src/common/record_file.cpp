/*
 * Reads, appends to and replaces whole text files; a failure with no meaning of its own goes
 * through Check, which throws RunExit. Appending measures the file, looks at its last byte and
 * writes at the measured end, so the caller must hold a RecordFileLock across the whole call. A
 * rewrite leaves at least one complete copy on disk at each step, and SettleRewrite tells from the
 * names that exist how far an interrupted one came.
 */
#include "common/record_file.h"

#include "common/run_exit.h"
#include "platform/dos_clock.h"
#include "platform/dos_path.h"

namespace tv::common {
namespace {

constexpr int kLockTries = 1000;  // 20 ms apart: 20 seconds
constexpr unsigned kLockDelayMs = 20;

void Check(platform::DosError error, const std::string& name) {
  if (error != platform::kOk) StopOnIoError(error, name);
}

void EraseIfThere(const std::string& path) {
  const platform::DosError error = platform::EraseFile(path);
  // The error is already held in a local, so the pending result is cleared; otherwise a tolerated
  // missing file could surface later as a leftover I/O error.
  platform::TakeIoResult();
  if (error != platform::kOk && error != platform::kFileNotFound) Check(error, path);
}

void WriteNewFile(const std::string& path, const std::string& text) {
  platform::DosFile file;
  Check(file.Create(path, platform::kReadWriteDenyNone, platform::Links::kRefuse), path);
  platform::TakeIoResult();
  Check(file.Write(text.data(), text.size()), path);
  // The text must be on disk before RewriteRecordFile erases the old file, because SettleRewrite
  // takes a new file that stands alone as complete.
  Check(file.Commit(), path);
  Check(file.Close(), path);
  platform::TakeIoResult();
}

// The directory part of a DOS path, for committing it.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

std::string ReadRecordFile(const std::string& path) {
  platform::DosFile file;
  const platform::DosError error = file.Open(path, platform::kReadOnlyDenyNone, platform::Links::kRefuse);
  platform::TakeIoResult();
  if (error == platform::kFileNotFound) return "";
  Check(error, path);
  std::int64_t size = 0;
  Check(file.Size(size), path);
  std::string text(static_cast<std::size_t>(size), '\0');
  std::size_t got = 0;
  Check(file.Read(text.data(), text.size(), got), path);
  text.resize(got);
  file.Close();
  platform::TakeIoResult();
  return text;
}

void AppendRecord(const std::string& path, const std::string& record) {
  platform::DosFile file;
  Check(file.OpenOrCreate(path, platform::kReadWriteDenyNone, platform::Links::kRefuse), path);
  platform::TakeIoResult();
  std::int64_t size = 0;
  Check(file.Size(size), path);
  std::string text = record;
  if (size > 0) {
    char last = 0;
    std::size_t got = 0;
    Check(file.Seek(size - 1), path);
    Check(file.Read(&last, 1, got), path);
    // With "B" left torn at the end, appending "C\r\n" writes "\r\nC\r\n" in one go, so B stays a
    // line of its own and C remains readable.
    if (last != '\n') text = "\r\n" + text;
  }
  Check(file.Seek(size), path);
  Check(file.Write(text.data(), text.size()), path);
  Check(file.Commit(), path);
  Check(file.Close(), path);
  platform::TakeIoResult();
}

// The views point into `text`, which must outlive them unchanged. Blank lines are kept, but a
// final LF adds no empty line: "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::string_view> RecordLines(const std::string& text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

void RewriteRecordFile(const std::string& path, const std::string& newPath, const std::string& text) {
  WriteNewFile(newPath, text);
  EraseIfThere(path);
  SettleRewrite(path, newPath);
}

void SettleRewrite(const std::string& path, const std::string& newPath) {
  if (!platform::NameIsTaken(newPath)) return;
  if (platform::NameIsTaken(path)) {
    // The erase of the old file never happened, so that one is whole, while the new one may be
    // half written.
    EraseIfThere(newPath);
    return;
  }
  Check(platform::RenameFile(newPath, path), path);
  platform::TakeIoResult();
  Check(platform::CommitFileSystemOf(DirectoryOf(path)), path);
}

std::string ReadRewrittenRecordFile(const std::string& path, const std::string& newPath) {
  if (!platform::NameIsTaken(path) && platform::NameIsTaken(newPath)) return ReadRecordFile(newPath);
  return ReadRecordFile(path);
}

RecordFileLock::RecordFileLock(const std::string& path, std::uint32_t offset) {
  Check(file_.OpenOrCreate(path, platform::kReadWriteDenyNone, platform::Links::kRefuse), path);
  platform::TakeIoResult();
  for (int i = 0;; ++i) {
    const platform::DosError error = file_.Lock(offset, 1);
    if (error == platform::kOk) return;
    // Only a lock held elsewhere is worth waiting for; another error stops at once, and so does
    // the violation after 1000 waits.
    if (error != platform::kLockViolation || i == kLockTries) Check(error, path);
    platform::DelayMilliseconds(kLockDelayMs);
  }
}

// The result of Close is not checked, since Check throws and an exception leaving a destructor
// would terminate the program.
RecordFileLock::~RecordFileLock() {
  file_.Close();
  platform::TakeIoResult();
}

}  // namespace tv::common
