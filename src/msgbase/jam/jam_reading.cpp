// Reading a JAM message: its header with the subfields turned into names,
// addresses and control lines, its text through the text window, its
// deletion under the area lock, and the per-user last-read records.
#include <algorithm>
#include <limits>

#include "msgbase/header_helpers.h"
#include "msgbase/jam/jam_msg_base.h"
#include "platform/dos_error.h"

namespace tv::msgbase {

using namespace jam;

namespace {

constexpr std::int64_t kTextWindowLead = 80;
constexpr std::uint32_t kLastReadGroup = 100;

std::string Cut(std::string_view data, std::size_t limit) { return std::string(data.substr(0, limit)); }

// The address text without a "@domain" that some programs append.
NetAddress AddressOf(std::string_view text) {
  NetAddress address;
  ParseAddress(text.substr(0, text.find('@')), NetAddress{}, address);
  return address;
}

// The prefix that turns a subfield back into a control line; nullptr for
// identifiers that carry none.
const char* ControlPrefix(std::uint16_t identifier) {
  switch (identifier) {
    case kSubMsgId: return "MSGID: ";
    case kSubReply: return "REPLY: ";
    case kSubPid: return "PID: ";
    case kSubTrace: return "Via ";
    case kSubControlLine: return "";
    case kSubSeenBy: return "SEEN-BY: ";
    case kSubPath: return "PATH: ";
    case kSubFlags: return "FLAGS: ";
    default: return nullptr;
  }
}

}  // namespace

// ---- Header --------------------------------------------------------------

// A header that cannot be read leaves an empty header (no names, no text)
// and the failure in LastError and LastReadError: keeping the previous
// message's header would have its text read and exported a second time. A
// header that is read but not sound (jam_soundness.h) is loaded as far as
// it goes, with kJamDamaged in LastReadError. Either way MessageNumber is
// the number the scan stands on, so that the message can be named.
void JamMsgBase::LoadHeader() {
  lastError_ = 0;
  readError_ = 0;
  wrappedLine = false;
  work_.sender.clear();
  work_.recipient.clear();
  work_.subject.clear();
  work_.controlLines.clear();
  work_.origAddr = NetAddress{};
  work_.destAddr = NetAddress{};
  if (!ScanFound()) return;

  JamIndexRecord record;
  if (!CurrentIndexRecord(record)) {
    ForgetHeader(lastError_ != 0 ? lastError_ : platform::kDiskRead);
    return;
  }
  if (static_cast<std::int32_t>(record.headerOffset) < 0) {
    ForgetHeader(kJamNoMessage);
    return;
  }
  AreaFileSizes sizes;
  if (!Sizes(sizes)) {
    ForgetHeader(platform::kFileNotOpen);
    return;
  }
  ExaminedRecord examined = ExamineRecord(work_.headerFile, record, work_.currentNumber, sizes);
  if (!examined.headerRead) {
    ForgetHeader(examined.readError != 0 ? examined.readError : kJamDamaged);
    return;
  }
  header_ = examined.header;
  if (!examined.Sound()) {
    readError_ = kJamDamaged;
    header_.messageNumber = static_cast<std::uint32_t>(work_.currentNumber);
  }
  subfields_ = std::move(examined.subfields.kept);
  loadedHeaderOffset_ = record.headerOffset;

  const DateTimeParts written = PartsOfTimestamp(header_.dateWritten);
  work_.dateText = DateByMask(written, "MM-DD-YY");
  work_.timeText = DateByMask(written, "HH:II");
  TakeSubfields();
}

void JamMsgBase::ForgetHeader(ErrorCode failure) {
  lastError_ = failure;
  readError_ = failure;
  header_ = JamMessageHeader{};
  header_.messageNumber = static_cast<std::uint32_t>(work_.currentNumber);
  subfields_.clear();
  loadedHeaderOffset_ = -1;
  work_.dateText.clear();
  work_.timeText.clear();
}

void JamMsgBase::TakeSubfields() {
  for (const JamSubfield& sub : subfields_) {
    switch (sub.identifier) {
      case kSubOrigAddress:
        work_.origAddr = AddressOf(Cut(sub.data, kAddressChars));
        break;
      case kSubDestAddress:
        work_.destAddr = AddressOf(Cut(sub.data, kAddressChars));
        break;
      case kSubSender:
        work_.sender = Cut(sub.data, kNameChars);
        break;
      case kSubRecipient:
        work_.recipient = Cut(sub.data, kNameChars);
        break;
      case kSubSubject:
        work_.subject = Cut(sub.data, kSubjectChars);
        break;
      case kSubAttachedFile:
        if (HasAttribute(kAttrFileAttach)) work_.subject = Cut(sub.data, kSubjectChars);
        break;
      case kSubRequestedFile:
        if (HasAttribute(kAttrFileRequest)) work_.subject = Cut(sub.data, kSubjectChars);
        break;
      default:
        if (const char* prefix = ControlPrefix(sub.identifier))
          AppendControlLine(std::string(1, kCtrlA) + prefix + Cut(sub.data, kControlChars));
        break;
    }
  }
}

// Each byte and the closing CR go in while the buffer holds at most 2000
// bytes before it; the rest is dropped.
void JamMsgBase::AppendControlLine(std::string_view line) {
  const std::size_t limit = JamWork::kControlLineBuffer - 1;
  for (char c : line)
    if (work_.controlLines.size() <= limit) work_.controlLines += c;
  if (work_.controlLines.size() <= limit) work_.controlLines += kCr;
}

std::int32_t JamMsgBase::MessageNumber() { return static_cast<std::int32_t>(header_.messageNumber); }
std::string JamMsgBase::SenderName() { return work_.sender; }
std::string JamMsgBase::RecipientName() { return work_.recipient; }
std::string JamMsgBase::SubjectText() { return work_.subject; }
std::string JamMsgBase::DateText() { return work_.dateText; }
std::string JamMsgBase::TimeText() { return work_.timeText; }
std::uint16_t JamMsgBase::CostValue() { return header_.cost; }
std::int32_t JamMsgBase::ReplyToNumber() { return static_cast<std::int32_t>(header_.replyTo); }
std::int32_t JamMsgBase::NextReplyNumber() { return static_cast<std::int32_t>(header_.firstReply); }
std::int32_t JamMsgBase::SeeAlsoNumber() { return static_cast<std::int32_t>(header_.nextReply); }
void JamMsgBase::GetOrigAddress(NetAddress& address) { address = work_.origAddr; }
void JamMsgBase::GetDestAddress(NetAddress& address) { address = work_.destAddr; }

bool JamMsgBase::HasAttribute(std::uint32_t mask) const { return (header_.attributes & mask) != 0; }
bool JamMsgBase::HasLocal() { return HasAttribute(kAttrLocal); }
bool JamMsgBase::HasCrash() { return HasAttribute(kAttrCrash); }
bool JamMsgBase::HasKillSent() { return HasAttribute(kAttrKillSent); }
bool JamMsgBase::HasSent() { return HasAttribute(kAttrSent); }
bool JamMsgBase::HasFileAttach() { return HasAttribute(kAttrFileAttach); }
bool JamMsgBase::HasReceiptRequest() { return HasAttribute(kAttrReceiptRequest); }
bool JamMsgBase::HasAuditRequest() { return HasAttribute(kAttrAuditRequest); }
bool JamMsgBase::HasFileRequest() { return HasAttribute(kAttrFileRequest); }
bool JamMsgBase::HasReceived() { return HasAttribute(kAttrReceived); }
bool JamMsgBase::HasPrivate() { return HasAttribute(kAttrPrivate); }
bool JamMsgBase::HasDeleted() { return HasAttribute(kAttrDeleted); }

// ---- Text ----------------------------------------------------------------

// The rebuilt control lines come first (the cursor counts up from minus
// their length to 0), then the text at its offset in the text file. A text
// placed beyond what a 32-bit signed cursor reaches is read as empty.
void JamMsgBase::BeginTextRead() {
  constexpr std::int64_t kCursorLimit = std::numeric_limits<std::int32_t>::max();
  wrappedLine = false;
  work_.composing = false;  // the text cursor reads from now on
  work_.textEnded = false;
  const std::int64_t offset = header_.textOffset;
  work_.textStart = static_cast<std::int32_t>(std::min(offset, kCursorLimit));
  work_.textEnd = offset > kCursorLimit ? -1 : std::min(offset + header_.textLength, kCursorLimit) - 1;
  work_.textCursor = work_.controlLines.empty() ? work_.textStart
                                                : -static_cast<std::int32_t>(work_.controlLines.size());
}

bool JamMsgBase::LoadTextWindow(std::int64_t offset) {
  work_.textWindowStart = std::max<std::int64_t>(offset - kTextWindowLead, 0);
  work_.textWindowCount = 0;
  std::uint32_t got = 0;
  if (work_.textWindowStart > std::numeric_limits<std::uint32_t>::max() ||
      !SeekRecord(work_.textFile, static_cast<std::uint32_t>(work_.textWindowStart)) ||
      !ReadRecords(work_.textFile, textWindow_.data(), static_cast<std::uint32_t>(textWindow_.size()), got)) {
    lastError_ = LastIoError();
    readError_ = lastError_;
    return false;
  }
  work_.textWindowCount = static_cast<std::uint16_t>(std::min<std::size_t>(got, textWindow_.size()));
  return offset < work_.textWindowStart + work_.textWindowCount;
}

// A text that runs past the end of the text file ends where the file does.
char JamMsgBase::NextTextChar() {
  if (work_.textCursor < 0) {
    const std::int64_t length = static_cast<std::int64_t>(work_.controlLines.size());
    if (length + work_.textCursor < 0) work_.textCursor = -static_cast<std::int32_t>(length);
    if (work_.textCursor < 0) {
      const char c = work_.controlLines[static_cast<std::size_t>(length + work_.textCursor)];
      if (++work_.textCursor == 0) work_.textCursor = work_.textStart;
      return c;
    }
    work_.textCursor = work_.textStart;
  }
  const std::int64_t at = work_.textCursor;
  const bool inWindow = at >= work_.textWindowStart && at < work_.textWindowStart + work_.textWindowCount;
  if (at > work_.textEnd || (!inWindow && !LoadTextWindow(at))) {
    work_.textEnded = true;
    return 0;
  }
  ++work_.textCursor;
  return static_cast<char>(textWindow_[static_cast<std::size_t>(at - work_.textWindowStart)]);
}

bool JamMsgBase::AtTextEnd() { return work_.textEnded; }

// The rest of the control lines, or the text window's bytes from the cursor
// to the end of the text or of the window.
std::string_view JamMsgBase::TextAtHand() {
  if (work_.textCursor < 0) {
    const std::int64_t left = -static_cast<std::int64_t>(work_.textCursor);
    if (left > static_cast<std::int64_t>(work_.controlLines.size())) return {};
    return std::string_view(work_.controlLines).substr(work_.controlLines.size() - static_cast<std::size_t>(left));
  }
  const std::int64_t at = work_.textCursor;
  const std::int64_t windowEnd = work_.textWindowStart + work_.textWindowCount;
  if (at > work_.textEnd || at < work_.textWindowStart || at >= windowEnd) return {};
  const std::int64_t end = std::min<std::int64_t>(work_.textEnd + 1, windowEnd);
  return {reinterpret_cast<const char*>(textWindow_.data()) + (at - work_.textWindowStart),
          static_cast<std::size_t>(end - at)};
}

// What TextAtHand gives never runs from the control lines into the text.
void JamMsgBase::SkipText(std::size_t count) {
  const bool inControlLines = work_.textCursor < 0;
  work_.textCursor += static_cast<std::int32_t>(count);
  if (inControlLines && work_.textCursor == 0) work_.textCursor = work_.textStart;
}

std::int32_t JamMsgBase::TextPosition() { return work_.textCursor; }
void JamMsgBase::SetTextPosition(std::int32_t position) { work_.textCursor = position; }

// ---- Deletion ------------------------------------------------------------

// Under the lock the index record and its header are read afresh: a message
// that another process deleted meanwhile, a record that now names another
// header, and a record that is not sound are left alone.
ErrorCode JamMsgBase::VerifyLoadedRecord(std::int64_t record, JamIndexRecord& fresh, std::uint32_t& attributes) {
  IndexImage image{};
  std::uint32_t got = 0;
  AreaFileSizes sizes;
  if (record < 0 || record > std::numeric_limits<std::uint32_t>::max()) return kJamNoMessage;
  if (!SeekRecord(work_.indexFile, static_cast<std::uint32_t>(record)) ||
      !ReadRecords(work_.indexFile, image.data(), 1, got))
    return LastIoError();
  if (got != 1) return kJamNoMessage;
  fresh = DecodeIndexRecord(image);
  if (!fresh.IsLive() || fresh.headerOffset != loadedHeaderOffset_) return kJamNoMessage;
  if (!Sizes(sizes)) return platform::kFileNotOpen;
  const ExaminedRecord examined = ExamineRecord(work_.headerFile, fresh, work_.currentNumber, sizes);
  if (examined.readError != 0) return examined.readError;
  if (!examined.Sound()) return kJamDamaged;
  attributes = examined.header.attributes;
  return examined.Deleted() ? kJamNoMessage : 0;
}

// The deleted attribute goes into the header first: from then on the
// message is deleted for this and other JAM software, and the call
// succeeds. The index mark and the counters follow; when they are not
// written the next open puts the count right.
ErrorCode JamMsgBase::MarkDeleted(std::int64_t record) {
  JamIndexRecord fresh;
  std::uint32_t onDisk = 0;
  if (const ErrorCode verified = VerifyLoadedRecord(record, fresh, onDisk); verified != 0) return verified;
  const std::uint32_t attributesAt = fresh.headerOffset + static_cast<std::uint32_t>(header_offset::kAttributes);
  std::array<std::uint8_t, 4> attributes{};
  PutDword(attributes, 0, onDisk | kAttrDeleted);
  if (!SeekRecord(work_.headerFile, attributesAt) || !WriteRecords(work_.headerFile, attributes.data(), 4))
    return LastIoError();
  header_.attributes |= kAttrDeleted;

  fresh.recipientCrc = kNoCrc;
  const IndexImage image = EncodeIndexRecord(fresh);
  if (!SeekRecord(work_.indexFile, static_cast<std::uint32_t>(record)) ||
      !WriteRecords(work_.indexFile, image.data(), 1))
    lastError_ = LastIoError();
  if (record >= work_.indexWindowStart &&
      record < work_.indexWindowStart + static_cast<std::int64_t>(indexWindow_.size()))
    indexWindow_[static_cast<std::size_t>(record - work_.indexWindowStart)] = fresh;
  if (work_.info.activeMsgs > 0) --work_.info.activeMsgs;
  ++work_.info.modCounter;
  return 0;
}

// Non-zero whenever this call did not delete the message: the lock not
// obtained, an I/O error before the deleted attribute was written, a record
// that is not sound, or a message already deleted (in the loaded header, or
// by another process meanwhile). The lock is always released.
ErrorCode JamMsgBase::DeleteMessage() {
  if (HasDeleted()) return kJamNoMessage;
  const ErrorCode result = LockArea() ? MarkDeleted(work_.currentNumber - BaseNumber()) : lockError_;
  if (!UnlockArea() && result == 0) lastError_ = unlockError_;
  if (result != 0) lastError_ = result;
  return result;
}

// ---- Last-read pointers --------------------------------------------------

// The record of the last entry for `user` in the first group of 100
// records that has one; -1 when there is none (or on a read error).
std::int64_t JamMsgBase::FindLastReadRecord(RecordFile& file, std::int32_t user) {
  std::vector<std::uint8_t> bytes(kLastReadGroup * kLastReadRecordSize);
  const auto wanted = static_cast<std::uint32_t>(user);
  std::int64_t first = 0;
  if (!SeekRecord(file, 0)) {
    lastError_ = LastIoError();
    return -1;
  }
  for (;;) {
    std::uint32_t got = 0;
    if (!ReadRecords(file, bytes.data(), kLastReadGroup, got)) {
      lastError_ = LastIoError();
      return -1;
    }
    got = std::min(got, kLastReadGroup);
    std::int64_t found = -1;
    for (std::uint32_t i = 0; i < got; ++i) {
      const JamLastReadRecord entry = DecodeLastRead(
          std::span<const std::uint8_t, kLastReadRecordSize>(&bytes[i * kLastReadRecordSize], kLastReadRecordSize));
      if (entry.userNumber == wanted) found = first + i;
    }
    if (found >= 0) return found;
    if (got < kLastReadGroup) return -1;
    first += got;
  }
}

std::int32_t JamMsgBase::ReadLastRead(std::int32_t userRecord) {
  RecordFile file;
  BindFileName(file, FileName(kLastReadExtension));
  if (!OpenExisting(file, static_cast<std::uint32_t>(kLastReadRecordSize), platform::kReadWriteDenyNone)) {
    lastError_ = LastIoError();
    return 0;
  }
  std::int32_t value = 0;
  const std::int64_t record = FindLastReadRecord(file, userRecord);
  LastReadImage image{};
  std::uint32_t got = 0;
  if (record >= 0 && SeekRecord(file, static_cast<std::uint32_t>(record)) &&
      ReadRecords(file, image.data(), 1, got) && got == 1)
    value = static_cast<std::int32_t>(DecodeLastRead(image).highestRead);
  CloseFile(file);
  return value;
}

// A missing last-read file is created: the pointer has nowhere else to go.
void JamMsgBase::WriteLastRead(std::int32_t userRecord, std::int32_t value) {
  RecordFile file;
  const std::string name = FileName(kLastReadExtension);
  BindFileName(file, name);
  const auto recordSize = static_cast<std::uint32_t>(kLastReadRecordSize);
  const bool opened = FileExists(name) ? OpenExisting(file, recordSize, platform::kReadWriteDenyNone)
                                       : CreateNew(file, recordSize, platform::kReadWriteDenyNone);
  if (!opened) {
    lastError_ = LastIoError();
    return;
  }
  const auto pointer = static_cast<std::uint32_t>(value);
  JamLastReadRecord entry{static_cast<std::uint32_t>(userRecord), static_cast<std::uint32_t>(userRecord), pointer,
                          pointer};
  std::int64_t record = FindLastReadRecord(file, userRecord);
  LastReadImage image{};
  std::uint32_t got = 0;
  if (record >= 0) {
    if (SeekRecord(file, static_cast<std::uint32_t>(record)) && ReadRecords(file, image.data(), 1, got) && got == 1) {
      entry = DecodeLastRead(image);
      entry.lastRead = pointer;
      entry.highestRead = pointer;
    }
  } else {
    std::int64_t size = 0;
    file.handle.Size(size);
    record = size / static_cast<std::int64_t>(kLastReadRecordSize);  // a torn last record is overwritten
  }
  image = EncodeLastRead(entry);
  if (!SeekRecord(file, static_cast<std::uint32_t>(record)) || !WriteRecords(file, image.data(), 1))
    lastError_ = LastIoError();
  CloseFile(file);
}

}  // namespace tv::msgbase
