// Binding, opening, creating and closing a Hudson base, the consistency check
// of its five files, and the area lock that guards the shared counters.
#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "msgbase/header_helpers.h"
#include "msgbase/hudson/hudson_msg_base.h"

namespace tv::msgbase {

using namespace hudson;
using platform::kReadWriteDenyNone;

namespace {

constexpr std::size_t kBoardDigits = 3;

}  // namespace

HudsonMsgBase::HudsonMsgBase() {
  chunk.reserve(kIndexChunk);
  toChunk.reserve(kToChunk);
  textBuffer.reserve(kMaxWriteBlocks);
}

HudsonMsgBase::~HudsonMsgBase() { CloseArea(); }

// "BBBdirectory": the board in the first three characters, the directory of
// the base files after them. The whole directory is kept: cutting it would
// name another directory.
void HudsonMsgBase::BindArea(std::string_view areaText) {
  boardNumber = static_cast<std::uint16_t>(NumberOf(areaText.substr(0, kBoardDigits)) & 0xFFFF);
  basePath = areaText.size() > kBoardDigits ? std::string(areaText.substr(kBoardDigits)) : std::string();
  AddBackslash(basePath);
  BindFileName(indexFile, FilePath(kIndexFileName));
  BindFileName(toIndexFile, FilePath(kToIndexFileName));
  BindFileName(headerFile, FilePath(kHeaderFileName));
  BindFileName(textFile, FilePath(kTextFileName));
  BindFileName(infoFile, FilePath(kInfoFileName));
}

std::string HudsonMsgBase::FilePath(std::string_view name) const { return basePath + std::string(name); }

bool HudsonMsgBase::ByteSize(RecordFile& file, std::int64_t& size) { return file.handle.Size(size) == 0; }

// Whole records in a file of the given size.
std::uint32_t HudsonMsgBase::RecordsIn(const RecordFile& file, std::int64_t size) {
  return static_cast<std::uint32_t>(
      std::min<std::int64_t>(size / file.recordSize, std::numeric_limits<std::uint32_t>::max()));
}

// All five files or none; MSGINFO.BBS exactly one record; the index and
// addressee files as many whole records as the header file, or what a save
// under way (or cut short) leaves while it appends a record.
HudsonMsgBase::BaseFiles HudsonMsgBase::CheckBaseFiles() const {
  BaseFiles state = FileExists(FilePath(kInfoFileName)) ? BaseFiles::Consistent : BaseFiles::NoneExist;
  for (std::string_view name : {kHeaderFileName, kTextFileName, kIndexFileName, kToIndexFileName}) {
    const bool exists = FileExists(FilePath(name));
    if ((exists && state == BaseFiles::NoneExist) || (!exists && state == BaseFiles::Consistent))
      state = BaseFiles::Inconsistent;
  }
  if (state != BaseFiles::Consistent) return state;
  if (FileSizeOf(FilePath(kInfoFileName)) != static_cast<std::int32_t>(kInfoSize)) return BaseFiles::Inconsistent;
  // Read against the order a save appends in, so a save under way shows as
  // one whose later files lag behind its earlier ones.
  RecordFileSizes sizes;
  sizes.index = FileSizeOf(FilePath(kIndexFileName));
  sizes.to = FileSizeOf(FilePath(kToIndexFileName));
  sizes.header = FileSizeOf(FilePath(kHeaderFileName));
  const std::optional<std::uint32_t> records = CommonRecordCount(sizes);
  if (!records) return BaseFiles::Inconsistent;
  if (AppendedHeaderComplete(sizes, *records) && !AppendedHeaderIsNew(*records)) return BaseFiles::Inconsistent;
  return BaseFiles::Consistent;
}

// The sizes are read one after the other without the lock, so a save that
// another program makes meanwhile can make them look inconsistent: they are
// read once more under the lock, which waits for that save to end.
HudsonMsgBase::BaseFiles HudsonMsgBase::CheckBaseFilesUnderLock() const {
  RecordFile lockFile;
  if (!BindFileName(lockFile, FilePath(kInfoFileName)) ||
      !OpenExisting(lockFile, static_cast<std::uint32_t>(kInfoSize), kReadWriteDenyNone))
    return BaseFiles::Inconsistent;
  BaseFiles state = BaseFiles::Inconsistent;
  if (LockRange(lockFile, kLockOffset, kLockLength) == 0) {
    state = CheckBaseFiles();
    UnlockRange(lockFile, kLockOffset, kLockLength);
  }
  CloseFile(lockFile);
  return state;
}

// A save writes the counters after the record: the header it is appending
// carries a number above highNumber. One that does not is no save's.
bool HudsonMsgBase::AppendedHeaderIsNew(std::uint32_t record) const {
  std::array<std::uint8_t, 2> number{};
  std::array<std::uint8_t, 2> high{};
  const auto offset = static_cast<std::uint32_t>(record * kHeaderSize + header_offset::kMsgNumber);
  if (ReadFileAt(FilePath(kHeaderFileName), number.data(), 2, offset) != 0 ||
      ReadFileAt(FilePath(kInfoFileName), high.data(), 2, info_offset::kHighNumber) != 0)
    return false;
  return GetWord(number, 0) > GetWord(high, 0);
}

bool HudsonMsgBase::RecordFileSizesOf(RecordFileSizes& sizes) {
  return ByteSize(headerFile, sizes.header) && ByteSize(toIndexFile, sizes.to) && ByteSize(indexFile, sizes.index);
}

// 0 when the size cannot be had: then no text range counts as inside.
std::uint32_t HudsonMsgBase::TextBlocksNow() {
  std::int64_t size = 0;
  return ByteSize(textFile, size) ? RecordsIn(textFile, size) : 0;
}

ErrorCode HudsonMsgBase::OpenArea() {
  if (!isOpen) {
    if (boardNumber < kFirstBoard || boardNumber > kLastBoard) return kHudsonBadBoard;
    BaseFiles state = CheckBaseFiles();
    if (state == BaseFiles::Inconsistent) state = CheckBaseFilesUnderLock();
    switch (state) {
      case BaseFiles::Inconsistent:
        return kHudsonInconsistent;
      case BaseFiles::NoneExist:
        if (const ErrorCode created = CreateArea(100, 100); created != 0) return created;
        break;
      case BaseFiles::Consistent:
        break;
    }
    if (const ErrorCode opened = OpenBaseFiles(); opened != 0) return opened;
  }
  if (!ReadInfo()) {
    CloseBaseFiles();
    isOpen = false;
    return kHudsonInfoUnreadable;
  }
  if (!isOpen) RepairInterrupted();
  isOpen = true;
  return 0;
}

// Every open is tried; the first failure is the result, and on a failure the
// files that did open are closed again.
ErrorCode HudsonMsgBase::OpenBaseFiles() {
  ErrorCode result = 0;
  const std::array<std::pair<RecordFile*, std::size_t>, 5> files = {{
      {&indexFile, kIndexEntrySize},
      {&toIndexFile, kToEntrySize},
      {&textFile, kTextBlockSize},
      {&headerFile, kHeaderSize},
      {&infoFile, kInfoSize},
  }};
  for (const auto& [file, recordSize] : files) {
    if (!OpenExisting(*file, static_cast<std::uint32_t>(recordSize), kReadWriteDenyNone) && result == 0)
      result = LastIoError();
  }
  if (result != 0) CloseBaseFiles();
  return result;
}

void HudsonMsgBase::CloseBaseFiles() {
  for (RecordFile* file : {&indexFile, &toIndexFile, &textFile, &headerFile, &infoFile})
    if (file->handle.IsOpen()) CloseFile(*file);
}

// A lock still held is released first, with its counters written.
ErrorCode HudsonMsgBase::CloseArea() {
  if (!isOpen) return 0;
  UnlockArea();
  ErrorCode result = 0;
  for (RecordFile* file : {&indexFile, &toIndexFile, &textFile, &headerFile, &infoFile}) {
    const DosError closed = CloseFile(*file);
    if (result == 0) result = closed;
  }
  isOpen = false;
  return result;
}

// An empty base: four empty files and MSGINFO.BBS with lowNumber 1. The two
// limits have no place in a Hudson base.
ErrorCode HudsonMsgBase::CreateArea(std::uint16_t, std::uint16_t) {
  ErrorCode result = 0;
  const auto keep = [&result](ErrorCode code) {
    if (result == 0) result = code;
  };
  const std::array<std::pair<std::string_view, std::size_t>, 5> files = {{
      {kIndexFileName, kIndexEntrySize},
      {kToIndexFileName, kToEntrySize},
      {kHeaderFileName, kHeaderSize},
      {kTextFileName, kTextBlockSize},
      {kInfoFileName, kInfoSize},
  }};
  std::array<RecordFile, 5> created;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!BindFileName(created[i], FilePath(files[i].first)) ||
        !CreateNew(created[i], static_cast<std::uint32_t>(files[i].second), kReadWriteDenyNone))
      keep(LastIoError());
  }
  info = NewBaseInfo();
  RecordFile& newInfo = created[4];
  if (result == 0) {
    const InfoImage image = EncodeInfo(info);
    if (!WriteRecords(newInfo, image.data(), 1)) keep(LastIoError());
  }
  for (RecordFile& file : created)
    if (file.handle.IsOpen()) keep(CloseFile(file));
  return result;
}

