/*
 * Turns an error code into text for messages by looking it up in a fixed table.
 */
#include "msgbase/error_text.h"

#include "platform/dos_error.h"

namespace tv::msgbase {
namespace {

struct KnownError {
  ErrorCode code;
  const char* text;
};

// The search stops at the first match, so a code listed twice would show only its first text.
constexpr KnownError kKnownErrors[] = {
    {platform::kFileNotFound, "file not found"},
    {platform::kPathNotFound, "path not found"},
    {platform::kTooManyOpenFiles, "too many open files"},
    {platform::kAccessDenied, "access denied"},
    {platform::kInvalidHandle, "invalid file handle"},
    {platform::kNotEnoughMemory, "not enough memory"},
    {platform::kSharingViolation, "sharing violation"},
    {platform::kLockViolation, "lock violation"},
    {platform::kFileExists, "file exists"},
    {platform::kDiskRead, "disk read error"},
    {platform::kDiskWrite, "disk write error or disk full"},
    {platform::kFileNotOpen, "file not open"},
};

}  // namespace

std::string DescribeError(ErrorCode code) {
  const std::string number = "error " + std::to_string(code);
  for (const KnownError& known : kKnownErrors) {
    if (known.code == code) return number + " (" + known.text + ")";
  }
  // A code outside the table is no failure: it comes back as the bare number.
  return number;
}

}  // namespace tv::msgbase
