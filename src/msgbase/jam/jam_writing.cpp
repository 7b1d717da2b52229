// Writing a JAM message: creating an empty area, composing a message (header
// fields, attributes, control lines turned into subfields, text collected
// in the text window and spilled to a temporary file beyond 4000 bytes),
// saving it under the area lock, and writing a loaded header back.
#include <algorithm>
#include <limits>
#include <utility>

#include "msgbase/dos_date_stamp.h"
#include "msgbase/header_helpers.h"
#include "msgbase/jam/jam_msg_base.h"
#include "platform/dos_error.h"

namespace tv::msgbase {

using namespace jam;
using platform::kReadWriteDenyNone;

namespace {

constexpr std::size_t kPidChars = 40;
constexpr std::size_t kMsgIdChars = 100;

// True when the line starts with the keyword, in capitals as kludge lines
// write it, as a whole word (followed by its end, ":" or a blank): another
// spelling is a line of its own and is kept whole.
bool StartsWithKeyword(std::string_view line, std::string_view keyword) {
  if (!line.starts_with(keyword)) return false;
  return line.size() == keyword.size() || line[keyword.size()] == ':' || line[keyword.size()] == ' ';
}

// What follows the keyword: its ":" and the blanks around the value gone.
std::string ValueAfter(std::string_view line, std::string_view keyword) {
  return StripBoth(StripLeading(line.substr(keyword.size()), ':'), ' ');
}

// The date-written timestamp of "MM-DD-YY" and "HH:MM".
std::uint32_t WrittenTimestamp(std::string_view date, std::string_view time) {
  return TimestampOf(PartsOfDateText(date, time));
}

std::uint32_t TypeAttribute(MailKind kind) {
  switch (kind) {
    case MailKind::Local: return kAttrTypeLocal;
    case MailKind::Echo: return kAttrTypeEcho;
    case MailKind::Net: return kAttrTypeNet;
  }
  return 0;
}

// The recipient checksum of a new index record. The checksum of an empty
// name is the deletion mark, which would hide the message: such a message
// gets the value next to it, which no name search asks for.
std::uint32_t IndexChecksum(std::string_view recipient) {
  const std::uint32_t crc = JamNameCrc(recipient);
  return crc == kNoCrc ? kNoCrc - 1 : crc;
}

bool ByteSize(RecordFile& file, std::int64_t& size) {
  const bool ok = file.handle.Size(size) == 0;
  platform::TakeIoResult();
  return ok;
}

}  // namespace

// ---- Creating an area ----------------------------------------------------

// The header info of an empty area at the start of the header file (an
// existing file is not shortened), then the last-read, text and index files
// made sure to exist. The two limits have no place in a JAM area.
ErrorCode JamMsgBase::CreateArea(std::uint16_t, std::uint16_t) {
  const HeaderInfoImage image = EncodeHeaderInfo(NewHeaderInfo(TimestampOfStamp(CurrentStamp())));
  ErrorCode result = WriteFileHead(FileName(kHeaderExtension), image.data(), static_cast<std::uint32_t>(image.size()));
  for (std::string_view extension : {kLastReadExtension, kTextExtension, kIndexExtension}) {
    if (result != 0) break;
    result = WriteFileHead(FileName(extension), nullptr, 0);
  }
  return result;
}

// ---- Composing -----------------------------------------------------------

void JamMsgBase::BeginNewMessage() {
  DiscardSpillFile();
  work_.composing = true;
  work_.composeError = 0;
  work_.textWindowStart = 0;
  work_.textWindowCount = 0;  // the window holds no text-file bytes now
  work_.textCursor = 0;
  wrappedLine = false;
  header_ = JamMessageHeader{};
  header_.msgIdCrc = kNoCrc;
  header_.replyCrc = kNoCrc;
  header_.passwordCrc = kNoCrc;
  loadedHeaderOffset_ = -1;
  subfields_.clear();
  newSubfields_.clear();
  newSubfieldBytes_ = 0;
  work_.sender.clear();
  work_.recipient.clear();
  work_.subject.clear();
  work_.controlLines.clear();
  work_.destAddr = NetAddress{};
  work_.origAddr = NetAddress{};
  const std::uint32_t now = CurrentStamp();
  work_.dateText = StampDateText(now);
  work_.timeText = StampTimeText(now).substr(0, kTimeChars);
}

void JamMsgBase::PutSenderName(std::string_view name) { work_.sender = std::string(name.substr(0, kNameChars)); }
void JamMsgBase::PutRecipientName(std::string_view name) {
  work_.recipient = std::string(name.substr(0, kNameChars));
}
void JamMsgBase::PutSubject(std::string_view subject) {
  work_.subject = std::string(subject.substr(0, kSubjectChars));
}
void JamMsgBase::PutDestAddress(NetAddress address) { work_.destAddr = address; }
void JamMsgBase::PutOrigAddress(NetAddress address) { work_.origAddr = address; }
void JamMsgBase::PutCost(std::uint16_t cost) { header_.cost = cost; }
void JamMsgBase::PutReplyTo(std::int32_t number) { header_.replyTo = static_cast<std::uint32_t>(number); }
void JamMsgBase::PutNextReply(std::int32_t number) { header_.firstReply = static_cast<std::uint32_t>(number); }
void JamMsgBase::PutSeeAlso(std::int32_t number) { header_.nextReply = static_cast<std::uint32_t>(number); }
void JamMsgBase::PutDateText(std::string_view date) { work_.dateText = std::string(date.substr(0, kDateChars)); }
void JamMsgBase::PutTimeText(std::string_view time) { work_.timeText = std::string(time.substr(0, kTimeChars)); }
void JamMsgBase::PutMailKind(MailKind kind) { work_.mailKind = kind; }

void JamMsgBase::SetAttribute(std::uint32_t mask, bool on) {
  header_.attributes = on ? header_.attributes | mask : header_.attributes & ~mask;
}

void JamMsgBase::FlagLocal(bool on) { SetAttribute(kAttrLocal, on); }
void JamMsgBase::FlagReceived(bool on) { SetAttribute(kAttrReceived, on); }
void JamMsgBase::FlagPrivate(bool on) { SetAttribute(kAttrPrivate, on); }
void JamMsgBase::FlagCrash(bool on) { SetAttribute(kAttrCrash, on); }
void JamMsgBase::FlagKillSent(bool on) { SetAttribute(kAttrKillSent, on); }
void JamMsgBase::FlagSent(bool on) { SetAttribute(kAttrSent, on); }
void JamMsgBase::FlagFileAttach(bool on) { SetAttribute(kAttrFileAttach, on); }
void JamMsgBase::FlagReceiptRequest(bool on) { SetAttribute(kAttrReceiptRequest, on); }
void JamMsgBase::FlagAuditRequest(bool on) { SetAttribute(kAttrAuditRequest, on); }
void JamMsgBase::FlagFileRequest(bool on) { SetAttribute(kAttrFileRequest, on); }

// ---- Text ------------------------------------------------------------------

// The window's bytes go to the spill file, a temporary file of the current
// directory created the first time, after the bytes already moved there.
ErrorCode JamMsgBase::SpillComposeWindow() {
  if (!work_.spillOpen) {
    const std::string name = MakeUniqueName("");
    if (name.empty()) return kJamNoSpillFile;
    BindFileName(work_.spillFile, name);
    if (!CreateNew(work_.spillFile, 1, kReadWriteDenyNone)) return LastIoError();
    work_.spillOpen = true;
  }
  const auto held = static_cast<std::uint32_t>(work_.textCursor - work_.textWindowStart);
  if (!SeekRecord(work_.spillFile, static_cast<std::uint32_t>(work_.textWindowStart)) ||
      !WriteRecords(work_.spillFile, textWindow_.data(), held))
    return LastIoError();
  work_.textWindowStart = work_.textCursor;
  return 0;
}

void JamMsgBase::DiscardSpillFile() {
  if (!work_.spillOpen) return;
  CloseFile(work_.spillFile);
  platform::EraseFile(work_.spillFile.name);
  platform::TakeIoResult();
  work_.spillOpen = false;
}

// True while the text cursor counts the text of a message being composed
// and the bytes not yet spilled fit the window.
bool JamMsgBase::ComposedTextInWindow() const {
  const std::int64_t held = work_.textCursor - work_.textWindowStart;
  return work_.composing && held >= 0 && held <= static_cast<std::int64_t>(JamWork::kComposeWindowLimit);
}

void JamMsgBase::AddChar(char c) {
  if (c == kCr)
    wrappedLine = false;
  else if (c != kLf)
    wrappedLine = true;
  if (work_.composeError != 0) return;
  if (!ComposedTextInWindow()) {
    work_.composeError = kJamNotComposing;
    return;
  }
  if (work_.textCursor == std::numeric_limits<std::int32_t>::max()) {
    work_.composeError = platform::kDiskWrite;  // beyond what a text length can say
    return;
  }
  // On a spill failure the text collected so far stays, what follows is
  // refused, and SaveMessage reports the failure instead of saving a cut text.
  if (work_.textCursor - work_.textWindowStart >= static_cast<std::int64_t>(JamWork::kComposeWindowLimit)) {
    work_.composeError = SpillComposeWindow();
    if (work_.composeError != 0) {
      lastError_ = work_.composeError;
      return;
    }
  }
  textWindow_[static_cast<std::size_t>(work_.textCursor - work_.textWindowStart)] = static_cast<std::uint8_t>(c);
  ++work_.textCursor;
}

// ---- Control lines -----------------------------------------------------------

// Kept while the subfields stay below 4000 bytes; otherwise dropped.
void JamMsgBase::AddSubfield(std::uint16_t identifier, std::string_view text) {
  const std::size_t size = kSubfieldHeadSize + text.size();
  if (newSubfieldBytes_ + size >= kSubfieldArea) return;
  newSubfields_.push_back(JamSubfield{identifier, 0, static_cast<std::uint32_t>(text.size()), std::string(text)});
  newSubfieldBytes_ += size;
}

// A control line becomes a subfield: MSGID, REPLY and PID their own, PATH
// its own, INTL, TOPT and FMPT none (the addresses travel in their own
// subfields), every other line the general one, whole.
void JamMsgBase::AddControlLine(std::string_view text) {
  std::string_view line = text;
  if (!line.empty() && line.front() == kCtrlA) line.remove_prefix(1);
  if (StartsWithKeyword(line, "PID")) {
    AddSubfield(kSubPid, ValueAfter(line, "PID").substr(0, kPidChars));
  } else if (StartsWithKeyword(line, "MSGID")) {
    const std::string value = ValueAfter(line, "MSGID").substr(0, kMsgIdChars);
    const std::size_t before = newSubfields_.size();
    AddSubfield(kSubMsgId, value);
    if (newSubfields_.size() > before) header_.msgIdCrc = JamNameCrc(value);
  } else if (StartsWithKeyword(line, "INTL") || StartsWithKeyword(line, "TOPT") || StartsWithKeyword(line, "FMPT")) {
    // dropped
  } else if (StartsWithKeyword(line, "REPLY")) {
    const std::string value = ValueAfter(line, "REPLY").substr(0, kMsgIdChars);
    const std::size_t before = newSubfields_.size();
    AddSubfield(kSubReply, value);
    if (newSubfields_.size() > before) header_.replyCrc = JamNameCrc(value);
  } else if (StartsWithKeyword(line, "PATH")) {
    AddSubfield(kSubPath, ValueAfter(line, "PATH"));
  } else {
    AddSubfield(kSubControlLine, StripBoth(line, ' '));
  }
}

// ---- Saving ------------------------------------------------------------------

// The control-line subfields, then recipient, sender, subject and the two
// addresses. Control lines give way when the area would overflow, so that
// a message never loses its names and addresses to them.
std::vector<std::uint8_t> JamMsgBase::SubfieldsForSave() {
  std::vector<std::pair<std::uint16_t, std::string>> own;
  if (!work_.recipient.empty()) own.emplace_back(kSubRecipient, work_.recipient);
  if (!work_.sender.empty()) own.emplace_back(kSubSender, work_.sender);
  if (!work_.subject.empty())
    own.emplace_back(HasAttribute(kAttrFileRequest) ? kSubRequestedFile : kSubSubject, work_.subject);
  if (work_.destAddr != NetAddress{}) own.emplace_back(kSubDestAddress, AddressText(work_.destAddr));
  if (work_.origAddr != NetAddress{}) own.emplace_back(kSubOrigAddress, AddressText(work_.origAddr));
  std::size_t ownBytes = 0;
  for (const auto& [identifier, text] : own) ownBytes += kSubfieldHeadSize + text.size();

  std::vector<std::uint8_t> bytes;
  bytes.reserve(kSubfieldArea);
  for (const JamSubfield& sub : newSubfields_) {
    if (bytes.size() + kSubfieldHeadSize + sub.data.size() + ownBytes < kSubfieldArea) {
      AppendSubfield(bytes, sub.identifier, sub.data);
    } else if (sub.identifier == kSubMsgId) {
      header_.msgIdCrc = kNoCrc;
    } else if (sub.identifier == kSubReply) {
      header_.replyCrc = kNoCrc;
    }
  }
  for (const auto& [identifier, text] : own)
    if (bytes.size() + kSubfieldHeadSize + text.size() < kSubfieldArea) AppendSubfield(bytes, identifier, text);
  return bytes;
}

// The text at the end of the text file: straight from the window, or, when
// it was spilled, the window's rest to the spill file and the spill file
// copied over in window-sized pieces.
ErrorCode JamMsgBase::AppendText() {
  const auto length = static_cast<std::uint32_t>(work_.textCursor);
  if (!SeekRecord(work_.textFile, header_.textOffset)) return LastIoError();
  if (!work_.spillOpen) {
    return WriteRecords(work_.textFile, textWindow_.data(), length) ? 0 : LastIoError();
  }
  if (work_.textCursor > work_.textWindowStart) {
    if (const ErrorCode spilled = SpillComposeWindow(); spilled != 0) return spilled;
  }
  if (!SeekRecord(work_.spillFile, 0)) return LastIoError();
  std::uint32_t copied = 0;
  while (copied < length) {
    const auto piece = std::min<std::uint32_t>(length - copied, static_cast<std::uint32_t>(textWindow_.size()));
    std::uint32_t got = 0;
    if (!ReadRecords(work_.spillFile, textWindow_.data(), piece, got)) return LastIoError();
    if (got != piece) return platform::kDiskRead;
    if (!WriteRecords(work_.textFile, textWindow_.data(), piece)) return LastIoError();
    copied += piece;
  }
  return 0;
}

// Under the lock: text, header and index record at the ends of their files
// found now, the number from the index size. The index record is written
// last, so that no reader finds a record whose header is not there yet: it
// is what saves the message. A failure before it takes the three files back
// to their former lengths and leaves the counters alone; the active count,
// written at unlock, is put right by the next open when that write is lost.
ErrorCode JamMsgBase::AppendMessage() {
  std::int64_t textSize = 0, headerSize = 0, indexSize = 0;
  if (!ByteSize(work_.textFile, textSize) || !ByteSize(work_.headerFile, headerSize) ||
      !ByteSize(work_.indexFile, indexSize))
    return platform::kFileNotOpen;
  constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
  const std::int64_t number = HighestNumberWide() + 1;
  const auto largestHeader = static_cast<std::int64_t>(kFixedHeaderSize + kSubfieldArea);
  if (textSize + work_.textCursor > kLimit || headerSize + largestHeader > kLimit || number > kLimit)
    return platform::kDiskWrite;  // beyond what the 32-bit fields can address

  header_.textOffset = static_cast<std::uint32_t>(textSize);
  header_.textLength = static_cast<std::uint32_t>(work_.textCursor);
  header_.messageNumber = static_cast<std::uint32_t>(number);
  const std::vector<std::uint8_t> subfields = SubfieldsForSave();
  header_.subfieldLength = static_cast<std::uint32_t>(subfields.size());
  std::vector<std::uint8_t> headerBytes(kFixedHeaderSize);
  const FixedHeaderImage fixed = EncodeHeader(header_);
  std::copy(fixed.begin(), fixed.end(), headerBytes.begin());
  headerBytes.insert(headerBytes.end(), subfields.begin(), subfields.end());
  const IndexImage index =
      EncodeIndexRecord(JamIndexRecord{IndexChecksum(work_.recipient), static_cast<std::uint32_t>(headerSize)});
  const auto indexRecord = static_cast<std::uint32_t>(indexSize / static_cast<std::int64_t>(kIndexRecordSize));

  ErrorCode result = AppendText();
  const auto headerLength = static_cast<std::uint32_t>(headerBytes.size());
  if (result == 0 && (!SeekRecord(work_.headerFile, static_cast<std::uint32_t>(headerSize)) ||
                      !WriteRecords(work_.headerFile, headerBytes.data(), headerLength)))
    result = LastIoError();
  if (result == 0 &&
      (!SeekRecord(work_.indexFile, indexRecord) || !WriteRecords(work_.indexFile, index.data(), 1)))
    result = LastIoError();
  if (result != 0) {
    work_.textFile.handle.Truncate(textSize);
    work_.headerFile.handle.Truncate(headerSize);
    work_.indexFile.handle.Truncate(indexSize);
    platform::TakeIoResult();
    return result;
  }
  ++work_.info.activeMsgs;
  ++work_.info.modCounter;
  loadedHeaderOffset_ = headerSize;
  subfields_ = DecodeSubfields(subfields);
  return 0;
}

ErrorCode JamMsgBase::SaveMessage() {
  if (wrappedLine && work_.composing) {
    AddChar(kCr);
    AddChar(kLf);
  }
  header_.signature = kSignature;
  header_.attributes |= TypeAttribute(work_.mailKind);
  header_.revision = kRevision;
  header_.dateProcessed = TimestampOfStamp(CurrentStamp());
  header_.dateWritten = WrittenTimestamp(work_.dateText, work_.timeText);

  ErrorCode result = work_.composeError;
  if (result == 0 && !ComposedTextInWindow()) result = kJamNotComposing;
  if (result != 0) return result;
  result = LockArea() ? AppendMessage() : lockError_;
  if (!UnlockArea() && result == 0) lastError_ = unlockError_;  // saved: only the count waits for the next open
  work_.textWindowCount = 0;  // the window held composed text, not text-file bytes
  if (result != 0) return result;
  DiscardSpillFile();
  work_.composing = false;  // saved once; a second save needs a new message
  work_.currentNumber = header_.messageNumber;
  return 0;
}

// ---- Rewriting a header ------------------------------------------------------

// The fixed part of the loaded header goes back to where it was read, under
// the lock; subfields are not rewritten. Nothing is written when the current
// record no longer points at the loaded header or is not sound.
void JamMsgBase::RewriteHeader() {
  if (!LockArea()) {
    lastError_ = lockError_;
    UnlockArea();
    return;
  }
  JamIndexRecord record;
  AreaFileSizes sizes;
  if (!CurrentIndexRecord(record) || static_cast<std::int32_t>(record.headerOffset) < 0 ||
      record.headerOffset != loadedHeaderOffset_) {
    lastError_ = kJamNoMessage;
  } else if (!Sizes(sizes) || !ExamineRecord(work_.headerFile, record, work_.currentNumber, sizes).Sound()) {
    lastError_ = kJamDamaged;
  } else {
    const FixedHeaderImage image = EncodeHeader(header_);
    if (!SeekRecord(work_.headerFile, record.headerOffset) ||
        !WriteRecords(work_.headerFile, image.data(), static_cast<std::uint32_t>(image.size())))
      lastError_ = LastIoError();
  }
  if (!UnlockArea()) lastError_ = unlockError_;
}

}  // namespace tv::msgbase
