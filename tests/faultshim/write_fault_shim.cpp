// Loaded with LD_PRELOAD into a program under test: counts the writes the
// program makes to regular files (standard output and error aside) and, at
// the n-th, stops it in one of four ways.
//   TV_FAULT_AT=n          the write that fails (0 or unset: none)
//   TV_FAULT_MODE=kill|full|powerloss|tornwrite
//     kill       the process is killed before the write
//     full       that write and every later one fail as on a full disk
//     powerloss  the power fails before the write: every file the process
//                wrote is put back as it was when last made durable, then
//                the process is killed
//     tornwrite  as powerloss, but the n-th write reaches the disk in part:
//                the whole sectors (512 bytes of the file) it fills before
//                its last one; a write within one sector is lost whole, as
//                a disk writes a sector entirely or not at all
//     For powerloss and tornwrite an n past the last write is the power
//     failing just after the program ends: what it left unsynced is lost.
//   TV_FAULT_COUNT=path    at exit, the number of writes is written there
//   TV_FAULT_BOOT=path     the system's boot id is read from that file: the
//                          runs after a power loss see a boot of their own
//
// What power loss models is file data, as LevelDB's fault-injection
// environment does, but for files overwritten in place too. Every write
// (write, pwrite, pwrite64, writev, pwritev, pwritev2) and ftruncate of a
// regular file keeps an undo record (offset, the bytes it overwrote, the
// size before) under the file's inode, until fsync or fdatasync of any
// descriptor of that inode, syncfs of its file system or sync makes it
// durable. Files opened with O_SYNC or O_DSYNC are durable as written. The
// undo goes through a descriptor the shim opens on the inode's first write,
// so a file closed or renamed since is put back all the same.
//
// What it does not model: names. Creating, renaming, linking and unlinking
// are taken as durable at once and in order, as a journalling file system
// may commit them before the data they name: a new file survives with what
// was synced of it (empty when nothing was), a renamed one keeps its new
// name, an unlinked one stays gone. Nor are time stamps put back (a restored
// file shows as changed), nor truncate by name or writes through mmap,
// sendfile, copy_file_range or fallocate undone (the programs use none). A
// torn write past the end of a file the power loss shortened leaves a hole
// before it. Only this
// process's writes are undone, byte range by byte range; another process's
// bytes within those ranges would be overwritten, but no process runs beside
// the program under test.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

enum class Mode { Kill, Full, PowerLoss, TornWrite };

long writes = 0;
long faultAt = 0;
Mode mode = Mode::Kill;

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using FtruncateFn = int (*)(int, off_t);

bool LosesPower() { return mode == Mode::PowerLoss || mode == Mode::TornWrite; }

// What one write or truncation changed: putting `oldBytes` back at `offset`
// after restoring `oldSize` undoes it.
struct Undo {
  off_t offset;
  std::string oldBytes;
  off_t oldSize;
};

// A file with writes not yet durable, reached through the shim's own
// descriptor, newest undo record last.
struct Unsynced {
  int fd;
  dev_t device;
  std::vector<Undo> undo;
};

std::mutex lock;
std::map<std::pair<dev_t, ino_t>, Unsynced> unsynced;

bool IsFile(int fd, struct stat& st) { return fd > 2 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode); }

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "write_fault_shim: %s: %s\n", what, strerror(errno));
  abort();
}

Unsynced& TrackedFile(int fd, const struct stat& st) {
  const auto key = std::make_pair(st.st_dev, st.st_ino);
  auto found = unsynced.find(key);
  if (found != unsynced.end()) return found->second;
  // A fresh open file description that can read what is overwritten (the
  // program's may be write-only) and holds none of the program's locks.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const int own = open(self.c_str(), O_RDWR | O_CLOEXEC);
  if (own < 0) Fail("cannot reopen a written file to keep its undo");
  return unsynced.emplace(key, Unsynced{own, st.st_dev, {}}).first->second;
}

// Keeps what the bytes [offset, offset + count) held, and the size.
void RememberWrite(int fd, const struct stat& st, off_t offset, size_t count) {
  Unsynced& file = TrackedFile(fd, st);
  Undo undo{offset, {}, st.st_size};
  if (offset < st.st_size) {
    undo.oldBytes.resize(std::min<off_t>(static_cast<off_t>(count), st.st_size - offset));
    if (pread(file.fd, undo.oldBytes.data(), undo.oldBytes.size(), offset) != static_cast<ssize_t>(undo.oldBytes.size()))
      Fail("cannot read what a write overwrites");
  }
  file.undo.push_back(std::move(undo));
}