bool HudsonMsgBase::ReadInfo() {
  InfoImage image{};
  std::uint32_t got = 0;
  if (!SeekRecord(infoFile, 0) || !ReadRecords(infoFile, image.data(), 1, got) || got != 1) return false;
  info = DecodeInfo(image);
  return true;
}

DosError HudsonMsgBase::WriteInfo() {
  const InfoImage image = EncodeInfo(info);
  if (!SeekRecord(infoFile, 0) || !WriteRecords(infoFile, image.data(), 1)) return LastIoError();
  return 0;
}

// Takes the lock and re-reads the counters; when they cannot be read the
// range is released again.
bool HudsonMsgBase::LockArea() {
  if (isLocked) return true;
  if (!isOpen) return false;
  if (LockRange(infoFile, kLockOffset, kLockLength) != 0) return false;
  if (!ReadInfo()) {
    UnlockRange(infoFile, kLockOffset, kLockLength);
    return false;
  }
  isLocked = true;
  return true;
}

// Writes the counters back and releases the lock. A failed write of the
// counters is kept in lastError; the result is false only when the release
// was refused.
bool HudsonMsgBase::UnlockArea() {
  bool released = true;
  if (isLocked) {
    const DosError written = WriteInfo();
    if (written != 0) lastError = written;
    released = UnlockRange(infoFile, kLockOffset, kLockLength) == 0;
  }
  isLocked = false;
  return released;
}

