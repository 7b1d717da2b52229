#include "platform/dos_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <ctime>
#include <cstring>
#include <utility>

#include "platform/dos_path.h"
#include "platform/fault_injection.h"
#include "platform/host_error.h"

namespace tv::platform {
namespace {

// The open-mode byte: access in bits 0-2, sharing in bits 4-6.
constexpr std::uint8_t kAccessMask = 0x07;
constexpr std::uint8_t kAccessRead = 0;
constexpr std::uint8_t kAccessWrite = 1;
constexpr std::uint8_t kAccessReadWrite = 2;
constexpr std::uint8_t kShareDenyAll = 1;
constexpr std::uint8_t kShareDenyWrite = 2;

// DOS sharing is emulated with an open-file-description lock on one byte far
// beyond any offset a DOS program can address, so it never meets the byte
// ranges the message-base formats lock. Every writer through this code holds
// a read lock there; a deny-write opener holds the write lock, which it gets
// only when no other writer is open, and which keeps new writers out.
constexpr off_t kShareLockByte = off_t{1} << 62;

// Values above 2 fall into the read-write default, so Open refuses 3 to 7 before it calls this.
int AccessFlags(std::uint8_t access) {
  switch (access) {
    case kAccessRead:
      return O_RDONLY;
    case kAccessWrite:
      return O_WRONLY;
    default:
      return O_RDWR;
  }
}

// Sets or clears a lock without waiting: a conflict makes fcntl fail at once, with the reason in
// errno for the caller. The lock belongs to the open file description, so two handles in one
// process conflict like two processes, and closing one leaves the other's locks in place.
bool SetOfdLock(int fd, short type, off_t start, off_t length) {
  struct flock lock;
  // l_pid must be 0 for F_OFD_SETLK, or the kernel answers EINVAL, which TakeShareLock would take
  // for missing lock support.
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Takes the sharing lock that the open mode asks for on a fresh descriptor.
DosError TakeShareLock(int fd, std::uint8_t mode) {
  const std::uint8_t access = mode & kAccessMask;
  const std::uint8_t sharing = (mode >> 4) & 0x07;
  if (access != kAccessReadWrite) return kOk;  // read-only openers never conflict
  // Mode 34 (0x22) has sharing 2, hence the write lock; mode 66 (0x42) has sharing 4, hence a read
  // lock that other read-write openers can share. Deny-all gets the same lock as deny-write.
  const bool denyWriters = sharing == kShareDenyWrite || sharing == kShareDenyAll;
  if (SetOfdLock(fd, denyWriters ? F_WRLCK : F_RDLCK, kShareLockByte, 1)) return kOk;
  const int err = errno;
  if (err == EAGAIN || err == EACCES) return kAccessDenied;
  if (err == EINVAL || err == ENOLCK) return kOk;  // no lock support: DOS without file sharing
  return DosErrorFromErrno(err);
}

DosError NotOpen() { return Pending(kFileNotOpen); }

// How often a create repeats when other processes make and erase the name
// between its steps.
constexpr int kCreateTries = 100;

bool IsSymbolicLink(const std::string& host) {
  struct stat st;
  return lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Every existing file a handle takes is opened here. O_NONBLOCK keeps the
// open from waiting for the other end of a FIFO (on a regular file it
// changes nothing); the descriptor is then examined, so that nothing but a
// regular file is ever read, written or truncated.
DosError OpenRegularFile(const std::string& host, int flags, Links links, int& fd, struct stat& st) {
  const int noFollow = links == Links::kRefuse ? O_NOFOLLOW : 0;
  fd = ::open(host.c_str(), flags | noFollow | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    // ELOOP under O_NOFOLLOW: the name is a link; ENOENT: maybe one that leads nowhere.
    if ((err == ELOOP && noFollow != 0) || err == ENOENT)
      if (IsSymbolicLink(host)) return kAccessDenied;
    return HostError(err, host);
  }
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return kOk;
  ::close(fd);
  fd = -1;
  return kAccessDenied;  // a directory, FIFO, device or socket
}

}  // namespace

DosFile::~DosFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Locks move along with the descriptor and stay held. The source gets -1, which keeps its
// destructor from closing the descriptor now owned here.
DosFile::DosFile(DosFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      position_(std::exchange(other.position_, 0)),
      hostName_(std::move(other.hostName_)),
      readOnly_(other.readOnly_),
      sizeWhenOpened_(other.sizeWhenOpened_),
      identity_(other.identity_) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    position_ = std::exchange(other.position_, 0);
    hostName_ = std::move(other.hostName_);
    readOnly_ = other.readOnly_;
    sizeWhenOpened_ = other.sizeWhenOpened_;
    identity_ = other.identity_;
  }
  return *this;
}

DosError DosFile::Open(std::string_view dosName, std::uint8_t mode, Links links) {
  if (IsOpen()) Close();
  if (auto fault = InjectedFault(FileOp::Open)) return Pending(*fault);
  const std::uint8_t access = mode & kAccessMask;
  if (access > kAccessReadWrite) return Pending(kInvalidAccess);
  const std::string host = HostPath(dosName);
  int fd = -1;
  struct stat st;
  if (const DosError error = OpenRegularFile(host, AccessFlags(access), links, fd, st); error != kOk)
    return Pending(error);
  return Adopt(fd, host, mode, false, &st);
}

// Expects a closed object, since fd_ is overwritten without a look at its old value. Members are
// set after lock and truncation have succeeded, so a failure leaves fd_ at -1. Create and
// CreateNew pass no stat data: the size when opened is then 0, and Identity has to ask the system.
DosError DosFile::Adopt(int fd, const std::string& host, std::uint8_t mode, bool truncate, const struct stat* opened) {
  DosError result = TakeShareLock(fd, mode);
  if (result == kOk && truncate && ftruncate(fd, 0) != 0) result = DosErrorFromErrno(errno);
  if (result != kOk) {
    ::close(fd);
    return Pending(result);
  }
  fd_ = fd;
  position_ = 0;
  hostName_ = host;
  readOnly_ = (mode & kAccessMask) == kAccessRead;
  sizeWhenOpened_ = opened != nullptr ? opened->st_size : 0;
  identity_.reset();
  if (opened != nullptr)
    identity_ = FileIdentity{static_cast<std::uint64_t>(opened->st_dev), static_cast<std::uint64_t>(opened->st_ino)};
  return kOk;
}

DosError DosFile::Create(std::string_view dosName, std::uint8_t mode, Links links) {
  if (IsOpen()) Close();
  if (auto fault = InjectedFault(FileOp::Create)) return Pending(*fault);
  const std::string host = HostPath(dosName);
  const std::uint8_t readWrite = static_cast<std::uint8_t>((mode & ~kAccessMask) | kAccessReadWrite);
  // A new file needs no truncation, and truncating one costs ext4 a flush
  // at close. An existing one is opened without O_TRUNC: the sharing lock
  // must be held before it loses its contents. It is opened without O_CREAT
  // too, so that a link at the name never creates the file it points to.
  for (int attempt = 0; attempt < kCreateTries; ++attempt) {
    const int created = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (created >= 0) return Adopt(created, host, readWrite, false);
    if (errno != EEXIST) return Pending(HostError(errno, host));
    int fd = -1;
    struct stat st;
    const DosError error = OpenRegularFile(host, O_RDWR, links, fd, st);
    if (error == kOk) return Adopt(fd, host, readWrite, true);
    if (error != kFileNotFound) return Pending(error);  // not found: erased meanwhile, so made afresh
  }
  return Pending(kAccessDenied);
}

// A name that is taken but cannot be opened is refused by Open, so a round
// repeats only when another process made the file between the two steps.
DosError DosFile::OpenOrCreate(std::string_view dosName, std::uint8_t mode, Links links) {
  for (int attempt = 0; attempt < kCreateTries; ++attempt) {
    DosError error = Open(dosName, mode, links);
    if (error == kFileNotFound) error = CreateNew(dosName, mode);
    if (error != kFileExists) return error;
  }
  return Pending(kAccessDenied);
}

DosError DosFile::CreateNew(std::string_view dosName, std::uint8_t mode) {
  if (IsOpen()) Close();
  if (auto fault = InjectedFault(FileOp::Create)) return Pending(*fault);
  const std::string host = HostPath(dosName);  // an existing case variant resolves to itself
  const int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Pending(errno == EEXIST ? kFileExists : HostError(errno, host));
  return Adopt(fd, host, static_cast<std::uint8_t>((mode & ~kAccessMask) | kAccessReadWrite), false);
}

std::string TemporaryDirectory() {
  const char* fromEnvironment = std::getenv("TMPDIR");
  const std::string dir = fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : "/tmp";
  return dir.back() == '/' ? dir : dir + "/";
}

DosError DosFile::CreateScratch(std::string_view dosDir) {
  if (IsOpen()) Close();
  if (auto fault = InjectedFault(FileOp::Create)) return Pending(*fault);
  std::string host = HostPath(dosDir);
  if (host.empty()) host = ".";
  int fd = ::open(host.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string named;
    if (const DosError error = CreateUniqueFile(dosDir, named); error != kOk) return Pending(error);
    host = HostPath(named);
    fd = ::open(host.c_str(), O_RDWR | O_CLOEXEC);
    const int err = errno;
    ::unlink(host.c_str());
    errno = err;
  }
  if (fd < 0) return Pending(HostError(errno, host));
  return Adopt(fd, host, kReadWriteDenyNone, false);
}

DosError DosFile::Close() {
  if (!IsOpen()) return NotOpen();
  // fd_ is cleared first, so the handle counts as closed even when an error is returned. Linux
  // releases the descriptor on EINTR too; a second close could hit a number that has since been
  // reused.
  const int fd = std::exchange(fd_, -1);
  position_ = 0;
  if (::close(fd) != 0 && errno != EINTR) return Pending(DosErrorFromErrno(errno));
  return kOk;
}

// Stores the offset without a look at the file. A later Read past the end gets 0 bytes, and a
// Write there leaves a gap that reads as zeros.
DosError DosFile::Seek(std::int64_t offset) {
  if (!IsOpen()) return NotOpen();
  if (offset < 0) return Pending(kInvalidFunction);
  position_ = offset;
  return kOk;
}

DosError DosFile::Size(std::int64_t& size) const {
  size = 0;
  if (!IsOpen()) return NotOpen();
  struct stat st;
  if (fstat(fd_, &st) != 0) return Pending(DosErrorFromErrno(errno));
  size = st.st_size;
  return kOk;
}

// Leaves position_ as it is, even when it now lies past the end. A larger size extends the file
// with zeros.
DosError DosFile::Truncate(std::int64_t size) {
  if (!IsOpen()) return NotOpen();
  if (size < 0) return Pending(kInvalidFunction);
  if (ftruncate(fd_, size) != 0) return Pending(errno == EBADF ? kAccessDenied : DosErrorFromErrno(errno));
  return kOk;
}

// Repeats pread until the block is full or the file ends. With position_ 1000, count 512 and a
// file of 1200 bytes, the first call gives 200 and the next 0, so got is 200 and position_ 1200.
// On a pread error got holds the bytes read so far, but position_ stays at the start of the block.
DosError DosFile::Read(void* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  if (!IsOpen()) return NotOpen();
  if (auto fault = InjectedFault(FileOp::Read)) return Pending(*fault);
  auto* bytes = static_cast<char*>(buffer);
  while (got < count) {
    const ssize_t n = pread(fd_, bytes + got, count - got, position_ + static_cast<std::int64_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      return Pending(err == EBADF ? kAccessDenied : err == EIO ? kDiskRead : DosErrorFromErrno(err));
    }
    if (n == 0) break;  // end of file
    got += static_cast<std::size_t>(n);
  }
  position_ += static_cast<std::int64_t>(got);
  return kOk;
}

// Repeats pwrite until the block is out. Unlike Read, it moves position_ past the bytes
// transferred even when pwrite fails: 30 of 50 bytes written at position 100 leave it at 130.
DosError DosFile::Write(const void* buffer, std::size_t count) {
  if (!IsOpen()) return NotOpen();
  if (auto fault = InjectedFault(FileOp::Write)) return Pending(*fault);
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t done = 0;
  DosError result = kOk;
  while (done < count) {
    const ssize_t n = pwrite(fd_, bytes + done, count - done, position_ + static_cast<std::int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      result = err == EBADF ? kAccessDenied : err == EIO ? kDiskWrite : DosErrorFromErrno(err);
      break;
    }
    if (n == 0) {
      result = kDiskWrite;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  position_ += static_cast<std::int64_t>(done);
  return Pending(result);
}

// Offset and length are below 2^32, so a range ends below 2^33 and cannot reach kShareLockByte at
// 2^62. Locking a range this handle already holds is not refused, as its own locks do not
// conflict.
DosError DosFile::Lock(std::uint32_t offset, std::uint32_t length) {
  if (!IsOpen()) return kInvalidHandle;
  if (auto fault = InjectedFault(FileOp::Lock)) return *fault;
  if (length == 0) return kOk;  // an empty range locks nothing (POSIX would read it as "to the end")
  // A write lock, so that it also conflicts with the classic fcntl write
  // locks other board software takes on the same bytes. A read-only
  // descriptor can only hold a read lock, which still keeps writers out.
  if (SetOfdLock(fd_, readOnly_ ? F_RDLCK : F_WRLCK, offset, length)) return kOk;
  const int err = errno;
  if (err == EAGAIN || err == EACCES) return kLockViolation;
  return DosErrorFromErrno(err);  // EINVAL: no lock support, DOS's "invalid function"
}

DosError DosFile::Unlock(std::uint32_t offset, std::uint32_t length) {
  if (!IsOpen()) return kInvalidHandle;
  // Length 0 would mean everything from offset onwards, which takes in kShareLockByte, and the
  // sharing lock would be released with it.
  if (length == 0) return kOk;
  if (SetOfdLock(fd_, F_UNLCK, offset, length)) return kOk;
  return DosErrorFromErrno(errno);
}

DosError DosFile::Commit() {
  if (!IsOpen()) return kInvalidHandle;
  if (fsync(fd_) != 0) return DosErrorFromErrno(errno);
  return kOk;
}

DosError DosFile::Identity(FileIdentity& identity) const {
  if (!IsOpen()) return kInvalidHandle;
  if (identity_) {
    identity = *identity_;
    return kOk;
  }
  struct stat st;
  if (fstat(fd_, &st) != 0) return DosErrorFromErrno(errno);
  identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return kOk;
}

DosError IdentityOf(std::string_view dosName, FileIdentity& identity) {
  const std::string host = HostPath(dosName);
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return HostError(errno, host);
  identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return kOk;
}

DosError CommitFileSystemOf(std::string_view dosDir) {
  const std::string host = HostPath(dosDir.empty() ? std::string_view(".") : dosDir);
  const int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return HostError(errno, host);
  const int result = syncfs(fd);
  // close may overwrite errno, so it is saved for the mapping below.
  const int err = errno;
  ::close(fd);
  return result == 0 ? kOk : DosErrorFromErrno(err);
}

// HostPath turns the target into the spelling already on disk, so with new.txt present a rename to
// NEW.TXT meets it and is refused, even where the host file system would allow both names.
DosError RenameFile(std::string_view from, std::string_view to) {
  if (auto fault = InjectedFault(FileOp::Rename)) return Pending(*fault);
  const std::string hostFrom = HostPath(from);
  const std::string hostTo = HostPath(to);
  if (renameat2(AT_FDCWD, hostFrom.c_str(), AT_FDCWD, hostTo.c_str(), RENAME_NOREPLACE) == 0) return kOk;
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // The file system cannot rename without replacing: a hard link fails
    // when the target exists, which gives the same guarantee.
    if (link(hostFrom.c_str(), hostTo.c_str()) == 0) {
      if (unlink(hostFrom.c_str()) == 0) return kOk;
      err = errno;
      // The source could not be unlinked, so the new name is removed again; otherwise the file
      // would keep both.
      unlink(hostTo.c_str());
      return Pending(HostError(err, hostFrom));
    }
    err = errno;
  }
  if (err == EEXIST || err == ENOTEMPTY) return Pending(kAccessDenied);
  if (err != ENOENT) return Pending(DosErrorFromErrno(err));
  struct stat st;
  // ENOENT can concern either name. lstat looks at a link itself, as rename does: if the source is
  // there, the target's directory is missing; otherwise HostError chooses between file and path
  // for the source.
  const bool sourceThere = lstat(hostFrom.c_str(), &st) == 0;
  return Pending(sourceThere ? kPathNotFound : HostError(err, hostFrom));
}

constexpr std::int64_t kNsPerSecond = 1000000000;
constexpr std::int64_t kTimeStampStepNs = 50 * 1000000;  // well above any tick of a file system clock

std::optional<FileVersion> FileVersionOf(std::string_view dosName) {
  const std::optional<struct stat> found = StatOf(dosName);
  if (!found) return std::nullopt;
  const struct stat& st = *found;
  FileVersion version;
  version.device = st.st_dev;
  version.inode = st.st_ino;
  version.size = st.st_size;
  version.modifiedNs = st.st_mtim.tv_sec * kNsPerSecond + st.st_mtim.tv_nsec;
  version.changedNs = st.st_ctim.tv_sec * kNsPerSecond + st.st_ctim.tv_nsec;
  return version;
}

bool LaterWritesWouldShow(const FileVersion& version) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // A last write 20 ms ago gives false, one 60 ms ago true. A time stamp ahead of the clock gives
  // a negative age and so false.
  return now.tv_sec * kNsPerSecond + now.tv_nsec - version.modifiedNs > kTimeStampStepNs;
}

DosError EraseFile(std::string_view dosName) {
  if (auto fault = InjectedFault(FileOp::Erase)) return Pending(*fault);
  const std::string host = HostPath(dosName);
  if (unlink(host.c_str()) == 0) return kOk;
  return Pending(HostError(errno, host));
}

DosError CreateUniqueFile(std::string_view dosDir, std::string& path) {
  path.clear();
  std::string dir(dosDir);
  // An empty directory stays empty and means the current one. "C:" gets no separator, which would
  // turn it into the root.
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
  static std::uint32_t sequence = 0;
  std::uint32_t seed = static_cast<std::uint32_t>(getpid()) * 2654435761u ^
                       static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // The counter makes two calls at the same clock reading start with different names.
    seed = seed * 1664525u + 1013904223u + ++sequence;
    char name[9];
    std::snprintf(name, sizeof name, "%08x", seed);
    const std::string candidate = dir + name;
    const std::string host = HostPath(candidate);  // an existing case variant resolves to itself
    // O_EXCL claims the name: if the file exists or is made at the same moment, EEXIST leads to
    // the next attempt.
    const int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      path = candidate;
      return kOk;
    }
    const int err = errno;
    if (err != EEXIST) return err == ENOENT ? kPathNotFound : DosErrorFromErrno(err);
  }
  return kAccessDenied;
}

}  // namespace tv::platform
