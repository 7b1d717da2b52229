// A DOS file handle on a POSIX descriptor: sharing modes, positioned block
// transfers, byte-range locks and commit, each reporting a DosError.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_error.h"

struct stat;

namespace tv::platform {

// Which file a handle or a name refers to: two names or handles of one file
// have the same identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The DOS open-mode byte: access in bits 0-2, sharing in bits 4-6.
inline constexpr std::uint8_t kReadOnlyDenyNone = 64;    // 0x40
inline constexpr std::uint8_t kReadWriteDenyNone = 66;   // 0x42
inline constexpr std::uint8_t kReadWriteDenyWrite = 34;  // 0x22

// What opening a name that is a symbolic link does. Either way a handle
// only ever holds a regular file: a link that leads nowhere, a directory, a
// FIFO, a device or a socket at the name is kAccessDenied, and no open blocks
// on a FIFO. And no file is ever created through a link: a name a link holds
// is taken, even when the link leads nowhere.
enum class Links {
  kFollow,  // a link to an existing regular file is that file (what an operator may link)
  kRefuse,  // the program's own working files: a link at the name is kAccessDenied
};

// Every operation that fails also leaves its error as the pending I/O result
// (dos_error.h), except Lock, Unlock and Commit. An operation on a handle
// that is not open is kFileNotOpen (kInvalidHandle for the locks).
// The directory for temporary files, ending in '/': $TMPDIR, else /tmp.
std::string TemporaryDirectory();

class DosFile {
 public:
  DosFile() = default;
  ~DosFile();
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  // Opens an existing file (any letter case). Deny-write (34) is emulated
  // with a lock that makes a second deny-write or any read-write opener
  // through this code, in this or another process, fail with kAccessDenied;
  // a deny-write open fails in the same way while a read-write opener is
  // there. Read-only openers never conflict. Anything but a regular file is
  // kAccessDenied (see Links).
  DosError Open(std::string_view dosName, std::uint8_t mode, Links links = Links::kFollow);
  // Creates the file read-write, or truncates it when it exists (keeping its
  // name); a new name is created in lower case. The sharing bits of `mode`
  // apply as for Open, and a file held deny-write is not truncated.
  DosError Create(std::string_view dosName, std::uint8_t mode = kReadWriteDenyNone, Links links = Links::kFollow);
  // Creates a file that does not exist yet (DOS "create new file"): an
  // existing one in any letter case, or a link, is kFileExists and stays
  // untouched.
  DosError CreateNew(std::string_view dosName, std::uint8_t mode = kReadWriteDenyNone);
  // Opens the file, creating it when it is missing; one that another process
  // creates at the same moment is opened, never truncated.
  DosError OpenOrCreate(std::string_view dosName, std::uint8_t mode = kReadWriteDenyNone,
                        Links links = Links::kFollow);
  // Opens a new file without a name in the directory, read-write: room on
  // that disk for data needed only while the handle is open, gone when it
  // is closed or the process ends, whatever ends it. Where the file system
  // makes no file without a name, a unique name is made and erased at once.
  DosError CreateScratch(std::string_view dosDir);
  DosError Close();
  bool IsOpen() const { return fd_ >= 0; }

  DosError Seek(std::int64_t offset);  // a position past the end is allowed
  std::int64_t Position() const { return position_; }
  DosError Size(std::int64_t& size) const;
  // The size the file had when this handle opened or created it.
  std::int64_t SizeWhenOpened() const { return sizeWhenOpened_; }
  DosError Truncate(std::int64_t size);

  // Reads up to `count` bytes at the current position; a short read at the
  // end of the file is a success.
  DosError Read(void* buffer, std::size_t count, std::size_t& got);
  // Writes all `count` bytes or reports an error (kDiskWrite when short).
  DosError Write(const void* buffer, std::size_t count);

  // Byte-range locks: open-file-description write locks (read locks on a
  // read-only handle), which conflict with other handles of this process and
  // with other processes' locks, classic fcntl locks included. A refusal is
  // kLockViolation; a length of 0 locks nothing. They are released by
  // Unlock or when the handle is closed.
  DosError Lock(std::uint32_t offset, std::uint32_t length);
  DosError Unlock(std::uint32_t offset, std::uint32_t length);
  // Forces the data and the directory entry to disk (fsync).
  DosError Commit();
  DosError Identity(FileIdentity& identity) const;

  const std::string& HostName() const { return hostName_; }
  int Descriptor() const { return fd_; }

 private:
  // Takes a fresh descriptor over with the sharing lock of `mode` (then, for
  // Create, truncates it); closes it when that fails.
  DosError Adopt(int fd, const std::string& host, std::uint8_t mode, bool truncate, const struct stat* opened = nullptr);

  int fd_ = -1;
  std::int64_t position_ = 0;
  std::string hostName_;
  bool readOnly_ = false;  // only a read lock can be taken
  std::int64_t sizeWhenOpened_ = 0;
  std::optional<FileIdentity> identity_;  // when the opening learnt it
};

// Renames a file; never replaces an existing one in any letter case
// (kAccessDenied then, as DOS). A target on another file system is
// kNotSameDevice.
DosError RenameFile(std::string_view from, std::string_view to);
DosError EraseFile(std::string_view dosName);
// The identity of the file the name refers to now (any letter case).
DosError IdentityOf(std::string_view dosName, FileIdentity& identity);
// Forces everything written to the file system that holds the directory to
// disk (one call for many files).
DosError CommitFileSystemOf(std::string_view dosDir);

// What tells one content of a file from another without reading it: the
// file itself, its size and its change times. Equal versions of a name mean
// the file was not written or replaced in between.
struct FileVersion {
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0, changedNs = 0;
  bool operator==(const FileVersion&) const = default;
};
// nullopt when the name does not exist (in any letter case).
std::optional<FileVersion> FileVersionOf(std::string_view dosName);
// Whether the file was last written long enough ago that a later write
// cannot carry the same time stamp: file system clocks tick in steps of up
// to some milliseconds, so a write just after another may keep its time.
bool LaterWritesWouldShow(const FileVersion& version);

// Creates a new file with a unique name in the directory, closes it and
// returns its DOS path (directory text as given, a "\" added when it ends in
// no separator, + name) in `path`. The pending I/O result is not touched.
DosError CreateUniqueFile(std::string_view dosDir, std::string& path);

}  // namespace tv::platform
