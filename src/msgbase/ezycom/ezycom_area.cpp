// Binding, opening, creating and closing an Ezycom area, and the scans over
// its header records.
#include <algorithm>
#include <limits>
#include <vector>

#include "msgbase/ezycom/ezycom_msg_base.h"
#include "msgbase/header_helpers.h"
#include "platform/dos_error.h"

namespace tv::msgbase {

using namespace ezycom;
using platform::kReadOnlyDenyNone;
using platform::kReadWriteDenyNone;

namespace {

// One open attempt, no retries; the error code it gives.
ErrorCode PlainOpen(RecordFile& file, std::uint32_t recordSize, std::uint8_t mode) {
  const platform::IoResultScope checked;
  file.recordSize = recordSize;
  return file.handle.Open(file.name, mode);
}

void CloseQuietly(RecordFile& file) {
  if (file.handle.IsOpen()) CloseFile(file);
}

// Creates a shared file of the base directory, `size` zero bytes, only when
// no file of that name exists. Failures are not reported.
void CreateSharedFileWhenMissing(const std::string& path, std::uint32_t size) {
  if (FileExists(path)) return;
  const std::vector<std::uint8_t> zeros(size, 0);
  WriteFileAt(path, zeros.data(), size, 0);
}

}  // namespace

EzycomMsgBase::EzycomMsgBase() : work_(std::make_unique<EzycomWork>()) {}

EzycomMsgBase::~EzycomMsgBase() = default;

EzycomSettings& EzycomMsgBase::Settings() {
  static EzycomSettings settings;
  return settings;
}

// "nnnndirectory": the area number in the first four characters, the base
// directory after them. The whole directory is kept: cutting it would name
// another directory. An area number that is not a positive number is 0 and
// names no area.
void EzycomMsgBase::BindArea(std::string_view areaText) {
  EzycomWork& w = *work_;
  const std::int32_t area = NumberOf(areaText.substr(0, kAreaNumberChars));
  w.areaNumber = area > 0 ? static_cast<std::uint16_t>(area) : 0;
  w.basePath = areaText.size() > kAreaNumberChars ? std::string(areaText.substr(kAreaNumberChars)) : std::string();
  AddBackslash(w.basePath);
  w.areaPath = w.areaNumber > 0 ? w.basePath + AreaDirectoryName(w.areaNumber) + "\\" : std::string();
}

std::string EzycomMsgBase::HeaderPath() const { return work_->areaPath + HeaderFileName(work_->areaNumber); }
std::string EzycomMsgBase::TextPath() const { return work_->areaPath + TextFileName(work_->areaNumber); }
std::string EzycomMsgBase::BasePath(std::string_view name) const { return work_->basePath + std::string(name); }

// A missing header file makes an empty area first (its directory must
// exist). The header file is opened read-write and the text file read-only,
// both deny none.
ErrorCode EzycomMsgBase::OpenArea() {
  EzycomWork& w = *work_;
  if (w.isOpen) CloseArea();
  w.ioStatus = 0;
  if (w.areaNumber == 0) return w.ioStatus = kEzycomNoArea;
  if (!FileExists(HeaderPath())) CreateArea(0, 0);
  BindFileName(w.hdrFile, HeaderPath());
  BindFileName(w.txtFile, TextPath());
  BindFileName(w.txtAppend, TextPath());
  w.ioStatus = PlainOpen(w.hdrFile, kHeaderSize, kReadWriteDenyNone);
  if (w.ioStatus == 0) w.ioStatus = PlainOpen(w.txtFile, 1, kReadOnlyDenyNone);
  if (w.ioStatus != 0) {
    CloseQuietly(w.txtFile);
    CloseQuietly(w.hdrFile);
    return w.ioStatus;
  }
  w.isOpen = true;
  return 0;
}

ErrorCode EzycomMsgBase::CloseArea() {
  const platform::IoResultScope checked;
  EzycomWork& w = *work_;
  CloseQuietly(w.hdrFile);
  CloseQuietly(w.txtFile);
  CloseQuietly(w.txtAppend);
  w.isOpen = false;
  return 0;
}

// Empty header and text files (existing ones are emptied), and the shared
// files of the base directory when they are missing. The limits are not
// kept by this format.
ErrorCode EzycomMsgBase::CreateArea(std::uint16_t, std::uint16_t) {
  EzycomWork& w = *work_;
  if (w.areaNumber == 0) return w.ioStatus = kEzycomNoArea;
  RecordFile header, text;
  BindFileName(header, HeaderPath());
  BindFileName(text, TextPath());
  w.ioStatus = CreateNew(header, kHeaderSize, kReadWriteDenyNone) ? 0 : LastIoError();
  if (w.ioStatus == 0) w.ioStatus = CreateNew(text, 1, kReadWriteDenyNone) ? 0 : LastIoError();
  CloseQuietly(header);
  CloseQuietly(text);

  CreateSharedFileWhenMissing(BasePath(kFastIndexNewName), 0);  // names are matched without regard to case
  CreateSharedFileWhenMissing(BasePath(kExportMapName), static_cast<std::uint32_t>(kExportMapSize));
  CreateSharedFileWhenMissing(BasePath(kCountTableName), static_cast<std::uint32_t>(kCountTableSize));
  return w.ioStatus;
}

// Whole records of the open header file; 0 when it is not open.
std::uint32_t EzycomMsgBase::HeaderRecords() {
  RecordFile& file = work_->hdrFile;
  if (!file.handle.IsOpen()) return 0;
  const platform::IoResultScope checked;
  std::int64_t size = 0;
  if (file.handle.Size(size) != 0) return 0;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(size / static_cast<std::int64_t>(kHeaderSize),
                                                           std::numeric_limits<std::int32_t>::max()));
}

