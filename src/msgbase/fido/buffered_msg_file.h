// A random-access byte file seen through one window of its bytes: the many
// one-byte and one-word accesses of the Fido base at scattered offsets become
// block transfers.
//
// The window holds `bufFill` valid bytes from file offset `bufStart` (-10 when
// no window is loaded). A seek only sets the position; a transfer at a
// position outside the window writes a dirty window back and reads up to
// `bufSize` bytes from there. Writing past the end of the file grows the
// window over the bytes given, and the bytes a write appends reach the file
// before it returns (a long one in blocks of `bufSize`). Bytes written inside
// the file stay in the window until it moves, at Commit, at Close, or when
// the object is destroyed.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "msgbase/shared_file.h"

namespace tv::msgbase::fido {

class BufferedMsgFile {
 public:
  // Create: allocates the window (throws std::bad_alloc when it cannot).
  explicit BufferedMsgFile(std::uint16_t windowSize);
  // Destroy: closes an open file (result ignored) and frees the window.
  virtual ~BufferedMsgFile();
  BufferedMsgFile(const BufferedMsgFile&) = delete;
  BufferedMsgFile& operator=(const BufferedMsgFile&) = delete;

  // Opens the named file, creating it empty when it does not exist. An open
  // file is closed first. No retries.
  virtual bool Open(std::string_view name, std::uint8_t mode);
  // Opens the named file only when it exists: a message file that another
  // program erased meanwhile must not come back as an empty file.
  bool OpenExisting(std::string_view name, std::uint8_t mode);
  virtual bool Close();
  // Delivers up to `count` bytes from the position; fewer at the end of the
  // file, which is still a success.
  virtual bool ReadBytes(void* dest, std::uint16_t count, std::uint16_t& got);
  virtual bool WriteBytes(const void* src, std::uint16_t count);
  virtual bool SeekTo(std::int32_t pos);
  virtual bool FlushWindow();
  // The size the system reports (0 when it cannot tell).
  virtual std::int32_t CurrentSize();
  // The size the system reported at Open, grown by the bytes written back
  // since: no system call.
  std::int32_t KnownSize() const { return fileSize_; }
  // The bytes the window holds from file offset `pos` on; empty when it
  // holds none there.
  std::span<const std::uint8_t> WindowAt(std::int32_t pos) const;

  // Writes a dirty window back and forces the file's bytes to disk.
  bool Commit();
  // Whether the name stands for the open file now (not erased, not replaced
  // by another file under that name).
  bool IsNamed(std::string_view name) const;

  bool IsOpen() const { return isOpen_; }
  std::int32_t Position() const { return position_; }

 private:
  static constexpr std::int32_t kNoWindow = -10;

  bool InsideWindow(std::int32_t pos) const { return bufStart_ <= pos && pos <= bufStart_ + bufFill_ - 1; }
  bool HoldsAppendedBytes() const { return dirty_ && bufStart_ + bufFill_ > fileSize_; }
  std::int32_t WindowOffset() const { return position_ - bufStart_; }
  bool LoadWindowAt(std::int32_t pos);
  bool StartWindowAt(std::int32_t pos);
  bool WindowTakesWriteAt(std::int32_t pos) const;
  bool MoveWindowForWrite(std::int32_t pos);
  bool OpenOrCreate(std::string_view name, std::uint8_t mode, bool create);

  RecordFile file_;
  std::vector<std::uint8_t> buffer_;
  std::int32_t bufStart_ = kNoWindow;
  std::uint32_t bufSize_ = 0;
  std::uint16_t bufFill_ = 0;
  std::int32_t fileSize_ = 0;
  bool dirty_ = false;
  bool isOpen_ = false;
  std::int32_t position_ = 0;
};

}  // namespace tv::msgbase::fido