// Where a write with `offset` (-1: the descriptor's position) lands.
off_t LandingOffset(int fd, const struct stat& st, off_t offset, bool append) {
  const int flags = fcntl(fd, F_GETFL);
  if (append || (flags >= 0 && (flags & O_APPEND))) return st.st_size;
  return offset >= 0 ? offset : lseek(fd, 0, SEEK_CUR);
}

bool DurableAsWritten(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & (O_SYNC | O_DSYNC)) != 0;
}

constexpr off_t kSectorSize = 512;

// How many of the `count` bytes written at `offset` lie in the sectors
// before the write's last one.
size_t BeforeLastSector(off_t offset, size_t count) {
  if (count == 0) return 0;
  const off_t lastSector = (offset + static_cast<off_t>(count) - 1) / kSectorSize * kSectorSize;
  return lastSector > offset ? static_cast<size_t>(lastSector - offset) : 0;
}

// Puts every unsynced file back as it was when last made durable.
void RestoreUnsynced() {
  static auto realPwrite = Next<PwriteFn>("pwrite");
  static auto realFtruncate = Next<FtruncateFn>("ftruncate");
  for (auto& [key, file] : unsynced) {
    for (auto undo = file.undo.rbegin(); undo != file.undo.rend(); ++undo) {
      if (realFtruncate(file.fd, undo->oldSize) != 0) Fail("cannot restore a file's size");
      if (!undo->oldBytes.empty() &&
          realPwrite(file.fd, undo->oldBytes.data(), undo->oldBytes.size(), undo->offset) !=
              static_cast<ssize_t>(undo->oldBytes.size()))
        Fail("cannot restore a file's bytes");
    }
    file.undo.clear();
  }
}

[[noreturn]] void LosePower() {
  RestoreUnsynced();
  raise(SIGKILL);
  abort();
}

// Runs `write(n)`, the program's write of its first n bytes of `count`, at
// `offset` (-1: the descriptor's position), counting it and faulting it as
// the mode says.
template <typename Write>
ssize_t Written(int fd, off_t offset, bool append, bool durable, size_t count, Write write) {
  struct stat st;
  if (!IsFile(fd, st)) return write(count);
  std::lock_guard<std::mutex> guard(lock);
  ++writes;
  const off_t landing = LosesPower() ? LandingOffset(fd, st, offset, append) : 0;
  if (faultAt != 0 && writes >= faultAt) {
    switch (mode) {
      case Mode::Kill:
        raise(SIGKILL);
        break;
      case Mode::Full:
        errno = ENOSPC;
        return -1;
      case Mode::PowerLoss:
        LosePower();
      case Mode::TornWrite:
        RestoreUnsynced();
        write(BeforeLastSector(landing, count));
        raise(SIGKILL);
        break;
    }
  }
  if (LosesPower() && !durable && !DurableAsWritten(fd)) RememberWrite(fd, st, landing, count);
  return write(count);
}

// The first n bytes of an I/O vector.
std::vector<iovec> Prefix(const struct iovec* iov, int count, size_t n) {
  std::vector<iovec> prefix;
  for (int i = 0; i < count && n > 0; ++i) {
    const size_t take = std::min(n, iov[i].iov_len);
    prefix.push_back({iov[i].iov_base, take});
    n -= take;
  }
  return prefix;
}

size_t TotalLength(const struct iovec* iov, int count) {
  size_t total = 0;
  for (int i = 0; i < count; ++i) total += iov[i].iov_len;
  return total;
}

// Everything on the inode, or on the whole file system, is durable now.
void Synced(int fd, bool wholeFileSystem) {
  struct stat st;
  if (fstat(fd, &st) != 0) return;
  std::lock_guard<std::mutex> guard(lock);
  for (auto& [key, file] : unsynced)
    if (wholeFileSystem ? file.device == st.st_dev : key == std::make_pair(st.st_dev, st.st_ino)) file.undo.clear();
}

