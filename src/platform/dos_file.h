// A DOS file handle on a POSIX descriptor: sharing modes, positioned block
// transfers, byte-range locks and commit, each reporting a DosError.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_error.h"

namespace tv::platform {

// The DOS open-mode byte: access in bits 0-2, sharing in bits 4-6.
inline constexpr std::uint8_t kReadOnlyDenyNone = 64;    // 0x40
inline constexpr std::uint8_t kReadWriteDenyNone = 66;   // 0x42
inline constexpr std::uint8_t kReadWriteDenyWrite = 34;  // 0x22

class DosFile {
 public:
  DosFile() = default;
  ~DosFile();
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  // Opens an existing file. Deny-write (34) is emulated with a lock that
  // makes a second deny-write or any write opener through this code fail
  // with kAccessDenied.
  DosError Open(std::string_view dosName, std::uint8_t mode);
  // Creates the file, or truncates it when it exists (keeping its name).
  DosError Create(std::string_view dosName, std::uint8_t mode = kReadWriteDenyNone);
  DosError Close();
  bool IsOpen() const { return fd_ >= 0; }

  DosError Seek(std::int64_t offset);  // a position past the end is allowed
  std::int64_t Position() const { return position_; }
  DosError Size(std::int64_t& size) const;
  DosError Truncate(std::int64_t size);

  // Reads up to `count` bytes at the current position; a short read at the
  // end of the file is a success.
  DosError Read(void* buffer, std::size_t count, std::size_t& got);
  // Writes all `count` bytes or reports an error (kDiskWrite when short).
  DosError Write(const void* buffer, std::size_t count);

  // Byte-range locks (open-file-description locks): a refusal is
  // kLockViolation.
  DosError Lock(std::uint32_t offset, std::uint32_t length);
  DosError Unlock(std::uint32_t offset, std::uint32_t length);
  DosError Commit();

  const std::string& HostName() const { return hostName_; }
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
  std::int64_t position_ = 0;
  std::string hostName_;
};

// Renames a file; never replaces an existing one (kAccessDenied then, as DOS).
DosError RenameFile(std::string_view from, std::string_view to);
DosError EraseFile(std::string_view dosName);

// Creates a new file with a unique name in the directory, closes it and
// returns its DOS path (directory text as given + name) in `path`.
DosError CreateUniqueFile(std::string_view dosDir, std::string& path);

}  // namespace tv::platform