bool EzycomMsgBase::OnMessage() {
  return work_->msgNumber > 0 && static_cast<std::uint32_t>(work_->msgNumber) <= HeaderRecords();
}

std::int32_t EzycomMsgBase::HighestNumber() {
  return FileSizeOf(HeaderPath()) / static_cast<std::int32_t>(kHeaderSize);
}

std::int32_t EzycomMsgBase::MessageCount() { return static_cast<std::int32_t>(HeaderRecords()); }
std::int32_t EzycomMsgBase::MessageNumber() { return work_->msgNumber; }
std::int32_t EzycomMsgBase::CurrentPosition() { return work_->msgNumber; }
std::int32_t EzycomMsgBase::DisplayNumber() { return work_->msgNumber; }
void EzycomMsgBase::GoToPosition(std::int32_t position) { work_->msgNumber = position; }
std::uint16_t EzycomMsgBase::SubAreaNumber() { return work_->areaNumber; }

// ---- Scans -----------------------------------------------------------------

// Message numbers are record numbers + 1, so the first message from n is n
// itself when it exists; numbers below 1 start at message 1.
void EzycomMsgBase::ScanFrom(std::int32_t number) {
  work_->msgNumber = std::max(number, 1) - 1;
  ScanNext();
}

// Deleted messages are visited like any other. At the end the scan stays on
// the last message with ScanFound false.
void EzycomMsgBase::ScanNext() {
  EzycomWork& w = *work_;
  const std::int64_t next = std::max(w.msgNumber, 0) + std::int64_t{1};
  w.scanFound = next <= static_cast<std::int64_t>(HeaderRecords());
  if (w.scanFound) w.msgNumber = static_cast<std::int32_t>(next);
}

// The scan stands on a message again when the step back lands on one, also
// after a forward scan ran out.
void EzycomMsgBase::ScanPrevious() {
  EzycomWork& w = *work_;
  if (w.msgNumber > 0) --w.msgNumber;
  w.scanFound = OnMessage();
}

bool EzycomMsgBase::ScanFound() { return work_->scanFound; }

void EzycomMsgBase::ScanToNameFirst(std::string_view name, std::string_view alias) {
  work_->wantName = UpperText(name.substr(0, kMaxName));
  work_->wantAlias = UpperText(alias.substr(0, kMaxName));
  work_->msgNumber = 0;
  ScanToNameNext();
}

// The next message after the current one addressed to either name (letter
// case ignored; an empty name matches nothing) and not yet received.
void EzycomMsgBase::ScanToNameNext() {
  EzycomWork& w = *work_;
  const std::int32_t highest = HighestNumber();
  ScanFrom(w.msgNumber < std::numeric_limits<std::int32_t>::max() ? w.msgNumber + 1 : w.msgNumber);
  while (w.scanFound && w.msgNumber <= highest) {
    LoadHeader();
    const std::string recipient = UpperText(RecipientName());
    const bool named = (!w.wantName.empty() && recipient == w.wantName) ||
                       (!w.wantAlias.empty() && recipient == w.wantAlias);
    if (named && !HasReceived()) return;
    ScanNext();
  }
  w.scanFound = false;
}

bool EzycomMsgBase::ScanToNameFound() { return work_->scanFound; }

}  // namespace tv::msgbase
