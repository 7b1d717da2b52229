// DOS text files: the configuration, the activity log, the work list, the
// exported messages, the list files and the batch. Lines end in CR LF when written; a reader takes
// CR LF, a lone CR or a lone LF as a line end, and a Ctrl-Z byte as the end
// of the file. Lines are cut to 255 characters, the rest of a longer line is
// skipped. Any I/O failure on an open file stops the program.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/dos_error.h"
#include "platform/dos_file.h"

namespace tv::common {

class TextReader {
 public:
  // Opens the file read-only, deny none. The error is returned (and taken
  // from the pending I/O result), so the caller decides what a failure means.
  platform::DosError Open(std::string_view dosName, platform::Links links = platform::Links::kFollow);
  // The same for a file that may be absent: false when it does not exist;
  // any other failure (such as a FIFO or a link where `links` refuses one)
  // stops the program.
  bool OpenIfPresent(std::string_view dosName, platform::Links links = platform::Links::kFollow);
  bool AtEnd();
  // The next line without its line end; "" at the end of the file.
  std::string ReadLine();
  void Close();

 private:
  int PeekByte();  // -1 at the end of the data
  void Fill();

  platform::DosFile file_;
  std::string name_;
  std::array<char, 4096> buffer_{};
  std::size_t used_ = 0, next_ = 0;
  bool endOfData_ = false;
};

// How the lines reach the file: each one as it is written (the log, which
// others may read while we run, and every file opened by Create or Append),
// or gathered into blocks that are written when full and at Close (a file
// made whole and only then used, such as an exported message).
enum class WriteMode { LineByLine, InBlocks };

// Puts the position at the end of the text, as the DOS run-time appends: at
// the first Ctrl-Z end mark of the file's last 128 bytes, which is cut off
// with everything after it, or at the end of the file.
platform::DosError CutAtTextEnd(platform::DosFile& file, std::int64_t& textEnd);

// Whether the byte before `end` is a LF (an empty file counts as ending in
// one), in `endsInLineFeed`, which is set only when the byte could be read;
// the position is left at `end`.
platform::DosError EndsInLineFeed(platform::DosFile& file, std::int64_t end, bool& endsInLineFeed);

class TextWriter {
 public:
  // Creates the file, replacing an existing one; failure stops the program.
  void Create(std::string_view dosName, platform::Links links = platform::Links::kFollow);
  // Opens the file for appending, creating it when it does not exist; an
  // existing file is never truncated. Writing starts at the first Ctrl-Z
  // end mark of the file's last 128 bytes, as the DOS run-time appends.
  // True when the file was created.
  bool Append(std::string_view dosName, platform::Links links = platform::Links::kFollow);
  // Creates the file; a failure is returned (and taken from the pending
  // I/O result) instead of stopping. Lines not yet written when the writer
  // ends without Close are lost.
  platform::DosError TryCreate(std::string_view dosName, WriteMode mode = WriteMode::InBlocks);
  // The same for a file that must not exist yet: an existing one (in any
  // letter case) is kFileExists and stays untouched.
  platform::DosError TryCreateNew(std::string_view dosName, WriteMode mode = WriteMode::InBlocks);
  void WriteLine(std::string_view text);
  // For a file that other programs append to at the same time (the activity
  // log of tarvelin and tarvelin-batch): the line goes to the end the file
  // has now, under a lock that the other appenders through this code take
  // too, so that no line overwrites another.
  void WriteLineAtEnd(std::string_view text);
  // Forces what was written to disk; a failure stops the program.
  void Commit();
  // Whether the file is empty or its last byte ends a line (LF); a line cut
  // short by a power failure does not.
  bool EndsAtLineStart();
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

 private:
  // Starts writing a file just created (or not: `created` is returned).
  platform::DosError StartFile(std::string_view dosName, WriteMode mode, platform::DosError created);
  void SeekToTextEnd();
  void WritePending();

  platform::DosFile file_;
  std::string name_;
  WriteMode mode_ = WriteMode::LineByLine;
  std::string pending_;  // lines gathered in WriteMode::InBlocks
};

}  // namespace tv::common
