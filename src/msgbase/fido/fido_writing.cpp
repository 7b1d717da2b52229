// Fido writing: a new message is built in a temporary file of the area
// directory; header fields are written straight into whichever file msgFile
// holds (so after LoadHeader they change the loaded message in place), text
// is appended at the text cursor, and SaveMessage stamps the dates and
// renames the temporary file to the next free number.
#include <algorithm>
#include <limits>

#include "msgbase/dos_date_stamp.h"
#include "msgbase/fido/fido_msg_base.h"
#include "msgbase/fido/fido_records.h"
#include "msgbase/header_helpers.h"
#include "msgbase/shared_file.h"
#include "platform/dos_file.h"

namespace tv::msgbase {
namespace {

using namespace fido;

constexpr std::int32_t kHighestFileNumber = 0xFFFF;  // message numbers are 16-bit on the wire

std::string LittleEndian32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

std::string ControlLine(std::string_view keyword, std::string_view rest) {
  return std::string(1, kCtrlA) + std::string(keyword) + " " + std::string(rest);
}

// The attribute byte that holds a bit (186 for bits 0-7, 187 for 8-15) and
// the bit's mask within it.
std::int32_t AttributeByteOffset(std::uint16_t mask) { return mask > 0xFF ? kAttribute + 1 : kAttribute; }
std::uint8_t MaskInByte(std::uint16_t mask) { return static_cast<std::uint8_t>(mask > 0xFF ? mask >> 8 : mask); }

}  // namespace

void FidoMsgBase::BeginNewMessage() {
  FidoWork& w = *work_;
  w.loadStatus = kLoadOk;
  w.tempWriteError = 0;
  w.textPos = kTextStart;
  w.destAddr.zone = w.destAddr.point = 0;
  w.origAddr.zone = w.origAddr.point = 0;
  if (w.tempOpen) {
    DiscardTempFile();
  } else {
    CloseMessageFile();
  }

  w.tempName = MakeUniqueName(w.areaPath);
  if (w.tempName.empty()) {
    w.loadStatus = kNoTempName;
  } else if (w.msgFile.Open(w.tempName, platform::kReadWriteDenyNone)) {
    w.tempOpen = true;
  } else {
    w.loadStatus = kTempOpenFailed;
  }
  if (w.loadStatus == kLoadOk) WriteHeaderBytes(0, std::string(kHeaderSize, '\0'));
}

// ---- Header fields ---------------------------------------------------------

// A failed write into the temporary file is remembered, so that SaveMessage
// does not save a message with bytes missing. Without a message or temporary
// file nothing is written: msgFile may still hold a previous file that could
// not be closed. A loaded message whose header is unsound (LastReadError) may
// not be a message at all and is never written into.
void FidoMsgBase::WriteHeaderBytes(std::int32_t offset, std::string_view bytes) {
  FidoWork& w = *work_;
  if (w.loadStatus != kLoadOk || (!w.tempOpen && w.readError != 0)) return;
  const bool written =
      w.msgFile.SeekTo(offset) && w.msgFile.WriteBytes(bytes.data(), static_cast<std::uint16_t>(bytes.size()));
  if (!written && w.tempOpen && w.tempWriteError == 0) w.tempWriteError = TakeIoError(platform::kDiskWrite);
}

void FidoMsgBase::WriteHeaderWord(std::int32_t offset, std::uint16_t value) {
  const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
  WriteHeaderBytes(offset, std::string_view(bytes, 2));
}

void FidoMsgBase::WriteHeaderText(std::int32_t offset, std::string_view text, std::size_t maxChars) {
  std::string field(text.substr(0, maxChars));
  field += '\0';
  WriteHeaderBytes(offset, field);
}

void FidoMsgBase::PutSenderName(std::string_view name) { WriteHeaderText(kFromUserName, name, kNameChars); }
void FidoMsgBase::PutRecipientName(std::string_view name) { WriteHeaderText(kToUserName, name, kNameChars); }
void FidoMsgBase::PutSubject(std::string_view subject) { WriteHeaderText(kSubject, subject, kSubjectChars); }
void FidoMsgBase::PutCost(std::uint16_t cost) { WriteHeaderWord(kCost, cost); }
void FidoMsgBase::PutReplyTo(std::int32_t number) { WriteHeaderWord(kReplyTo, static_cast<std::uint16_t>(number)); }
void FidoMsgBase::PutNextReply(std::int32_t number) {
  WriteHeaderWord(kNextReply, static_cast<std::uint16_t>(number));
}

void FidoMsgBase::PutDateText(std::string_view date) {
  work_->dateText = std::string(date.substr(0, 8));
  WriteHeaderBytes(kDateTime, DateTimeDatePart(work_->dateText));
}

void FidoMsgBase::PutTimeText(std::string_view time) {
  work_->timeText = std::string(time.substr(0, 5));
  WriteHeaderBytes(kDateTimeTime, DateTimeTimePart(time) + '\0');
}

void FidoMsgBase::SetAttribute(std::uint16_t mask, bool on) {
  const std::int32_t offset = AttributeByteOffset(mask);
  std::uint8_t byte = HeaderByte(offset);
  byte = on ? (byte | MaskInByte(mask)) : (byte & ~MaskInByte(mask));
  WriteHeaderBytes(offset, std::string(1, static_cast<char>(byte)));
}

bool FidoMsgBase::HasAttribute(std::uint16_t mask) {
  return (HeaderByte(AttributeByteOffset(mask)) & MaskInByte(mask)) != 0;
}

void FidoMsgBase::FlagPrivate(bool on) { SetAttribute(kAttrPrivate, on); }
void FidoMsgBase::FlagCrash(bool on) { SetAttribute(kAttrCrash, on); }
void FidoMsgBase::FlagReceived(bool on) { SetAttribute(kAttrReceived, on); }
void FidoMsgBase::FlagSent(bool on) { SetAttribute(kAttrSent, on); }
void FidoMsgBase::FlagFileAttach(bool on) { SetAttribute(kAttrFileAttach, on); }
void FidoMsgBase::FlagKillSent(bool on) { SetAttribute(kAttrKillSent, on); }
void FidoMsgBase::FlagLocal(bool on) { SetAttribute(kAttrLocal, on); }
void FidoMsgBase::FlagFileRequest(bool on) { SetAttribute(kAttrFileRequest, on); }
void FidoMsgBase::FlagReceiptRequest(bool on) { SetAttribute(kAttrReceiptRequest, on); }
void FidoMsgBase::FlagIsReceipt(bool on) { SetAttribute(kAttrIsReceipt, on); }
void FidoMsgBase::FlagAuditRequest(bool on) { SetAttribute(kAttrAuditRequest, on); }

// ---- Text and addresses ------------------------------------------------------

void FidoMsgBase::AddChar(char c) { AddText(std::string_view(&c, 1)); }

// One write per text, not per character (a write takes at most 65535 bytes).
void FidoMsgBase::AddText(std::string_view text) {
  constexpr std::size_t kMaxPiece = std::numeric_limits<std::uint16_t>::max();
  for (std::size_t done = 0; done < text.size(); done += kMaxPiece) {
    const std::string_view piece = text.substr(done, kMaxPiece);
    WriteHeaderBytes(work_->textPos, piece);
    work_->textPos += static_cast<std::int32_t>(piece.size());
  }
}

void FidoMsgBase::AddLine(std::string_view text) { AddText(std::string(text) + kCr); }

void FidoMsgBase::StartControlLine() {
  if (work_->textPos != kTextStart && HeaderByte(work_->textPos - 1) != kCr) AddChar(kCr);
}

// Zones travel in one INTL line, written by the second of the two address
// operations once both zones are known.
void FidoMsgBase::AddIntlLineWhenBothZones(std::uint16_t otherZone) {
  if (otherZone == 0) return;
  StartControlLine();
  AddLine(ControlLine("INTL", AddressText(work_->destAddr) + " " + AddressText(work_->origAddr)));
}

void FidoMsgBase::PutDestAddress(NetAddress address) {
  work_->destAddr = address;
  WriteHeaderWord(kDestNet, address.net);
  WriteHeaderWord(kDestNode, address.node);
  if (address.point != 0) {
    StartControlLine();
    AddLine(ControlLine("TOPT", NumberText(address.point)));
  }
  AddIntlLineWhenBothZones(work_->origAddr.zone);
}

void FidoMsgBase::PutOrigAddress(NetAddress address) {
  work_->origAddr = address;
  WriteHeaderWord(kOrigNet, address.net);
  WriteHeaderWord(kOrigNode, address.node);
  if (address.point != 0) {
    StartControlLine();
    AddLine(ControlLine("FMPT", NumberText(address.point)));
  }
  AddIntlLineWhenBothZones(work_->destAddr.zone);
}

// ---- Saving ------------------------------------------------------------------

// Without a temporary file (no unique name, or it failed to open) there is
// nothing to save and nothing is written: the result is "file not open",
// never 0. The text gets its FTS-0001 terminator, a NUL after the last byte.
ErrorCode FidoMsgBase::SaveMessage() {
  FidoWork& w = *work_;
  std::int32_t number = (HighestNumber() + 1) & kHighestFileNumber;
  ErrorCode result = platform::kFileNotOpen;
  if (w.tempOpen) {
    WriteHeaderBytes(w.textPos, std::string_view("\0", 1));
    WriteHeaderBytes(kDateArrived, LittleEndian32(CurrentStamp()));
    WriteHeaderBytes(kDateWritten, LittleEndian32(DosStampOfText(w.dateText, w.timeText)));
    result = CloseAndRename(number);
  }
  w.msgNumber = number;
  return result;
}

// A message is saved only when every byte reached its temporary file and the
// disk: after a failed write (a full disk) the file stays unsaved and the
// write error is the result, never 0. Renamed before its bytes were on disk,
// a power loss could leave a short N.MSG that scans read as a message.
ErrorCode FidoMsgBase::CloseAndRename(std::int32_t& number) {
  if (work_->tempWriteError != 0) return work_->tempWriteError;
  if (!work_->msgFile.Commit() || !work_->msgFile.Close()) return TakeIoError(platform::kDiskWrite);
  const ErrorCode result = RenameToFreeNumber(number);
  // Once renamed the temporary file is the message: nothing is left to
  // discard, and a second save has no file to save.
  if (result == 0) work_->tempOpen = false;
  return result;
}

// The rename never replaces a file: when another program saved a message
// under the chosen number between the choice and the rename, the next free
// number is taken instead of dropping the message. Past 65535 there is no
// number left for the 16-bit fields that refer to messages.
ErrorCode FidoMsgBase::RenameToFreeNumber(std::int32_t& number) {
  for (int attempt = 1;; ++attempt) {
    if (number == 0) return platform::kFileExists;
    const std::string target = MessageFileName(number, kNewMsgExtension);
    const platform::IoResultScope checked;
    const ErrorCode result = platform::RenameFile(work_->tempName, target);
    if (result == 0 || attempt == kSaveAttempts || !FileExists(target)) return result;
    const std::int32_t next = std::max(HighestNumber() + 1, number + 1);
    number = next > kHighestFileNumber ? 0 : next;
  }
}

}  // namespace tv::msgbase
