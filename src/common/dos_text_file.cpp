/*
 * Reads and writes text files with DOS line ends and the Ctrl-Z end mark. TextReader hands out
 * bytes from a buffer through PeekByte, on which AtEnd and ReadLine rest. TextWriter collects
 * lines in pending_ and writes them at once or in blocks, depending on its mode; whatever needs
 * the true file position or end writes the pending lines first. Most errors stop the program
 * through CheckIo, while the Try methods and the two free functions return them to the caller.
 */
#include "common/dos_text_file.h"

#include <algorithm>
#include <cstdint>

#include "common/run_exit.h"
#include "common/text_helpers.h"
#include "platform/dos_clock.h"
#include "platform/text_bytes.h"

namespace tv::common {
namespace {

using platform::kCr;
using platform::kLf;
constexpr char kCtrlZ = 26;  // end mark of a DOS text file
constexpr std::string_view kLineEnd = "\r\n";
// How far back from the end of a file CutAtTextEnd looks for the end mark.
constexpr std::int64_t kEofSearchBlock = 128;
constexpr std::size_t kWriteBlock = 8192;

void CheckIo(platform::DosError error, std::string_view name) {
  if (error != platform::kOk) StopOnIoError(error, name);
}

}  // namespace

platform::DosError TextReader::Open(std::string_view dosName, platform::Links links) {
  const platform::IoResultScope checked;
  name_ = std::string(dosName);
  used_ = next_ = 0;
  endOfData_ = false;
  return file_.Open(dosName, platform::kReadOnlyDenyNone, links);
}

// Only a missing file or path gives false; any other error goes to CheckIo.
bool TextReader::OpenIfPresent(std::string_view dosName, platform::Links links) {
  const platform::DosError error = Open(dosName, links);
  if (error == platform::kFileNotFound || error == platform::kPathNotFound) return false;
  CheckIo(error, dosName);
  return true;
}

// Overwrites the buffer, so it may run only when every byte in it has been used. A read of no
// bytes marks the end, and PeekByte then stops asking for more.
void TextReader::Fill() {
  std::size_t got = 0;
  CheckIo(file_.Read(buffer_.data(), buffer_.size(), got), name_);
  used_ = got;
  next_ = 0;
  if (got == 0) endOfData_ = true;
}

int TextReader::PeekByte() {
  if (next_ == used_ && !endOfData_) Fill();
  if (next_ == used_) return -1;
  // The unsigned value keeps byte 0xFF (255) apart from the -1 that means the end.
  return static_cast<unsigned char>(buffer_[next_]);
}

bool TextReader::AtEnd() {
  const int c = PeekByte();
  // The end mark is not stepped over, so the reader stays at the end even when bytes follow it.
  return c < 0 || c == kCtrlZ;
}

// CR, LF and CR LF each end a line, and a last line without an end is returned too. At the end of
// the text the result is empty, just like an empty line, so callers test AtEnd first.
std::string TextReader::ReadLine() {
  std::string line;
  while (!AtEnd()) {
    const char c = static_cast<char>(PeekByte());
    ++next_;
    if (c == kLf) break;
    if (c == kCr) {
      // PeekByte refills the buffer if need be, so a CR LF split between two blocks is still one
      // line end.
      if (PeekByte() == kLf) ++next_;
      break;
    }
    // Bytes beyond the limit are dropped but still read, so that the next call starts at the next
    // line.
    if (line.size() < kMaxText) line += c;
  }
  return line;
}

void TextReader::Close() {
  if (file_.IsOpen()) CheckIo(file_.Close(), name_);
}

void TextWriter::Create(std::string_view dosName, platform::Links links) {
  CheckIo(StartFile(dosName, WriteMode::LineByLine, file_.Create(dosName, platform::kReadWriteDenyNone, links)),
          dosName);
}

platform::DosError TextWriter::TryCreate(std::string_view dosName, WriteMode mode) {
  return StartFile(dosName, mode, file_.Create(dosName, platform::kReadWriteDenyNone));
}

platform::DosError TextWriter::TryCreateNew(std::string_view dosName, WriteMode mode) {
  return StartFile(dosName, mode, file_.CreateNew(dosName, platform::kReadWriteDenyNone));
}

// `created` is the creation's result, checked by the caller: it does not stay pending.
platform::DosError TextWriter::StartFile(std::string_view dosName, WriteMode mode, platform::DosError created) {
  const platform::IoResultScope checked;
  name_ = std::string(dosName);
  mode_ = mode;
  pending_.clear();
  return created;
}

// True when the file was missing and has been created. Otherwise writing goes on at the end of the
// text, with an end mark near the end of the file cut off.
bool TextWriter::Append(std::string_view dosName, platform::Links links) {
  const platform::IoResultScope checked;
  name_ = std::string(dosName);
  mode_ = WriteMode::LineByLine;
  pending_.clear();
  const platform::DosError error = file_.Open(dosName, platform::kReadWriteDenyNone, links);
  if (error == platform::kFileNotFound) {
    Create(dosName, links);
    return true;
  }
  CheckIo(error, dosName);
  SeekToTextEnd();
  return false;
}

// With a size of 300 the search starts at 172; an end mark at index 100 of the block puts the text
// end at 272, and the file is cut there. The first mark in the block counts, one further back is
// not seen. On success the file stands at the text end.
platform::DosError CutAtTextEnd(platform::DosFile& file, std::int64_t& textEnd) {
  std::int64_t size = 0;
  if (platform::DosError e = file.Size(size); e != platform::kOk) return e;
  const std::int64_t blockStart = std::max<std::int64_t>(0, size - kEofSearchBlock);
  std::array<char, kEofSearchBlock> block{};
  std::size_t got = 0;
  if (platform::DosError e = file.Seek(blockStart); e != platform::kOk) return e;
  if (platform::DosError e = file.Read(block.data(), static_cast<std::size_t>(size - blockStart), got);
      e != platform::kOk)
    return e;
  const auto ctrlZ = std::find(block.begin(), block.begin() + got, kCtrlZ);
  textEnd = ctrlZ == block.begin() + got ? size : blockStart + (ctrlZ - block.begin());
  if (textEnd < size)
    if (platform::DosError e = file.Truncate(textEnd); e != platform::kOk) return e;
  return file.Seek(textEnd);
}

void TextWriter::SeekToTextEnd() {
  std::int64_t textEnd = 0;
  CheckIo(CutAtTextEnd(file_, textEnd), name_);
}

void TextWriter::WriteLine(std::string_view text) {
  // In the other mode lines stay in memory until they reach 8192 bytes or another method writes
  // them.
  pending_ += text;
  pending_ += kLineEnd;
  if (mode_ == WriteMode::LineByLine || pending_.size() >= kWriteBlock) WritePending();
}

void TextWriter::WritePending() {
  if (pending_.empty()) return;
  CheckIo(file_.Write(pending_.data(), pending_.size()), name_);
  pending_.clear();
}

void TextWriter::WriteLineAtEnd(std::string_view text) {
  // A byte far past any text, so that the lock never meets a reader's range.
  constexpr std::uint32_t kAppendLockByte = 0xFFFFFFF0;
  // Up to 100 tries with 10 ms between them, about a second; after that the line is written
  // without the lock.
  constexpr int kLockTries = 100;
  constexpr unsigned kLockRetryMs = 10;
  // Earlier lines belong at the present position, so they go out before the move to the end.
  WritePending();
  bool locked = false;
  for (int attempt = 0; attempt < kLockTries && !locked; ++attempt) {
    locked = file_.Lock(kAppendLockByte, 1) == platform::kOk;
    if (!locked) platform::DelayMilliseconds(kLockRetryMs);
  }
  std::int64_t size = 0;
  // The size is taken after the wait for the lock, because another program may have made the file
  // longer meanwhile.
  CheckIo(file_.Size(size), name_);
  CheckIo(file_.Seek(size), name_);
  pending_ += text;
  pending_ += kLineEnd;
  // Written here in either mode, so that the line is in the file before the lock is given up.
  WritePending();
  if (locked) file_.Unlock(kAppendLockByte, 1);
}

void TextWriter::Commit() {
  WritePending();
  CheckIo(file_.Commit(), name_);
}

platform::DosError EndsInLineFeed(platform::DosFile& file, std::int64_t end, bool& endsInLineFeed) {
  // An empty file counts as being at a line start, and there is no byte before position 0 to read.
  if (end == 0) {
    endsInLineFeed = true;
    return platform::kOk;
  }
  char last = 0;
  std::size_t got = 0;
  if (platform::DosError e = file.Seek(end - 1); e != platform::kOk) return e;
  if (platform::DosError e = file.Read(&last, 1, got); e != platform::kOk) return e;
  endsInLineFeed = got == 1 && last == kLf;
  // Reading moved the position; going back to `end` lets the next write carry on there.
  return file.Seek(end);
}

bool TextWriter::EndsAtLineStart() {
  WritePending();
  bool endsInLineFeed = false;
  CheckIo(EndsInLineFeed(file_, file_.Position(), endsInLineFeed), name_);
  return endsInLineFeed;
}

void TextWriter::Close() {
  if (!file_.IsOpen()) return;
  // Lines still held in memory would be missing from the file if it were closed first.
  WritePending();
  CheckIo(file_.Close(), name_);
}

}  // namespace tv::common
