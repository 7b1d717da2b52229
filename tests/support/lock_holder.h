// Another process's byte-range write lock on a file, as other board software
// on Linux takes it, for the tests of our locking against it.
#pragma once
#include <fcntl.h>
#include <sys/types.h>

#include <filesystem>

namespace tv::testing {

// A child process that holds a write lock on a byte range (fcntl `command`:
// F_SETLK for a classic lock, F_OFD_SETLK for an open-file-description lock)
// until Release() or destruction. The constructor returns once the child
// has tried the lock.
class LockHolder {
 public:
  LockHolder(const std::filesystem::path& file, off_t start, off_t length = 1, int command = F_SETLK);
  ~LockHolder() { Release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool Locked() const { return locked_; }
  // Lets the child end, which drops its lock; returns once it has.
  void Release();

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

// Whether a child process is refused a classic write lock on the range, and
// whether it can take one (and drop it at once).
bool ClassicLockRefused(const std::filesystem::path& file, off_t start, off_t length = 1);
bool ClassicLockPossibleElsewhere(const std::filesystem::path& file, off_t start, off_t length = 1);

}  // namespace tv::testing
