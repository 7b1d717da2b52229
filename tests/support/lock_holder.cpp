#include "support/lock_holder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tv::testing {
namespace {

// In the child: a write lock on the range of the file, opened read-write.
bool TakeWriteLock(const std::filesystem::path& file, off_t start, off_t length, int command) {
  const int fd = open(file.c_str(), O_RDWR);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return fd >= 0 && fcntl(fd, command, &lock) == 0;
}

// The wait status of a child that tries a classic lock on the range and
// exits 0 when it got it, 1 when not.
int ClassicLockTrial(const std::filesystem::path& file, off_t start, off_t length) {
  const pid_t pid = fork();
  if (pid == 0) _exit(TakeWriteLock(file, start, length, F_SETLK) ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

}  // namespace

LockHolder::LockHolder(const std::filesystem::path& file, off_t start, off_t length, int command) {
  int ready[2], release[2];
  if (pipe(ready) != 0 || pipe(release) != 0) {
    ADD_FAILURE() << "pipe";
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    close(release[1]);
    const char status = TakeWriteLock(file, start, length, command) ? 'L' : 'F';
    (void)!write(ready[1], &status, 1);
    char go = 0;
    (void)!read(release[0], &go, 1);
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  release_ = release[1];
  char status = 0;
  locked_ = read(ready[0], &status, 1) == 1 && status == 'L';
  close(ready[0]);
}

void LockHolder::Release() {
  if (pid_ <= 0) return;
  close(release_);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

bool ClassicLockRefused(const std::filesystem::path& file, off_t start, off_t length) {
  const int status = ClassicLockTrial(file, start, length);
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

bool ClassicLockPossibleElsewhere(const std::filesystem::path& file, off_t start, off_t length) {
  const int status = ClassicLockTrial(file, start, length);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tv::testing