__attribute__((constructor)) void Start() {
  if (const char* at = getenv("TV_FAULT_AT")) faultAt = atol(at);
  const char* name = getenv("TV_FAULT_MODE");
  const std::string given = name ? name : "kill";
  if (given == "full") mode = Mode::Full;
  else if (given == "powerloss") mode = Mode::PowerLoss;
  else if (given == "tornwrite") mode = Mode::TornWrite;
}

__attribute__((destructor)) void Finish() {
  if (const char* path = getenv("TV_FAULT_COUNT")) {
    if (FILE* f = fopen(path, "w")) {
      fprintf(f, "%ld\n", writes);
      fclose(f);
    }
  }
  if (LosesPower() && faultAt > writes) LosePower();
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t count) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  return Written(fd, -1, false, false, count, [&](size_t n) { return real(fd, buf, n); });
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  static auto real = Next<PwriteFn>("pwrite");
  return Written(fd, offset, false, false, count, [&](size_t n) { return real(fd, buf, n, offset); });
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) {
  static auto real = Next<PwriteFn>("pwrite64");
  return Written(fd, offset, false, false, count, [&](size_t n) { return real(fd, buf, n, offset); });
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
  static auto real = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  return Written(fd, -1, false, false, TotalLength(iov, count), [&](size_t n) {
    const std::vector<iovec> part = Prefix(iov, count, n);
    return real(fd, part.data(), static_cast<int>(part.size()));
  });
}

ssize_t pwritev(int fd, const struct iovec* iov, int count, off_t offset) {
  static auto real = Next<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev");
  return Written(fd, offset, false, false, TotalLength(iov, count), [&](size_t n) {
    const std::vector<iovec> part = Prefix(iov, count, n);
    return real(fd, part.data(), static_cast<int>(part.size()), offset);
  });
}

ssize_t pwritev64(int fd, const struct iovec* iov, int count, off_t offset) {
  static auto real = Next<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev64");
  return Written(fd, offset, false, false, TotalLength(iov, count), [&](size_t n) {
    const std::vector<iovec> part = Prefix(iov, count, n);
    return real(fd, part.data(), static_cast<int>(part.size()), offset);
  });
}

ssize_t pwritev2(int fd, const struct iovec* iov, int count, off_t offset, int flags) {
  static auto real = Next<ssize_t (*)(int, const struct iovec*, int, off_t, int)>("pwritev2");
  const bool append = (flags & RWF_APPEND) != 0;
  const bool durable = (flags & (RWF_DSYNC | RWF_SYNC)) != 0;
  return Written(fd, offset, append, durable, TotalLength(iov, count), [&](size_t n) {
    const std::vector<iovec> part = Prefix(iov, count, n);
    return real(fd, part.data(), static_cast<int>(part.size()), offset, flags);
  });
}

int ftruncate(int fd, off_t length) {
  static auto real = Next<FtruncateFn>("ftruncate");
  struct stat st;
  if (LosesPower() && IsFile(fd, st)) {
    std::lock_guard<std::mutex> guard(lock);
    if (length < st.st_size) RememberWrite(fd, st, length, static_cast<size_t>(st.st_size - length));
    else RememberWrite(fd, st, st.st_size, 0);
  }
  return real(fd, length);
}

int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

int fsync(int fd) {
  static auto real = Next<int (*)(int)>("fsync");
  const int result = real(fd);
  if (result == 0) Synced(fd, false);
  return result;
}

int fdatasync(int fd) {
  static auto real = Next<int (*)(int)>("fdatasync");
  const int result = real(fd);
  if (result == 0) Synced(fd, false);
  return result;
}

int syncfs(int fd) {
  static auto real = Next<int (*)(int)>("syncfs");
  const int result = real(fd);
  if (result == 0) Synced(fd, true);
  return result;
}

void sync() {
  static auto real = Next<void (*)()>("sync");
  real();
  std::lock_guard<std::mutex> guard(lock);
  for (auto& entry : unsynced) entry.second.undo.clear();
}

// The boot id, as the kernel tells it, from TV_FAULT_BOOT's file instead.
FILE* fopen64(const char* path, const char* how) {
  static auto real = Next<FILE* (*)(const char*, const char*)>("fopen64");
  const char* boot = getenv("TV_FAULT_BOOT");
  if (boot != nullptr && strcmp(path, "/proc/sys/kernel/random/boot_id") == 0) path = boot;
  return real(path, how);
}

FILE* fopen(const char* path, const char* how) { return fopen64(path, how); }

}  // extern "C"
