// Writing a Squish area: creating it, composing a message, saving it into a
// reused free frame or a new one at the end of the data, purging the area to
// its maximum size, and writing an edited header back.
#include <algorithm>
#include <limits>

#include "msgbase/header_helpers.h"
#include "msgbase/squish/squish_msg_base.h"

namespace tv::msgbase {

using namespace squish;
using platform::kDiskWrite;

namespace {

constexpr std::string_view kTextDateMask = "DD NNN YY  ";
constexpr std::string_view kTextDateSeconds = ":00";
constexpr std::size_t kPendingChars = 8;

// Characters `from` to `from + count - 1` (1-based) of the text, as far as
// it has them.
std::string_view Chars(std::string_view text, std::size_t from, std::size_t count) {
  if (from > text.size()) return {};
  return text.substr(from - 1, count);
}

std::uint16_t PackDosDate(int year, int month, int day) {
  return static_cast<std::uint16_t>(((year - 1980) & 0x7F) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
}

std::uint16_t PackDosTime(int hour, int minute, int second) {
  return static_cast<std::uint16_t>((hour & 0x1F) << 11 | (minute & 0x3F) << 5 | ((second / 2) & 0x1F));
}

}  // namespace

// ---- Creating an area ------------------------------------------------------

// Writes an empty base header over the head of the data file (creating it
// when missing, never shortening it) and makes sure that the index and
// last-read files exist.
ErrorCode SquishMsgBase::CreateArea(std::uint16_t maxMessages, std::uint16_t daysToKeep) {
  SquishWork& w = *work_;
  if (w.dataFileOpen) return kSquishAreaOpen;
  SquishBaseHeader header;
  header.SetHeaderLength(kCreatedHeaderLength);
  header.SetFrameHeaderSize(Settings().frameHeaderSize);
  header.SetNextUniqueId(1);
  header.SetBasePath(w.basePath);
  header.SetMaxMessages(maxMessages);
  header.SetDaysToKeep(daysToKeep);
  header.SetEndOfData(kCreatedHeaderLength);
  w.baseHeader = header;
  const ErrorCode result = WriteFileHead(FileName(kDataExtension), header.image.data(), kCreatedHeaderLength);
  WriteFileHead(FileName(kIndexExtension), nullptr, 0);
  WriteFileHead(FileName(kLastReadExtension), nullptr, 0);
  if (result != 0) w.lastError = result;
  return result;
}

// ---- Composing -------------------------------------------------------------

void SquishMsgBase::BeginNewMessage() {
  SquishWork& w = *work_;
  w.messageHeader = SquishMessageHeader{};
  w.frameHeader = SquishFrameHeader{};
  w.textLength = 0;
  w.pendingDate.clear();
  w.pendingTime.clear();
  w.headerLoaded = false;
}

void SquishMsgBase::PutSenderName(std::string_view name) {
  TextToField(name, kNameWriteSize, work_->messageHeader.sender.data());
}
void SquishMsgBase::PutRecipientName(std::string_view name) {
  TextToField(name, kNameWriteSize, work_->messageHeader.recipient.data());
}
void SquishMsgBase::PutSubject(std::string_view subject) {
  TextToField(subject, kSubjectWriteSize, work_->messageHeader.subject.data());
}
void SquishMsgBase::PutDestAddress(NetAddress address) { work_->messageHeader.destination = address; }
void SquishMsgBase::PutOrigAddress(NetAddress address) { work_->messageHeader.origin = address; }
void SquishMsgBase::PutReplyTo(std::int32_t number) {
  work_->messageHeader.replyTo = static_cast<std::uint32_t>(number);
}
void SquishMsgBase::PutNextReply(std::int32_t number) {
  work_->messageHeader.replies[0] = static_cast<std::uint32_t>(number);
}
void SquishMsgBase::PutDateText(std::string_view date) { work_->pendingDate = date.substr(0, kPendingChars); }
void SquishMsgBase::PutTimeText(std::string_view time) { work_->pendingTime = time.substr(0, kPendingChars); }

void SquishMsgBase::ChangeAttributes(bool set, std::uint32_t mask) {
  std::uint32_t& attributes = work_->messageHeader.attributes;
  attributes = set ? attributes | mask : attributes & ~mask;
}

void SquishMsgBase::FlagLocal(bool on) { ChangeAttributes(on, kAttrLocal); }
void SquishMsgBase::FlagReceived(bool on) { ChangeAttributes(on, kAttrReceived); }
void SquishMsgBase::FlagPrivate(bool on) { ChangeAttributes(on, kAttrPrivate); }
void SquishMsgBase::FlagCrash(bool on) { ChangeAttributes(on, kAttrCrash); }
void SquishMsgBase::FlagKillSent(bool on) { ChangeAttributes(on, kAttrKillSent); }
void SquishMsgBase::FlagSent(bool on) { ChangeAttributes(on, kAttrSent); }
void SquishMsgBase::FlagFileAttach(bool on) { ChangeAttributes(on, kAttrFileAttach); }
void SquishMsgBase::FlagReceiptRequest(bool on) { ChangeAttributes(on, kAttrReceiptRequest); }
void SquishMsgBase::FlagAuditRequest(bool on) { ChangeAttributes(on, kAttrAuditRequest); }
void SquishMsgBase::FlagIsReceipt(bool on) { ChangeAttributes(on, kAttrIsReceipt); }
void SquishMsgBase::FlagFileRequest(bool on) { ChangeAttributes(on, kAttrFileRequest); }
// The stored bit says "already exported": pending is its absence.
void SquishMsgBase::FlagExportPending(bool on) { ChangeAttributes(!on, kAttrExported); }

// Characters beyond the buffer are dropped.
void SquishMsgBase::AddChar(char c) {
  SquishWork& w = *work_;
  if (w.textLength < SquishWork::kTextBufferSize) w.textBuffer[w.textLength++] = static_cast<std::uint8_t>(c);
}

// ---- Saving ----------------------------------------------------------------

// The written date from the pending "MM-DD-YY" and "HH:MM" (what is not a
// number counts as 0), the arrival date from the clock, and the text date
// "DD Mon YY  HH:MM:00".
void SquishMsgBase::StampWrittenDate() {
  SquishWork& w = *work_;
  SquishMessageHeader& h = w.messageHeader;
  DateTimeParts parts;
  const std::int32_t year = NumberOf(Chars(w.pendingDate, 7, 2));
  parts.year = static_cast<std::uint16_t>(year < 80 ? 2000 + year : 1900 + year);
  parts.month = static_cast<std::uint16_t>(NumberOf(Chars(w.pendingDate, 1, 2)));
  parts.day = static_cast<std::uint16_t>(NumberOf(Chars(w.pendingDate, 4, 2)));
  parts.hour = static_cast<std::uint16_t>(NumberOf(Chars(w.pendingTime, 1, 2)));
  parts.minute = static_cast<std::uint16_t>(NumberOf(Chars(w.pendingTime, 4, 2)));
  h.writtenDate = PackDosDate(parts.year, parts.month, parts.day);
  h.writtenTime = PackDosTime(parts.hour, parts.minute, 0);
  const std::uint32_t arrived = CurrentStamp();
  h.arrivedDate = static_cast<std::uint16_t>(arrived >> 16);
  h.arrivedTime = static_cast<std::uint16_t>(arrived & 0xFFFF);
  h.textDate.fill(0);
  const std::string textDate =
      DateByMask(parts, kTextDateMask) + std::string(Chars(w.pendingTime, 1, 5)) + std::string(kTextDateSeconds);
  TextToField(textDate, kTextDateField, h.textDate.data());
}

// The text ends with a NUL (when there is room). The change is made under
// the area lock, taken here unless the caller holds it; the base header and
// index are written when the lock that was taken is released.
ErrorCode SquishMsgBase::SaveMessage() {
  SquishWork& w = *work_;
  AddChar(0);
  StampWrittenDate();
  bool taken = false;
  if (!w.locked) taken = LockArea();
  if (!w.locked) return kSquishLockFailed;

  ErrorCode result = IndexUsable();
  if (result == 0 && index_.size() >= kMaxIndexRecords) result = kSquishIndexFull;
  if (result == 0) result = StoreMessage();
  if (result == 0) {
    PurgeExcess();
    w.currentPosition = PositionsInUse();
  } else {
    w.lastError = result;
  }
  if (taken) UnlockArea();
  return result;
}

// Writes frame header, message header and text first; only when all three
// are on disk is the frame linked after the last message and indexed, so a
// failed write never leaves the lists or the index naming a broken frame.
ErrorCode SquishMsgBase::StoreMessage() {
  SquishWork& w = *work_;
  SquishBaseHeader& base = w.baseHeader;
  const std::uint32_t frameHeaderSize = work_->frameHeaderSize;
  const auto needed = static_cast<std::uint32_t>(w.textLength + kMessageHeaderSize);

  std::uint32_t offset = 0;
  std::uint32_t frameLength = 0;
  FindFreeFrame(needed, offset, frameLength);
  const bool appended = frameLength == 0;
  if (appended) {
    // The end of the data never lies inside the base header.
    offset = std::max<std::uint32_t>(base.EndOfData(), work_->headerLength);
    frameLength = needed;
    if (std::uint64_t{offset} + frameHeaderSize + needed > std::numeric_limits<std::uint32_t>::max())
      return kDiskWrite;
  }

  const std::uint32_t previousLast = base.LastFrame();
  SquishFrameHeader frame;
  frame.signature = kFrameSignature;
  frame.previousFrame = previousLast;
  frame.frameLength = frameLength;
  frame.messageLength = needed;
  frame.frameType = kMessageFrame;
  ErrorCode error = WriteFrameHeaderAt(frame, offset);
  if (error == 0) error = WriteMessageHeaderAt(offset);
  if (error == 0) error = WriteMessageTextAt(offset);
  if (error != 0) return error;

  if (previousLast != 0) {
    SquishFrameHeader last;
    error = ReadFrameHeaderAt(last, previousLast);
    last.nextFrame = offset;
    if (error == 0) error = WriteFrameHeaderAt(last, previousLast);
    if (error != 0) return error;
  } else {
    base.SetFirstFrame(offset);
  }
  base.SetLastFrame(offset);
  if (appended) base.SetEndOfData(offset + frameHeaderSize + needed);
  w.frameHeader = frame;

  const std::string recipient = FieldToText(w.messageHeader.recipient.data(), kNameField);
  index_.push_back(SquishIndexRecord{offset, base.NextUniqueId(), SquishNameHash(recipient)});
  base.SetMessageCount(base.MessageCount() + 1);
  base.SetNextUniqueId(StepDword(base.NextUniqueId(), 1));
  base.SetHighestPosition(base.MessageCount());
  return 0;
}

ErrorCode SquishMsgBase::WriteMessageHeaderAt(std::uint32_t frameOffset) {
  SquishWork& w = *work_;
  const MessageHeaderImage image = EncodeMessageHeader(w.messageHeader);
  const std::uint64_t position = std::uint64_t{frameOffset} + work_->frameHeaderSize;
  ErrorCode error = 0;
  if (position > std::numeric_limits<std::uint32_t>::max() ||
      frameOffset < work_->headerLength) {
    error = kDiskWrite;
  } else if (!SeekRecord(w.dataFile, static_cast<std::uint32_t>(position)) ||
             !WriteRecords(w.dataFile, image.data(), kMessageHeaderSize)) {
    error = LastIoError();
  }
  if (error != 0) w.lastError = error;
  return error;
}

ErrorCode SquishMsgBase::WriteMessageTextAt(std::uint32_t frameOffset) {
  SquishWork& w = *work_;
  const std::uint64_t position = std::uint64_t{frameOffset} + work_->frameHeaderSize + kMessageHeaderSize;
  ErrorCode error = 0;
  if (position > std::numeric_limits<std::uint32_t>::max()) {
    error = kDiskWrite;
  } else if (!SeekRecord(w.dataFile, static_cast<std::uint32_t>(position)) ||
             (w.textLength > 0 && !WriteRecords(w.dataFile, w.textBuffer.data(), w.textLength))) {
    error = LastIoError();
  }
  if (error != 0) w.lastError = error;
  return error;
}

// ---- Free frames -----------------------------------------------------------

// The first 500 frames of the free list, as the list stands under the lock.
void SquishMsgBase::LoadFreeFrameCache() {
  SquishWork& w = *work_;
  FreeFrameCache& cache = *freeCache_;
  cache.fill(FreeFrameEntry{});
  w.freeCacheLoaded = true;
  w.freeCacheCount = 0;
  std::uint32_t offset = w.baseHeader.FirstFreeFrame();
  while (offset != 0 && w.freeCacheCount < cache.size()) {
    SquishFrameHeader frame;
    if (ReadFrameHeaderAt(frame, offset) != 0) break;
    cache[w.freeCacheCount++] = FreeFrameEntry{offset, frame.frameLength};
    offset = frame.nextFrame;
  }
}

// The smallest free frame strictly longer than `size`, the first of equal
// ones. The frame header on disk has the last word: a frame that is no
// longer free or no longer long enough (a damaged or looping free list) is
// never reused, so a message frame cannot be overwritten.
void SquishMsgBase::FindFreeFrame(std::uint32_t size, std::uint32_t& offset, std::uint32_t& frameLength) {
  SquishWork& w = *work_;
  SquishBaseHeader& base = w.baseHeader;
  offset = base.EndOfData();
  frameLength = 0;
  if (!w.freeCacheLoaded) LoadFreeFrameCache();
  FreeFrameCache& cache = *freeCache_;

  std::size_t best = cache.size();
  for (std::size_t i = 0; i < w.freeCacheCount; ++i) {
    const FreeFrameEntry& entry = cache[i];
    if (entry.frameOffset == 0 || entry.frameLength <= size) continue;
    if (best == cache.size() || entry.frameLength < cache[best].frameLength) best = i;
  }
  if (best == cache.size()) return;

  const std::uint32_t chosen = cache[best].frameOffset;
  cache[best] = FreeFrameEntry{};
  SquishFrameHeader frame;
  if (ReadFrameHeaderAt(frame, chosen) != 0 || frame.frameType != kFreeFrame || frame.frameLength <= size) return;
  UnlinkFrame(frame);
  if (frame.previousFrame == 0) base.SetFirstFreeFrame(frame.nextFrame);
  if (frame.nextFrame == 0) base.SetLastFreeFrame(frame.previousFrame);
  offset = chosen;
  frameLength = frame.frameLength;
}

// ---- Purging ---------------------------------------------------------------

// Deletes the first unprotected message while the area holds more than its
// maximum. A deletion that fails ends the purge instead of repeating it.
void SquishMsgBase::PurgeExcess() {
  SquishWork& w = *work_;
  if (!indexHeld_) {
    w.lastError = kSquishNoIndex;
    return;
  }
  bool taken = false;
  if (!w.locked) {
    if (!LockArea()) return;
    taken = true;
  }
  const std::int32_t maximum = w.baseHeader.MaxMessages();
  const std::int32_t kept = std::max(w.baseHeader.ProtectedCount(), 0);
  if (maximum > 0 && kept < maximum && IndexUsable() == 0) {
    while (PositionsInUse() > maximum) {
      if (const ErrorCode error = DeleteAtPosition(kept + 1); error != 0) {
        w.lastError = error;
        break;
      }
    }
  }
  if (taken) UnlockArea();
}

// ---- Rewriting a header ----------------------------------------------------

// Writes the loaded message header back in place, under the area lock, and
// refreshes the message's recipient hash (0 once received, so that the
// addressed scan passes it by). Only a frame that the reread index still
// names is written: a message deleted meanwhile by another program may have
// given its frame to a new one. The frame header is not written: its links
// may have changed on disk since it was loaded, and nothing in it is edited.
void SquishMsgBase::RewriteHeader() {
  SquishWork& w = *work_;
  if (!w.headerLoaded) return;
  const bool onMessage = ScanFound();
  const std::int32_t currentId = MessageNumber();
  bool taken = false;
  if (!w.locked) {
    taken = LockArea();  // the reread index may place the scan elsewhere
    if (onMessage) FollowCurrentMessage(currentId, currentId, 0);
    if (!taken) return;
  }
  if (IndexUsable() == 0) {
    const auto record = std::find_if(index_.begin(), index_.end(), [&w](const SquishIndexRecord& r) {
      return r.frameOffset == w.currentFrameOffset;
    });
    if (record != index_.end() && WriteMessageHeaderAt(w.currentFrameOffset) == 0) {
      const std::string recipient = FieldToText(w.messageHeader.recipient.data(), kNameField);
      record->recipientHash = HasReceived() ? 0 : SquishNameHash(recipient);
    }
  }
  if (taken) UnlockArea();
}

}  // namespace tv::msgbase
