/*
 * Checks how errno values become DOS error codes, and the single pending I/O result that one call
 * peeks at and another takes and clears.
 */
#include "platform/dos_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tv::platform {
namespace {

TEST(DosErrorTest, MapsErrnoToTheErrorsDosProgramsKnow) {
  struct Case {
    int err;
    DosError dos;
  };
  // Several errno values share one DOS error: EACCES, EPERM and EROFS become kAccessDenied, so the
  // errno cannot be recovered from the result.
  const Case cases[] = {
      {0, kOk},
      {ENOENT, kFileNotFound},
      {ENOTDIR, kPathNotFound},
      {EMFILE, kTooManyOpenFiles},
      {EACCES, kAccessDenied},
      {EPERM, kAccessDenied},
      {EROFS, kAccessDenied},
      {EBADF, kInvalidHandle},
      {EXDEV, kNotSameDevice},
      {EAGAIN, kLockViolation},
      {EEXIST, kFileExists},
      {EIO, kDiskRead},
      {ENOSPC, kDiskWrite},
      {EDQUOT, kDiskWrite},
      {EHOSTDOWN, kAccessDenied},  // anything unlisted
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorFromErrno(c.err), c.dos) << c.err;
}

TEST(DosErrorTest, PendingResultIsTakenOnce) {
  // Clears whatever an earlier test left pending.
  TakeIoResult();
  SetPendingIoResult(kDiskWrite);
  EXPECT_EQ(PeekIoResult(), kDiskWrite);
  EXPECT_EQ(PeekIoResult(), kDiskWrite);
  EXPECT_EQ(TakeIoResult(), kDiskWrite);
  EXPECT_EQ(TakeIoResult(), kOk);
  EXPECT_EQ(PeekIoResult(), kOk);
}

}  // namespace
}  // namespace tv::platform
