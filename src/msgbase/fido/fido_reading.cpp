// Reading a Fido message: its header fields, the control-line scan, the
// text reader and its deletion.
#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "msgbase/fido/fido_msg_base.h"
#include "msgbase/fido/fido_records.h"
#include "msgbase/header_helpers.h"
#include "msgbase/line_wrap.h"
#include "msgbase/shared_file.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"

namespace tv::msgbase {
namespace {

using namespace fido;

constexpr std::uint16_t kControlScanWidth = 128;

// The number before the ":" of word n of an INTL line; 0 without one.
std::uint16_t ZoneOfWord(std::string_view line, int n) {
  const std::string word = StripBoth(NthWord(line, n), ' ');
  const std::size_t colon = word.find(':');
  if (colon == std::string::npos) return 0;
  return static_cast<std::uint16_t>(ReadSignedNumber(StripBoth(word.substr(0, colon), ' ')).value_or(0));
}

std::string Keyword(std::string_view line) { return UpperText(line.substr(0, 4)); }

}  // namespace

// ---- Header --------------------------------------------------------------

// A message that is missing or failed to open reads as zero bytes, also when
// msgFile still holds the previous file because closing it failed.
std::uint8_t FidoMsgBase::HeaderByte(std::int32_t offset) { return ByteAt(offset).value_or(0); }

// Nothing at the end of the file; a failed read is also noted as the read
// error of the loaded message.
std::optional<std::uint8_t> FidoMsgBase::ByteAt(std::int32_t offset) {
  if (work_->loadStatus != kLoadOk) return std::nullopt;
  std::uint8_t byte = 0;
  std::uint16_t got = 0;
  if (!work_->msgFile.SeekTo(offset) || !work_->msgFile.ReadBytes(&byte, 1, got)) {
    NoteReadError(TakeIoError(platform::kDiskRead));
    return std::nullopt;
  }
  if (got != 1) return std::nullopt;
  return byte;
}

// The first error counts; the temporary file of a new message is no loaded
// message.
void FidoMsgBase::NoteReadError(ErrorCode error) {
  if (!work_->tempOpen && work_->readError == 0) work_->readError = error;
}

ErrorCode FidoMsgBase::LastReadError() { return work_->readError; }

// The error of the step that just failed, taken; `whenNone` when it left
// none behind.
ErrorCode FidoMsgBase::TakeIoError(ErrorCode whenNone) {
  const platform::IoResultScope checked;
  const ErrorCode error = LastIoError();
  return error != 0 ? error : whenNone;
}

std::uint16_t FidoMsgBase::HeaderWord(std::int32_t offset) {
  return static_cast<std::uint16_t>(HeaderByte(offset) | HeaderByte(offset + 1) << 8);
}

std::string FidoMsgBase::HeaderString(std::int32_t offset, std::size_t maxChars) {
  std::string text;
  while (text.size() < maxChars) {
    const char c = static_cast<char>(HeaderByte(offset + static_cast<std::int32_t>(text.size())));
    if (c == '\0') break;
    text += c;
  }
  return text;
}

// The name the scan found (it may be "$1F.MSG" or "0007.MSG"); the number in
// decimal when the scan stands elsewhere (GoToPosition).
std::string FidoMsgBase::CurrentFileName() const {
  const FidoWork& w = *work_;
  if (MessageNumberOfName(w.foundName) == w.msgNumber) return w.areaPath + w.foundName;
  return MessageFileName(w.msgNumber, kMsgExtension);
}

void FidoMsgBase::LoadHeader() {
  FidoWork& w = *work_;
  CloseMessageFile();
  if (w.tempOpen) DiscardTempFile();
  wrappedLine = false;

  w.loadedName = CurrentFileName();
  w.loadedNumber = w.msgNumber;
  w.readError = 0;
  w.loadStatus = kLoadOk;
  if (w.msgFile.OpenExisting(w.loadedName, platform::kReadWriteDenyNone)) {
    w.msgOpen = true;
    VerifyHeader();
  } else {
    // A file that is not there (or was erased by another program meanwhile)
    // is missing, not unreadable.
    w.loadStatus = FileExists(w.loadedName) ? kMessageOpenFailed : kMessageMissing;
    w.readError = w.loadStatus == kMessageMissing ? platform::kFileNotFound : w.loadStatus;
  }

  w.textEnded = false;
  w.textLimit = w.msgFile.KnownSize();
  w.textEnd = 0;
  w.textStart = kTextStart;
  w.destAddr.zone = w.origAddr.zone = w.defaultZone;
  w.destAddr.point = w.origAddr.point = 0;
  w.origAddr.net = HeaderWord(kOrigNet);
  w.origAddr.node = HeaderWord(kOrigNode);
  w.destAddr.net = HeaderWord(kDestNet);
  w.destAddr.node = HeaderWord(kDestNode);
  w.textPos = kTextStart;
  if (w.loadStatus != kLoadOk) return;

  if (!ParseDateField()) {
    w.dateText = std::string(kUnreadableDate);
    w.timeText = std::string(kUnreadableTime);
  }
  ScanControlLinesAndTextEnd();
  w.textLimit = w.textEnd;
  w.textStart = kTextStart;
  w.textPos = kTextStart;
  w.textEnded = false;
  wrappedLine = false;
}

// A header is sound when the file holds all 190 bytes of it; an unsound one
// is read as far as it goes but never written into or deleted. A text field
// without its NUL is no fault: it is read to its limit.
void FidoMsgBase::VerifyHeader() {
  FidoWork& w = *work_;
  std::array<std::uint8_t, kHeaderSize> header{};
  std::uint16_t got = 0;
  if (!w.msgFile.SeekTo(0) || !w.msgFile.ReadBytes(header.data(), kHeaderSize, got)) {
    NoteReadError(TakeIoError(platform::kDiskRead));
  } else if (got < kHeaderSize) {
    NoteReadError(kHeaderTooShort);
  }
}

// Looks at every line of the text for INTL, TOPT and FMPT control lines
// (crashmail writes FMPT first and INTL second) and for the NUL that ends
// the text. A line is read from its start and then stepped over byte by
// byte to its CR, so that a long line wrapped by the line reader is
// examined once.
void FidoMsgBase::ScanControlLinesAndTextEnd() {
  FidoWork& w = *work_;
  const std::int32_t fileSize = w.textLimit;  // the size at opening, set by LoadHeader
  std::int32_t pos = kTextStart;
  for (;;) {
    w.textPos = pos;
    wrappedLine = false;
    ScanControlLine(NextTextLine(kControlScanWidth));
    for (;;) {
      const char c = pos < fileSize ? static_cast<char>(HeaderByte(pos)) : '\0';
      if (c == '\0') {
        w.textEnd = std::max(kTextStart, std::min(pos, fileSize));
        return;
      }
      ++pos;
      if (c == kCr) break;
    }
  }
}

bool FidoMsgBase::ParseDateField() {
  return ReadDateTimeText(HeaderString(kDateTime, kDateTimeChars), work_->dateText, work_->timeText);
}

// Zones and points come only from control lines, the FTS-0001 kludges
// ^AINTL, ^ATOPT and ^AFMPT (keywords in any letter case): a line of the
// letter that begins with such a word ("Intl. calls...") is text.
void FidoMsgBase::ScanControlLine(std::string_view line) {
  if (!line.empty() && line.front() == kLf) line.remove_prefix(1);
  if (line.empty() || line.front() != kCtrlA) return;
  line.remove_prefix(1);
  ParseIntlLine(line);
  ParsePointLine(line);
}

void FidoMsgBase::ParseIntlLine(std::string_view line) {
  if (Keyword(line) != "INTL") return;
  work_->destAddr.zone = ZoneOfWord(line, 2);
  work_->origAddr.zone = ZoneOfWord(line, 3);
}

void FidoMsgBase::ParsePointLine(std::string_view line) {
  const std::string keyword = Keyword(line);
  if (keyword != "TOPT" && keyword != "FMPT") return;
  const auto point = ReadSignedNumber(StripBoth(NthWord(line, 2), ' '));
  if (!point) return;
  (keyword == "TOPT" ? work_->destAddr : work_->origAddr).point = static_cast<std::uint16_t>(*point);
}

void FidoMsgBase::SetDefaultZone(std::uint16_t zone) { work_->defaultZone = zone; }

void FidoMsgBase::SkipLineLead() {
  if (HeaderByte(work_->textPos) == kLf) work_->textPos += 1;
  if (HeaderByte(work_->textPos) == kCtrlA) work_->textPos += 1;
}

std::string FidoMsgBase::SenderName() { return HeaderString(kFromUserName, kNameChars); }
std::string FidoMsgBase::RecipientName() { return HeaderString(kToUserName, kNameChars); }
std::string FidoMsgBase::SubjectText() { return HeaderString(kSubject, kSubjectChars); }
std::uint16_t FidoMsgBase::CostValue() { return HeaderWord(kCost); }
std::int32_t FidoMsgBase::ReplyToNumber() { return HeaderWord(kReplyTo); }
std::int32_t FidoMsgBase::NextReplyNumber() { return HeaderWord(kNextReply); }
std::string FidoMsgBase::DateText() { return work_->dateText; }
std::string FidoMsgBase::TimeText() { return work_->timeText; }
void FidoMsgBase::GetOrigAddress(NetAddress& address) { address = work_->origAddr; }
void FidoMsgBase::GetDestAddress(NetAddress& address) { address = work_->destAddr; }

bool FidoMsgBase::HasPrivate() { return HasAttribute(kAttrPrivate); }
bool FidoMsgBase::HasCrash() { return HasAttribute(kAttrCrash); }
bool FidoMsgBase::HasReceived() { return HasAttribute(kAttrReceived); }
bool FidoMsgBase::HasSent() { return HasAttribute(kAttrSent); }
bool FidoMsgBase::HasFileAttach() { return HasAttribute(kAttrFileAttach); }
bool FidoMsgBase::HasKillSent() { return HasAttribute(kAttrKillSent); }
bool FidoMsgBase::HasLocal() { return HasAttribute(kAttrLocal); }
bool FidoMsgBase::HasFileRequest() { return HasAttribute(kAttrFileRequest); }
bool FidoMsgBase::HasReceiptRequest() { return HasAttribute(kAttrReceiptRequest); }
bool FidoMsgBase::HasIsReceipt() { return HasAttribute(kAttrIsReceipt); }
bool FidoMsgBase::HasAuditRequest() { return HasAttribute(kAttrAuditRequest); }

bool FidoMsgBase::HasDeleted() { return !FileExists(CurrentFileName()); }

// ---- Text ----------------------------------------------------------------

void FidoMsgBase::BeginTextRead() {
  work_->textStart = kTextStart;
  work_->textPos = kTextStart;
  work_->textEnded = false;
  wrappedLine = false;
}

// A file that ends before the text LoadHeader found is noted as a read error:
// the text was not read whole.
char FidoMsgBase::NextTextChar() {
  if (work_->textPos < work_->textLimit) {
    const std::optional<std::uint8_t> byte = ByteAt(work_->textPos);
    if (!byte) NoteReadError(kTextCut);
    if (byte && *byte != 0) {
      work_->textPos += 1;
      return static_cast<char>(*byte);
    }
  }
  work_->textEnded = true;
  return '\0';
}

bool FidoMsgBase::AtTextEnd() { return work_->textEnded; }

std::string_view FidoMsgBase::TextAtHand() {
  if (work_->loadStatus != kLoadOk || work_->textPos >= work_->textLimit) return {};
  const std::span<const std::uint8_t> held = work_->msgFile.WindowAt(work_->textPos);
  return TextBeforeNul(held.first(std::min(held.size(), static_cast<std::size_t>(work_->textLimit - work_->textPos))));
}

void FidoMsgBase::SkipText(std::size_t count) { work_->textPos += static_cast<std::int32_t>(count); }

// The generic reader's rules, but a call at the end still reads: its line
// is empty and counts as wrapped.
std::string FidoMsgBase::NextTextLine(std::uint16_t maxLength) {
  MsgBaseTextSource source(*this);
  WrappedLine line =
      ReadWrappedLine(source, {.longest = std::min(maxLength, kLongestLine), .skipsNul = true, .stopsAtEnd = false},
                      wrappedLine);
  wrappedLine = line.wrapped;
  return std::move(line.text);
}

std::int32_t FidoMsgBase::TextPosition() { return work_->textPos; }
void FidoMsgBase::SetTextPosition(std::int32_t position) { work_->textPos = position; }

// ---- Deletion --------------------------------------------------------------

// Deletes the file LoadHeader opened, and only while the name still stands
// for it: a file that another run erased, or that a poster saved under the
// same number since, is not this message. A message not loaded is loaded
// first, and an unsound one is never deleted. The erase's error is the
// result, taken: nothing stays pending.
ErrorCode FidoMsgBase::DeleteMessage() {
  FidoWork& w = *work_;
  if (!w.msgOpen || w.loadedNumber != w.msgNumber) LoadHeader();
  if (w.readError != 0) return w.readError;
  const bool stillThisMessage = w.msgFile.IsNamed(w.loadedName);
  CloseMessageFile();
  if (!stillThisMessage) return platform::kFileNotFound;
  const platform::IoResultScope checked;
  return platform::EraseFile(w.loadedName);
}

}  // namespace tv::msgbase
