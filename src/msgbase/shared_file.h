// Shared access to message-base files: bounded retries on sharing conflicts,
// record-sized block transfers, byte-range locks and whole-file helpers. No
// operation here stops the program or shows anything; each reports a DOS
// error number.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_file.h"

namespace tv::msgbase {

using platform::DosError;

inline constexpr int retryCount = 150;      // attempts while access is denied / locked
inline constexpr int lockRetryDelay = 100;  // milliseconds after each refused lock

inline constexpr DosError kReadMissingFile = 8888;  // ReadFileAt on a missing file
inline constexpr DosError kNoBuffer = 10;           // ExtendFile got no buffer

// A file handle with a fixed record size; positions and counts are in
// records. Record size 1 is a byte file.
struct RecordFile {
  platform::DosFile handle;
  std::string name;
  std::uint32_t recordSize = 1;
};

// The I/O result of the last retried open, read or write and of the last
// name binding (one per program).
DosError LastIoError();

bool BindFileName(RecordFile& file, std::string_view name);
bool OpenExisting(RecordFile& file, std::uint32_t recordSize, std::uint8_t mode);
// Creates (or truncates) the bound file; not retried.
bool CreateNew(RecordFile& file, std::uint32_t recordSize, std::uint8_t mode);
bool SeekRecord(RecordFile& file, std::uint32_t record);
bool ReadRecords(RecordFile& file, void* buffer, std::uint32_t count, std::uint32_t& recordsRead);
bool WriteRecords(RecordFile& file, const void* buffer, std::uint32_t count);
DosError CloseFile(RecordFile& file);

DosError LockRange(RecordFile& file, std::uint32_t offset, std::uint32_t length);
DosError TryLockRange(RecordFile& file, std::uint32_t offset, std::uint32_t length);
DosError UnlockRange(RecordFile& file, std::uint32_t offset, std::uint32_t length);
void CommitFile(RecordFile& file);

bool FileExists(std::string_view name);
std::int32_t FileSizeOf(std::string_view name);  // -1 when nothing matches

DosError ReadFileAt(std::string_view name, void* buffer, std::uint32_t count, std::uint32_t offset);
DosError ReadFileHead(std::string_view name, void* buffer, std::uint32_t count);
DosError WriteFileAt(std::string_view name, const void* buffer, std::uint32_t count, std::uint32_t offset);
DosError WriteFileHead(std::string_view name, const void* buffer, std::uint32_t count);
DosError ExtendFile(std::string_view name, std::uint32_t size);

// A full path of a name that does not exist in the directory, "" on failure.
std::string MakeUniqueName(std::string_view directory);
std::uint32_t CurrentStamp();

}  // namespace tv::msgbase
