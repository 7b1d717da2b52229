// The message base of a Fido stored-message area: a directory of *.MSG files
// (layout in fido_records.h). Binding, the listing, the scans, the counts and
// the last-read file are in fido_area.cpp; headers, text and deletion in
// fido_reading.cpp; composing and saving in fido_writing.cpp; the structural
// check in fido_check.cpp.
//
// Message numbers come from the file names, the header is read and written in
// place through a buffered window of the current file, and a new message is
// built in a temporary file of the area that SaveMessage renames to the next
// free number. Nothing is locked: other programs may read, write and toss
// into the same directory at the same time.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/fido/buffered_msg_file.h"
#include "msgbase/fido/fido_records.h"
#include "msgbase/msg_base.h"
#include "msgbase/number_set.h"

namespace tv::msgbase {

// The *.MSG files of the area in numeric order of their names, whatever the
// order of the directory; among names of one number the first by byte value.
// The names boards give, "<number>.msg" and "<number>.MSG", are kept as
// numbers (about a bit each in an area numbered without gaps); others, with
// leading zeros or letters in both cases, by name.
class FidoListing {
 public:
  void Add(std::string_view name, std::int32_t number);
  std::size_t Count() const;
  // The smallest number listed from `number` on, and the largest up to it.
  std::optional<std::int32_t> NumberAtOrAfter(std::int32_t number) const;
  std::optional<std::int32_t> NumberAtOrBefore(std::int32_t number) const;
  // The names listed with that number, by byte value.
  std::vector<std::string> NamesOf(std::int32_t number) const;
  void ForEachNumber(const std::function<void(std::int32_t)>& visit) const;

 private:
  NumberSet upperCased_;  // "<number>.MSG"
  NumberSet lowerCased_;  // "<number>.msg"
  std::multimap<std::int32_t, std::string> otherNames_;
};

// The working storage of one Fido area object.
struct FidoWork {
  static constexpr std::uint16_t kWindowSize = 4000;

  fido::BufferedMsgFile msgFile{kWindowSize};  // current message or the temporary file
  std::int32_t textPos = fido::kTextStart;  // file offset of the next text byte to read or write
  std::string foundName;        // the directory entry the last scan step stood on
  std::string loadedName;       // the message file LoadHeader opened
  std::int32_t loadedNumber = 0;
  ErrorCode readError = 0;      // LastReadError
  std::string tempName;         // temporary file of a new message
  bool tempOpen = false;        // the temporary file exists and is open in msgFile
  bool msgOpen = false;         // the current message file is open in msgFile
  ErrorCode tempWriteError = 0; // first failed write into the temporary file
  std::uint16_t loadStatus = 0;
  std::string areaPath;         // area directory, ending in "\"
  NetAddress destAddr;
  NetAddress origAddr;
  std::int32_t textStart = fido::kTextStart;
  std::int32_t textEnd = 0;     // end of text found by LoadHeader
  std::int32_t textLimit = 0;   // NextTextChar reads only below this offset
  std::uint16_t defaultZone = 1;
  std::string dateText;         // "MM-DD-YY"
  std::string timeText;         // "HH:MM"
  bool textEnded = false;
  std::int32_t msgNumber = 0;   // 0 = no message
  FidoListing scanListing;      // the running scan's listing
  bool scanListed = false;      // scanListing was taken for the running scan
  std::string wantName;         // ScanToNameFirst, upper-cased
  std::string wantAlias;
};

class FidoMsgBase : public MsgBase {
 public:
  // loadStatus values.
  static constexpr std::uint16_t kLoadOk = 0;
  static constexpr std::uint16_t kMessageMissing = 200;
  static constexpr std::uint16_t kMessageOpenFailed = 1000;
  static constexpr std::uint16_t kNoTempName = 1001;
  static constexpr std::uint16_t kTempOpenFailed = 1002;

  // LastReadError codes of the format, beside DOS error numbers.
  static constexpr ErrorCode kHeaderTooShort = 1003;         // the file ends inside the header
  static constexpr ErrorCode kTextCut = 1005;  // the file ended before the text LoadHeader found

  // How often SaveMessage moves on to the next number when another program
  // saved a message under the number it chose.
  static constexpr int kSaveAttempts = 16;

  FidoMsgBase();
  ~FidoMsgBase() override;  // Destroy
  FidoMsgBase(const FidoMsgBase&) = delete;
  FidoMsgBase& operator=(const FidoMsgBase&) = delete;

  // Area, scans, counts and last-read pointers (fido_area.cpp).
  void BindArea(std::string_view areaText) override;
  ErrorCode OpenArea() override { return 0; }
  ErrorCode CloseArea() override { return 0; }
  ErrorCode CreateArea(std::uint16_t, std::uint16_t) override { return 0; }
  void ScanFrom(std::int32_t number) override;
  void ScanNext() override;
  void ScanPrevious() override;
  bool ScanFound() override;
  void ScanToNameFirst(std::string_view name, std::string_view alias) override;
  void ScanToNameNext() override;
  bool ScanToNameFound() override;
  std::int32_t HighestNumber() override;
  std::int32_t MessageCount() override;
  std::int32_t MessageNumber() override;
  std::int32_t CurrentPosition() override;
  std::int32_t DisplayNumber() override;
  void GoToPosition(std::int32_t position) override;
  std::int32_t ReadLastRead(std::int32_t userRecord) override;
  void WriteLastRead(std::int32_t userRecord, std::int32_t value) override;

