// Loaded with LD_PRELOAD into a program under test: counts the writes the
// program makes to regular files (standard output and error aside) and, at
// the n-th, either kills the process before the write or makes that write
// and every later one fail as on a full disk.
//   TV_FAULT_AT=n          the write that fails (0 or unset: none)
//   TV_FAULT_MODE=kill|full
//   TV_FAULT_COUNT=path    at exit, the number of writes is written there
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

long writes = 0;
long faultAt = 0;
bool diskFull = false;

bool IsFileWrite(int fd) {
  if (fd <= 2) return false;
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// True when the write must fail; a kill never returns.
bool Faulted(int fd) {
  if (!IsFileWrite(fd)) return false;
  ++writes;
  if (faultAt == 0 || writes < faultAt) return false;
  if (!diskFull) raise(SIGKILL);
  errno = ENOSPC;
  return true;
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void Start() {
  if (const char* at = getenv("TV_FAULT_AT")) faultAt = atol(at);
  const char* mode = getenv("TV_FAULT_MODE");
  diskFull = mode && strcmp(mode, "full") == 0;
}

__attribute__((destructor)) void Finish() {
  const char* path = getenv("TV_FAULT_COUNT");
  if (!path) return;
  if (FILE* f = fopen(path, "w")) {
    fprintf(f, "%ld\n", writes);
    fclose(f);
  }
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t count) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  if (Faulted(fd)) return -1;
  return real(fd, buf, count);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (Faulted(fd)) return -1;
  return real(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  if (Faulted(fd)) return -1;
  return real(fd, buf, count, offset);
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
  static auto real = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  if (Faulted(fd)) return -1;
  return real(fd, iov, count);
}

}  // extern "C"