ErrorCode HudsonMsgBase::CommitAndUnlock() {
  const DosError written = WriteInfo();
  const bool released = UnlockRange(infoFile, kLockOffset, kLockLength) == 0;
  isLocked = false;
  if (written != 0) return written;
  return released ? 0 : kHudsonLockFailed;
}

void HudsonMsgBase::AbandonLock(const HudsonInfo& before) {
  info = before;
  UnlockRange(infoFile, kLockOffset, kLockLength);
  isLocked = false;
}

void HudsonMsgBase::DecrementCounters(std::uint8_t board) {
  // A counter already at 0 stays there rather than wrapping to 65535.
  if (info.messageTotal > 0) --info.messageTotal;
  if (board >= kFirstBoard && board <= kLastBoard && info.boardTotals[board - 1] > 0) --info.boardTotals[board - 1];
}

std::int32_t HudsonMsgBase::HighestNumber() { return info.highNumber; }

// Read afresh: another process may have changed it since the open.
std::int32_t HudsonMsgBase::MessageCount() {
  InfoImage image{};
  if (ReadFileHead(FilePath(kInfoFileName), image.data(), static_cast<std::uint32_t>(image.size())) != 0) return 0;
  return DecodeInfo(image).messageTotal;
}

}  // namespace tv::msgbase
