// DOS error numbers. Everything above platform/ speaks these, never errno.
#pragma once
#include <cstdint>

namespace tv::platform {

using DosError = std::uint16_t;  // 0 = success

inline constexpr DosError kOk = 0;
inline constexpr DosError kInvalidFunction = 1;  // also "no file sharing support"
inline constexpr DosError kFileNotFound = 2;
inline constexpr DosError kPathNotFound = 3;
inline constexpr DosError kTooManyOpenFiles = 4;
inline constexpr DosError kAccessDenied = 5;
inline constexpr DosError kInvalidHandle = 6;
inline constexpr DosError kNotEnoughMemory = 8;
inline constexpr DosError kInvalidAccess = 12;
inline constexpr DosError kNotSameDevice = 17;
inline constexpr DosError kNoMoreFiles = 18;
inline constexpr DosError kSharingViolation = 32;
inline constexpr DosError kLockViolation = 33;
inline constexpr DosError kSharingBufferExceeded = 36;  // no lock could be recorded
inline constexpr DosError kFileExists = 80;
inline constexpr DosError kDiskRead = 100;   // run-time "disk read error"
inline constexpr DosError kDiskWrite = 101;  // run-time "disk write error" / disk full
inline constexpr DosError kFileNotOpen = 103;

// Maps a POSIX errno value to the DOS error a DOS program would have seen.
DosError DosErrorFromErrno(int err);

// The process-wide pending I/O result: an operation whose failure its caller
// checks leaves the code here; taking it returns the code and clears it. The
// file operations of platform/ that a DOS run-time reports through its I/O
// result (open, create, close, seek, size, truncate, read, write, rename,
// erase, make directory) leave their error here when they fail; a success
// leaves the pending value as it was. Locks, commit, unique names and
// directory searches report only through their return value.
void SetPendingIoResult(DosError code);
DosError TakeIoResult();
DosError PeekIoResult();

// A stretch of code that checks the results of its file operations itself:
// whatever is pending when the scope ends is cleared, as TakeIoResult
// would, so that it does not count against a later step. Kept: the result
// pending when the scope began is set pending again at its end instead.
class IoResultScope {
 public:
  enum class Earlier { Cleared, Kept };
  explicit IoResultScope(Earlier earlier = Earlier::Cleared);
  ~IoResultScope();
  IoResultScope(const IoResultScope&) = delete;
  IoResultScope& operator=(const IoResultScope&) = delete;

 private:
  DosError restored_ = kOk;
};

}  // namespace tv::platform
