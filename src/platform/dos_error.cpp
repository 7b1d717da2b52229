#include "platform/dos_error.h"

#include <cerrno>

namespace tv::platform {
namespace {

struct ErrnoMapping {
  int err;
  DosError dos;
};

// The one table from POSIX errno to the DOS error a DOS program would have
// seen for the same condition. Anything not listed is "access denied", the
// answer DOS gives for a refusal it does not explain further.
constexpr ErrnoMapping kErrnoTable[] = {
    {0, kOk},
    {ENOENT, kFileNotFound},
    {ENOTDIR, kPathNotFound},
    {ENAMETOOLONG, kPathNotFound},
    {ELOOP, kPathNotFound},
    {EMFILE, kTooManyOpenFiles},
    {ENFILE, kTooManyOpenFiles},
    {EACCES, kAccessDenied},
    {EPERM, kAccessDenied},
    {EROFS, kAccessDenied},
    {EISDIR, kAccessDenied},
    {EBUSY, kAccessDenied},
    {ETXTBSY, kAccessDenied},
    {ENOTEMPTY, kAccessDenied},
    {EBADF, kInvalidHandle},
    {ENOMEM, kNotEnoughMemory},
    {EINVAL, kInvalidFunction},
    {EXDEV, kNotSameDevice},
    {EAGAIN, kLockViolation},
    {ENOLCK, kSharingBufferExceeded},
    {EEXIST, kFileExists},
    {EIO, kDiskRead},
    {ENOSPC, kDiskWrite},
    {EFBIG, kDiskWrite},
    {EDQUOT, kDiskWrite},
};

DosError pendingIoResult = kOk;

}  // namespace

DosError DosErrorFromErrno(int err) {
  for (const ErrnoMapping& m : kErrnoTable) {
    if (m.err == err) return m.dos;
  }
  return kAccessDenied;
}

void SetPendingIoResult(DosError code) { pendingIoResult = code; }

DosError TakeIoResult() {
  const DosError code = pendingIoResult;
  pendingIoResult = kOk;
  return code;
}

DosError PeekIoResult() { return pendingIoResult; }

IoResultScope::IoResultScope(Earlier earlier) {
  if (earlier == Earlier::Kept) restored_ = TakeIoResult();
}

IoResultScope::~IoResultScope() { pendingIoResult = restored_; }

}  // namespace tv::platform
