// Fido reading and deletion: binding, the scans over the directory listing,
// the header fields, the control-line scan, the text reader, deletion and the
// last-read file.
#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "msgbase/fido/fido_msg_base.h"
#include "msgbase/fido/fido_records.h"
#include "msgbase/header_helpers.h"
#include "msgbase/shared_file.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"

namespace tv::msgbase {
namespace {

using namespace fido;

constexpr std::size_t kAreaPathChars = 110;
constexpr std::uint16_t kMaxLineChars = 255;
constexpr std::uint16_t kControlScanWidth = 128;

std::string PlainMessageName(std::int32_t number) { return NumberText(number) + ".msg"; }

FidoListing ListArea(const std::string& areaPath) {
  FidoListing listing;
  platform::ForEachFileName(areaPath + std::string(kMsgPattern), platform::kAttrReadOnly, [&](std::string_view name) {
    const std::optional<std::int32_t> number = MessageNumberOfName(name);
    if (!number) return;
    FidoListedMessage listed{*number};
    if (name != PlainMessageName(*number)) {
      listed.otherName = static_cast<std::uint32_t>(listing.otherNames.size());
      listing.otherNames.emplace_back(name);
    }
    listing.messages.push_back(listed);
  });
  platform::TakeIoResult();
  std::sort(listing.messages.begin(), listing.messages.end(),
            [&](const FidoListedMessage& a, const FidoListedMessage& b) {
              if (a.number != b.number) return a.number < b.number;
              return listing.NameOf(a) < listing.NameOf(b);
            });
  return listing;
}

// The number before the ":" of word n of an INTL line; 0 without one.
std::uint16_t ZoneOfWord(std::string_view line, int n) {
  const std::string word = StripBoth(NthWord(line, n), ' ');
  const std::size_t colon = word.find(':');
  if (colon == std::string::npos) return 0;
  return static_cast<std::uint16_t>(ReadSignedNumber(StripBoth(word.substr(0, colon), ' ')).value_or(0));
}

std::string Keyword(std::string_view line) { return UpperText(line.substr(0, 4)); }

}  // namespace

std::string FidoListing::NameOf(const FidoListedMessage& message) const {
  return message.otherName == FidoListedMessage::kPlainName ? PlainMessageName(message.number)
                                                            : otherNames[message.otherName];
}

FidoMsgBase::FidoMsgBase() : work_(std::make_unique<FidoWork>()) {}

FidoMsgBase::~FidoMsgBase() {
  if (work_->msgOpen) work_->msgFile.Close();
  if (work_->tempOpen) DiscardTempFile();
}

void FidoMsgBase::BindArea(std::string_view areaText) {
  work_->areaPath = std::string(areaText.substr(0, kAreaPathChars));
  AddBackslash(work_->areaPath);
}

std::string FidoMsgBase::MessageFileName(std::int32_t number, std::string_view extension) const {
  return work_->areaPath + NumberText(number) + std::string(extension);
}

std::string FidoMsgBase::LastReadFileName() const { return work_->areaPath + std::string(kLastReadName); }

void FidoMsgBase::DiscardTempFile() {
  work_->msgFile.Close();
  platform::EraseFile(work_->tempName);
  platform::TakeIoResult();
  work_->tempOpen = false;
}

void FidoMsgBase::CloseMessageFile() {
  if (work_->msgOpen && work_->msgFile.Close()) work_->msgOpen = false;
}

// ---- Scans ---------------------------------------------------------------

void FidoMsgBase::ScanFrom(std::int32_t number) {
  work_->scanListed = false;
  work_->msgNumber = static_cast<std::int32_t>(static_cast<std::uint32_t>(number) - 1);
  ScanNext();
}

// A scan lists the area once, at ScanFrom, and steps over that listing,
// skipping the files that have gone since. When it runs out it lists once
// more, so that messages saved meanwhile, by this object or another program,
// are still reached.
void FidoMsgBase::ScanNext() {
  const std::int32_t from = static_cast<std::int32_t>(static_cast<std::uint32_t>(work_->msgNumber) + 1);
  if (!work_->scanListed || !StepForward(from)) {
    RelistForScan();
    if (!StepForward(from)) work_->msgNumber = 0;
  }
}

void FidoMsgBase::ScanPrevious() {
  const std::int32_t from = static_cast<std::int32_t>(static_cast<std::uint32_t>(work_->msgNumber) - 1);
  if (!work_->scanListed || !StepBack(from)) {
    RelistForScan();
    if (!StepBack(from)) work_->msgNumber = 0;
  }
}

void FidoMsgBase::RelistForScan() {
  work_->scanListing = ListArea(work_->areaPath);
  work_->scanListed = true;
}

bool FidoMsgBase::StandOn(const FidoListedMessage& listed) {
  std::string name = work_->scanListing.NameOf(listed);
  if (!FileExists(work_->areaPath + name)) return false;
  work_->msgNumber = listed.number;
  work_->foundName = std::move(name);
  return true;
}

// The smallest listed number from `from` on, the largest number itself never
// taken.
bool FidoMsgBase::StepForward(std::int32_t from) {
  const std::vector<FidoListedMessage>& listing = work_->scanListing.messages;
  auto it = std::lower_bound(listing.begin(), listing.end(), from,
                             [](const FidoListedMessage& m, std::int32_t n) { return m.number < n; });
  for (; it != listing.end() && it->number != std::numeric_limits<std::int32_t>::max(); ++it)
    if (StandOn(*it)) return true;
  return false;
}

// The largest listed number up to `from`, above 0; among names of one
// number the first, as going forward.
bool FidoMsgBase::StepBack(std::int32_t from) {
  const std::vector<FidoListedMessage>& listing = work_->scanListing.messages;
  auto end = std::upper_bound(listing.begin(), listing.end(), from,
                              [](std::int32_t n, const FidoListedMessage& m) { return n < m.number; });
  while (end != listing.begin()) {
    const auto first = std::lower_bound(listing.begin(), end, std::prev(end)->number,
                                        [](const FidoListedMessage& m, std::int32_t n) { return m.number < n; });
    if (first->number <= 0) return false;
    for (auto candidate = first; candidate != end; ++candidate)
      if (StandOn(*candidate)) return true;
    end = first;
  }
  return false;
}

bool FidoMsgBase::ScanFound() { return work_->msgNumber != 0; }

void FidoMsgBase::ScanToNameFirst(std::string_view name, std::string_view alias) {
  work_->wantName = UpperText(name.substr(0, kNameChars));
  work_->wantAlias = UpperText(alias.substr(0, kNameChars));
  work_->msgNumber = 0;
  ScanToNameNext();
}

void FidoMsgBase::ScanToNameNext() {
  ScanFrom(static_cast<std::int32_t>(static_cast<std::uint32_t>(work_->msgNumber) + 1));
  while (work_->msgNumber != 0) {
    LoadHeader();
    const std::string recipient = UpperText(RecipientName());
    if ((recipient == work_->wantName || recipient == work_->wantAlias) && !HasReceived()) return;
    ScanNext();
    if (!ScanFound()) return;
  }
}

bool FidoMsgBase::ScanToNameFound() { return ScanFound(); }

std::int32_t FidoMsgBase::HighestNumber() {
  std::int32_t highest = 1;
  for (const FidoListedMessage& listed : ListArea(work_->areaPath).messages) {
    highest = std::max<std::int32_t>(highest, static_cast<std::uint16_t>(listed.number));
  }
  return highest;
}

std::int32_t FidoMsgBase::MessageCount() { return static_cast<std::int32_t>(ListArea(work_->areaPath).messages.size()); }

std::int32_t FidoMsgBase::MessageNumber() { return work_->msgNumber; }
std::int32_t FidoMsgBase::CurrentPosition() { return work_->msgNumber; }
std::int32_t FidoMsgBase::DisplayNumber() { return work_->msgNumber; }
void FidoMsgBase::GoToPosition(std::int32_t position) { work_->msgNumber = position; }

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
  const ErrorCode error = LastIoError();
  platform::TakeIoResult();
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

std::string FidoMsgBase::NextTextLine(std::uint16_t maxLength) {
  const std::size_t maxLen = std::min(maxLength, kMaxLineChars);
  bool wasWrapped = wrappedLine;
  wrappedLine = true;
  std::string line;
  std::size_t spaceLength = 0;
  std::int32_t afterSpace = 0;
  bool complete = false;

  char c = NextTextChar();
  while (!complete && line.size() < maxLen && !work_->textEnded) {
    if (c == kCr) {
      complete = true;
      wrappedLine = false;
    } else if (c == kLf || c == kSoftCr || c == '\0') {
      // skipped
    } else if (c == ' ') {
      if (!line.empty() || !wasWrapped) {
        line += c;
        spaceLength = line.size();
        afterSpace = work_->textPos;
      } else {
        wasWrapped = false;  // a continued line loses one leading space
      }
    } else {
      line += c;
    }
    if (!complete) c = NextTextChar();
  }

  if (complete || work_->textEnded) return line;
  if (spaceLength == 0) {
    work_->textPos -= 1;  // read the byte beyond the full line again
    return line;
  }
  work_->textPos = afterSpace;
  line.resize(spaceLength);
  return line;
}

std::int32_t FidoMsgBase::TextPosition() { return work_->textPos; }
void FidoMsgBase::SetTextPosition(std::int32_t position) { work_->textPos = position; }

// ---- Deletion and last-read pointers ---------------------------------------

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
  const ErrorCode result = platform::EraseFile(w.loadedName);
  platform::TakeIoResult();
  return result;
}

std::int32_t FidoMsgBase::ReadLastRead(std::int32_t userRecord) {
  if (userRecord < 0) return 0;
  const std::int64_t offset = 2 * static_cast<std::int64_t>(userRecord);
  if (offset + 2 > FileSizeOf(LastReadFileName())) return 0;
  std::uint8_t word[2] = {0, 0};
  if (ReadFileAt(LastReadFileName(), word, 2, static_cast<std::uint32_t>(offset)) != 0) return 0;
  return word[0] | word[1] << 8;
}

void FidoMsgBase::WriteLastRead(std::int32_t userRecord, std::int32_t value) {
  if (userRecord < 0) return;
  const std::string name = LastReadFileName();
  const auto offset = static_cast<std::uint32_t>(2 * static_cast<std::int64_t>(userRecord));
  if (FileSizeOf(name) < static_cast<std::int64_t>(offset) + 2) ExtendFile(name, offset + 2);
  std::uint8_t word[2];
  if (ReadFileAt(name, word, 2, offset) != 0) return;
  word[0] = static_cast<std::uint8_t>(value & 0xFF);
  word[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
  WriteFileAt(name, word, 2, offset);
}

}  // namespace tv::msgbase