  // Reading and deletion (fido_reading.cpp).
  void LoadHeader() override;
  std::string SenderName() override;
  std::string RecipientName() override;
  std::string SubjectText() override;
  std::uint16_t CostValue() override;
  std::string DateText() override;
  std::string TimeText() override;
  std::int32_t ReplyToNumber() override;
  std::int32_t NextReplyNumber() override;
  void GetOrigAddress(NetAddress& address) override;
  void GetDestAddress(NetAddress& address) override;
  bool HasLocal() override;
  bool HasCrash() override;
  bool HasKillSent() override;
  bool HasSent() override;
  bool HasFileAttach() override;
  bool HasReceiptRequest() override;
  bool HasAuditRequest() override;
  bool HasIsReceipt() override;
  bool HasFileRequest() override;
  bool HasReceived() override;
  bool HasPrivate() override;
  bool HasDeleted() override;
  bool HasExportPending() override { return true; }
  std::uint16_t SubAreaNumber() override { return 0; }
  void BeginTextRead() override;
  char NextTextChar() override;
  bool AtTextEnd() override;
  std::string NextTextLine(std::uint16_t maxLength) override;
  std::int32_t TextPosition() override;
  void SetTextPosition(std::int32_t position) override;
  std::string_view TextAtHand() override;
  void SkipText(std::size_t count) override;
  ErrorCode LastReadError() override;
  ErrorCode DeleteMessage() override;
  // The Fido base's own reading operations.
  virtual void SetDefaultZone(std::uint16_t zone);
  virtual void SkipLineLead();
  virtual void ParseIntlLine(std::string_view line);
  virtual void ParsePointLine(std::string_view line);
  virtual void ScanControlLine(std::string_view line);
  virtual bool ParseDateField();
  virtual std::uint16_t HeaderWord(std::int32_t offset);
  virtual std::uint8_t HeaderByte(std::int32_t offset);
  virtual std::string HeaderString(std::int32_t offset, std::size_t maxChars);

  // Writing (fido_writing.cpp).
  void BeginNewMessage() override;
  void PutDestAddress(NetAddress address) override;
  void PutOrigAddress(NetAddress address) override;
  void PutSenderName(std::string_view name) override;
  void PutRecipientName(std::string_view name) override;
  void PutSubject(std::string_view subject) override;
  void PutCost(std::uint16_t cost) override;
  void PutReplyTo(std::int32_t number) override;
  void PutNextReply(std::int32_t number) override;
  void PutDateText(std::string_view date) override;
  void PutTimeText(std::string_view time) override;
  void PutMailKind(MailKind) override {}
  void FlagLocal(bool on) override;
  void FlagReceived(bool on) override;
  void FlagPrivate(bool on) override;
  void FlagCrash(bool on) override;
  void FlagKillSent(bool on) override;
  void FlagSent(bool on) override;
  void FlagFileAttach(bool on) override;
  void FlagReceiptRequest(bool on) override;
  void FlagAuditRequest(bool on) override;
  void FlagIsReceipt(bool on) override;
  void FlagFileRequest(bool on) override;
  void AddChar(char c) override;
  void AddText(std::string_view text) override;
  void AddLine(std::string_view text) override;
  ErrorCode SaveMessage() override;
  void RewriteHeader() override {}

  // The area check (fido_check.cpp).
  AreaReport CheckArea() override;

  // For tests and tools: the loadStatus of the last LoadHeader or
  // BeginNewMessage.
  std::uint16_t LoadStatus() const { return work_->loadStatus; }

 private:
  // fido_area.cpp
  std::string MessageFileName(std::int32_t number, std::string_view extension) const;
  std::string LastReadFileName() const;
  void DiscardTempFile();
  void CloseMessageFile();
  void RelistForScan();
  bool StandOn(std::int32_t number);
  bool StepForward(std::int32_t from);
  bool StepBack(std::int32_t from);
  // fido_reading.cpp
  std::string CurrentFileName() const;
  std::optional<std::uint8_t> ByteAt(std::int32_t offset);
  void NoteReadError(ErrorCode error);
  static ErrorCode TakeIoError(ErrorCode whenNone);
  void VerifyHeader();
  void ScanControlLinesAndTextEnd();
  // fido_writing.cpp
  void WriteHeaderBytes(std::int32_t offset, std::string_view bytes);
  void WriteHeaderWord(std::int32_t offset, std::uint16_t value);
  void WriteHeaderText(std::int32_t offset, std::string_view text, std::size_t maxChars);
  void SetAttribute(std::uint16_t mask, bool on);
  bool HasAttribute(std::uint16_t mask);
  void StartControlLine();
  void AddIntlLineWhenBothZones(std::uint16_t otherZone);
  ErrorCode CloseAndRename(std::int32_t& number);
  ErrorCode RenameToFreeNumber(std::int32_t& number);

  std::unique_ptr<FidoWork> work_;
};

}  // namespace tv::msgbase
