#include "msgbase/fido/buffered_msg_file.h"

#include <algorithm>
#include <cstring>

namespace tv::msgbase::fido {

BufferedMsgFile::BufferedMsgFile(std::uint16_t windowSize) : bufSize_(windowSize) {
  buffer_.resize(windowSize);
  file_.recordSize = 1;
}

BufferedMsgFile::~BufferedMsgFile() {
  if (isOpen_) Close();
}

bool BufferedMsgFile::Open(std::string_view name, std::uint8_t mode) { return OpenOrCreate(name, mode, true); }

bool BufferedMsgFile::OpenExisting(std::string_view name, std::uint8_t mode) {
  return OpenOrCreate(name, mode, false);
}

bool BufferedMsgFile::OpenOrCreate(std::string_view name, std::uint8_t mode, bool create) {
  if (isOpen_ && !Close()) return false;
  const platform::IoResultScope checked;
  bool ok = BindFileName(file_, name);
  if (ok) {
    if (!create || FileExists(name)) {
      ok = file_.handle.Open(file_.name, mode) == 0;
    } else {
      ok = CreateNew(file_, 1, mode);
    }
  }
  isOpen_ = ok;
  position_ = 0;
  bufStart_ = kNoWindow;
  bufFill_ = 0;
  dirty_ = false;
  fileSize_ = ok ? static_cast<std::int32_t>(file_.handle.SizeWhenOpened()) : 0;
  return ok;
}

bool BufferedMsgFile::Close() {
  if (!isOpen_) return false;
  if (dirty_ && !FlushWindow()) return false;
  const bool ok = CloseFile(file_) == 0;
  if (ok) isOpen_ = false;
  return ok;
}

bool BufferedMsgFile::Commit() {
  if (!isOpen_ || (dirty_ && !FlushWindow())) return false;
  return file_.handle.Commit() == platform::kOk;
}

bool BufferedMsgFile::IsNamed(std::string_view name) const {
  platform::FileIdentity opened, named;
  return isOpen_ && file_.handle.Identity(opened) == platform::kOk &&
         platform::IdentityOf(name, named) == platform::kOk && opened == named;
}

// Below the known size the window is read only up to it, so that one read
// fills it (asking for more takes a second read to find the end); at or past
// it the read finds what another program may have appended since.
bool BufferedMsgFile::LoadWindowAt(std::int32_t pos) {
  if (dirty_ && !FlushWindow()) return false;
  if (pos < 0 || !SeekRecord(file_, static_cast<std::uint32_t>(pos))) return false;
  bufStart_ = pos;
  bufFill_ = 0;
  const std::uint32_t wanted = pos < fileSize_ ? std::min<std::uint32_t>(fileSize_ - pos, bufSize_) : bufSize_;
  std::uint32_t got = 0;
  if (!ReadRecords(file_, buffer_.data(), wanted, got)) return false;
  bufFill_ = static_cast<std::uint16_t>(std::min(got, bufSize_));
  return true;
}

// Bytes beyond the known size are the writer's own: the window starts at
// the position without reading what is not there.
bool BufferedMsgFile::StartWindowAt(std::int32_t pos) {
  if (dirty_ && !FlushWindow()) return false;
  bufStart_ = pos;
  bufFill_ = 0;
  return true;
}

// A seek only moves the position; the next transfer loads the window it
// needs.
bool BufferedMsgFile::SeekTo(std::int32_t pos) {
  if (!isOpen_ || pos < 0) return false;
  position_ = pos;
  return true;
}

// Without a loaded window there is nothing to write back: that is no failure,
// else the file could never be closed again.
bool BufferedMsgFile::FlushWindow() {
  if (bufStart_ == kNoWindow) return true;
  const bool ok = bufStart_ >= 0 && SeekRecord(file_, static_cast<std::uint32_t>(bufStart_)) &&
                  WriteRecords(file_, buffer_.data(), bufFill_);
  if (bufStart_ + bufFill_ > fileSize_) fileSize_ = bufStart_ + bufFill_;
  dirty_ = !ok;
  return ok;
}

std::span<const std::uint8_t> BufferedMsgFile::WindowAt(std::int32_t pos) const {
  if (!isOpen_ || !InsideWindow(pos)) return {};
  return std::span(buffer_).subspan(static_cast<std::size_t>(pos - bufStart_),
                                    static_cast<std::size_t>(bufStart_ + bufFill_ - pos));
}

bool BufferedMsgFile::ReadBytes(void* dest, std::uint16_t count, std::uint16_t& got) {
  got = 0;
  if (!isOpen_) return false;
  while (got < count) {
    if (!InsideWindow(position_) && !LoadWindowAt(position_)) return false;
    if (!InsideWindow(position_)) break;  // the end of the file
    const std::int32_t n = std::min<std::int32_t>(count - got, bufFill_ - WindowOffset());
    std::memcpy(static_cast<std::uint8_t*>(dest) + got, buffer_.data() + WindowOffset(), n);
    got = static_cast<std::uint16_t>(got + n);
    position_ += n;
  }
  return true;
}

bool BufferedMsgFile::WriteBytes(const void* src, std::uint16_t count) {
  if (!isOpen_) return false;
  std::uint16_t written = 0;
  while (written < count) {
    if (!WindowTakesWriteAt(position_) && !MoveWindowForWrite(position_)) return false;
    std::int32_t n = count - written;
    if (bufFill_ == 0 || position_ >= fileSize_) {
      // Grow over bytes not yet in the file; never shrink over dirty bytes.
      const std::int32_t reach = std::min<std::int32_t>(WindowOffset() + n, static_cast<std::int32_t>(bufSize_));
      bufFill_ = static_cast<std::uint16_t>(std::max<std::int32_t>(bufFill_, reach));
    }
    n = std::min<std::int32_t>(n, bufFill_ - WindowOffset());
    if (n <= 0) return false;
    std::memcpy(buffer_.data() + WindowOffset(), static_cast<const std::uint8_t*>(src) + written, n);
    written = static_cast<std::uint16_t>(written + n);
    dirty_ = true;
    position_ += n;
  }
  return !HoldsAppendedBytes() || FlushWindow();
}

// Inside the window, or past the end of the file where the window reaches
// the position and still has room to grow over it.
bool BufferedMsgFile::WindowTakesWriteAt(std::int32_t pos) const {
  if (InsideWindow(pos)) return true;
  const bool grows = pos >= fileSize_ && pos == bufStart_ + bufFill_ && bufFill_ < bufSize_;
  return bufStart_ != kNoWindow && grows;
}

bool BufferedMsgFile::MoveWindowForWrite(std::int32_t pos) {
  return pos < fileSize_ ? LoadWindowAt(pos) : StartWindowAt(pos);
}

std::int32_t BufferedMsgFile::CurrentSize() {
  const platform::IoResultScope checked;
  std::int64_t size = 0;
  if (!file_.handle.IsOpen() || file_.handle.Size(size) != 0) size = 0;
  return static_cast<std::int32_t>(size);
}

}  // namespace tv::msgbase::fido
