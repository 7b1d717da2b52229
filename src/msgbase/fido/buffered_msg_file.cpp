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
  bool ok = BindFileName(file_, name);
  if (ok) {
    if (FileExists(name) || !create) {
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
  fileSize_ = CurrentSize();
  platform::TakeIoResult();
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

bool BufferedMsgFile::LoadWindowAt(std::int32_t pos) {
  if (dirty_ && !FlushWindow()) return false;
  if (pos < 0 || !SeekRecord(file_, static_cast<std::uint32_t>(pos))) return false;
  bufStart_ = pos;
  bufFill_ = 0;
  if (CurrentSize() == pos) return true;
  std::uint32_t got = 0;
  if (!ReadRecords(file_, buffer_.data(), bufSize_, got)) return false;
  bufFill_ = static_cast<std::uint16_t>(std::min(got, bufSize_));
  return true;
}

bool BufferedMsgFile::SeekTo(std::int32_t pos) {
  if (!isOpen_) return false;
  if (!InsideWindow(pos) && !LoadWindowAt(pos)) return false;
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

bool BufferedMsgFile::ReadBytes(void* dest, std::uint16_t count, std::uint16_t& got) {
  got = 0;
  bool failed = !SeekTo(position_);
  while (got < count && !failed) {
    const std::int32_t n = std::min<std::int32_t>(count - got, bufFill_ - WindowOffset());
    std::memcpy(static_cast<std::uint8_t*>(dest) + got, buffer_.data() + WindowOffset(), n);
    got = static_cast<std::uint16_t>(got + n);
    failed = !SeekTo(position_ + n);
    if (bufFill_ == 0) break;  // the end of the file
  }
  return !failed;
}

bool BufferedMsgFile::WriteBytes(const void* src, std::uint16_t count) {
  std::uint16_t written = 0;
  // Past the end of the file the window that starts at the position is grown
  // instead of reloaded; anywhere else the window must hold the position.
  const bool windowReaches = bufStart_ <= position_ && position_ <= bufStart_ + bufFill_;
  bool failed = (position_ < fileSize_ || !windowReaches) && !SeekTo(position_);
  while (written < count && !failed) {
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
    failed = !SeekTo(position_ + n);
  }
  return !failed;
}

std::int32_t BufferedMsgFile::CurrentSize() {
  std::int64_t size = 0;
  if (!file_.handle.IsOpen() || file_.handle.Size(size) != 0) size = 0;
  platform::TakeIoResult();
  return static_cast<std::int32_t>(size);
}

}  // namespace tv::msgbase::fido
