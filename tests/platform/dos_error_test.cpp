/*
 * Checks how errno values become DOS errors and how the pending I/O result lives. A failing
 * operation leaves its error pending; peeking reads it, taking reads and clears it, and a scope
 * decides what remains once its block is left. The pending result carries over from one step to
 * the next, so the tests first put it into a known state.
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
  // A refused fcntl lock can report EAGAIN, hence the lock violation.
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
  // Drops whatever an earlier test left pending.
  TakeIoResult();
  SetPendingIoResult(kDiskWrite);
  EXPECT_EQ(PeekIoResult(), kDiskWrite);
  EXPECT_EQ(PeekIoResult(), kDiskWrite);
  EXPECT_EQ(TakeIoResult(), kDiskWrite);
  EXPECT_EQ(TakeIoResult(), kOk);
  EXPECT_EQ(PeekIoResult(), kOk);
}

// What is pending after a scope, given what was pending before it and what
// its operations left.
TEST(DosErrorTest, ScopeClearsOrKeepsThePendingResult) {
  struct Case {
    IoResultScope::Earlier earlier;
    DosError before;
    DosError within;
    DosError after;
  };
  const Case cases[] = {
      {IoResultScope::Earlier::Cleared, kOk, kDiskWrite, kOk},
      {IoResultScope::Earlier::Cleared, kFileNotFound, kOk, kOk},
      {IoResultScope::Earlier::Kept, kFileNotFound, kDiskWrite, kFileNotFound},
      {IoResultScope::Earlier::Kept, kOk, kDiskWrite, kOk},
  };
  for (const Case& c : cases) {
    SetPendingIoResult(c.before);
    {
      const IoResultScope scope(c.earlier);
      // With kOk nothing is set inside the scope, so the second row shows that Cleared also
      // removes an error that was pending before it.
      if (c.within != kOk) SetPendingIoResult(c.within);
    }
    EXPECT_EQ(TakeIoResult(), c.after) << c.before << " then " << c.within;
  }
}

TEST(DosErrorTest, ScopeClearsWhenLeftByAnException) {
  TakeIoResult();
  try {
    const IoResultScope scope;
    SetPendingIoResult(kDiskRead);
    // Unwinding destroys the scope before the handler runs, so kDiskRead must be gone by the check
    // below.
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(PeekIoResult(), kOk);
}

}  // namespace
}  // namespace tv::platform
