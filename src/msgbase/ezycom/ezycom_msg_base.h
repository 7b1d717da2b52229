// The Ezycom message base as a MsgBase: one numbered area of a base
// directory tree (records in ezycom_records.h). Binding, opening, creating
// and the scans are in ezycom_area.cpp; headers, text, deletion and the
// last-read pointers in ezycom_reading.cpp; composing and saving in
// ezycom_writing.cpp; the structural check in ezycom_check.cpp.
//
// The area designation is the area number in its first four characters and
// the base directory after them ("0012C:\EZY\MSG\"): the area's header and
// text files lie in the subdirectory AREA<g> of the base directory.
//
// A save holds the area's text file open deny-write from the moment it takes
// the text's offset until the header and the shared files are written, so
// two savers of this kind exclude each other. Deletion only marks the
// header, under a lock on that header record: the scans still visit deleted
// messages. A record whose text lies outside the text file is unsound: it is
// reported by LastReadError and CheckArea and never written.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/ezycom/ezycom_records.h"
#include "msgbase/msg_base.h"
#include "msgbase/shared_file.h"

namespace tv::msgbase {

// Error codes of this format, besides the DOS I/O error numbers.
inline constexpr ErrorCode kEzycomTextOutside = 400;    // textOffset outside the text file
inline constexpr ErrorCode kEzycomSaveOpenFailed = 5;   // text file not opened for saving
inline constexpr ErrorCode kEzycomNoArea = platform::kPathNotFound;  // area number 0 or not a number
inline constexpr ErrorCode kEzycomNoMessage = platform::kDiskRead;   // no header record for msgNumber
inline constexpr ErrorCode kEzycomAlreadyDeleted = 401;  // another program deleted the message meanwhile
inline constexpr ErrorCode kEzycomRecordChanged = 402;   // the record no longer holds the loaded message

// Settings of the Ezycom base as a whole (one value for all instances):
// where LastComb.Bbs lies (empty: the current directory) and the size of one
// user's record in it (0: every user shares one record).
struct EzycomSettings {
  std::string lastCombDir;
  std::uint16_t lastCombUserSize = 0;
};

// The working storage of one Ezycom area object.
struct EzycomWork {
  RecordFile hdrFile;     // header file, 186-byte records
  RecordFile txtFile;     // text file, opened for reading
  RecordFile txtAppend;   // text file again, open only while a message is saved
  ezycom::EzycomMsgHeader header;  // the loaded header or that of a new message
  std::int32_t textPos = 0;        // reading: next byte of textBuf; writing: bytes stored
  std::string basePath;            // ends in "\"
  std::string areaPath;            // ends in "\"
  std::uint16_t areaNumber = 0;
  ErrorCode ioStatus = 0;
  std::array<std::uint8_t, ezycom::kTextBufferSize> textBuf{};  // the new message's text
  std::vector<std::uint8_t> readText;  // the current message's text, as far as the text file holds it
  bool textEnded = false;
  std::int32_t msgNumber = 0;      // record number + 1
  std::string wantName;            // ScanToNameFirst, upper-cased
  std::string wantAlias;
  MailKind mailKind = MailKind::Local;
  bool scanFound = false;
  std::string dateText;            // of a new message, "MM-DD-YY"
  std::string timeText;            // of a new message, "HH:MM"
  bool endsWithCR = false;         // the last byte AddChar stored was CR
  bool isOpen = false;
  ErrorCode headerReadError = 0;   // why the last LoadHeader left an empty header; 0 when it read one
  ErrorCode recordError = 0;       // the loaded record is unsound (kEzycomTextOutside); 0 when sound
  ErrorCode textReadError = 0;     // reading the loaded message's text since BeginTextRead
  std::int32_t loadedNumber = 0;   // the message whose record `header` holds; 0 for none
};

class EzycomMsgBase : public MsgBase {
 public:
  EzycomMsgBase();
  ~EzycomMsgBase() override;  // Destroy
  EzycomMsgBase(const EzycomMsgBase&) = delete;
  EzycomMsgBase& operator=(const EzycomMsgBase&) = delete;

  static EzycomSettings& Settings();

  // Area and scans (ezycom_area.cpp).
  void BindArea(std::string_view areaText) override;
  ErrorCode OpenArea() override;
  ErrorCode CloseArea() override;
  ErrorCode CreateArea(std::uint16_t maxMessages, std::uint16_t daysToKeep) override;
  std::int32_t HighestNumber() override;
  std::int32_t MessageCount() override;
  std::int32_t MessageNumber() override;
  std::int32_t CurrentPosition() override;
  std::int32_t DisplayNumber() override;
  void GoToPosition(std::int32_t position) override;
  std::uint16_t SubAreaNumber() override;
  void ScanFrom(std::int32_t number) override;
  void ScanNext() override;
  void ScanPrevious() override;
  bool ScanFound() override;
  void ScanToNameFirst(std::string_view name, std::string_view alias) override;
  void ScanToNameNext() override;
  bool ScanToNameFound() override;

  // Reading and deletion (ezycom_reading.cpp).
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
  bool HasExportPending() override;
  void PutMailKind(MailKind kind) override;
  void BeginTextRead() override;
  char NextTextChar() override;
  bool AtTextEnd() override;
  std::int32_t TextPosition() override;
  void SetTextPosition(std::int32_t position) override;
  std::string_view TextAtHand() override;
  void SkipText(std::size_t count) override;
  ErrorCode DeleteMessage() override;
  void RewriteHeader() override;
  std::int32_t ReadLastRead(std::int32_t userRecord) override;
  void WriteLastRead(std::int32_t userRecord, std::int32_t value) override;
  ErrorCode LastReadError() override;

  // Structural check of the bound area (ezycom_check.cpp).
  AreaReport CheckArea() override;

  // Writing (ezycom_writing.cpp).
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
  void FlagExportPending(bool on) override;
  void AddChar(char c) override;
  ErrorCode SaveMessage() override;

  // The error code of the last file step (ioStatus), 0 when none.
  ErrorCode IoStatus() const { return work_->ioStatus; }

 private:
  std::string HeaderPath() const;
  std::string TextPath() const;
  std::string BasePath(std::string_view name) const;
  std::uint32_t HeaderRecords();
  bool OnMessage();
  // The current message's record: 0 or the I/O error, with `held` false
  // when the header file holds no whole record for the number.
  ErrorCode ReadHeldRecord(ezycom::HeaderImage& image, bool& held);
  // The same with kEzycomNoMessage for a record not held.
  ErrorCode ReadHeaderRecord(ezycom::HeaderImage& image);
  ErrorCode WriteHeaderRecord(const ezycom::HeaderImage& image);
  ErrorCode TextFileSize(std::int64_t& size);
  ErrorCode SoundRecord(const ezycom::EzycomMsgHeader& header);
  // Reads the text into readText; `size` is the text file's size it was read against.
  ErrorCode ReadText(std::int64_t& size);
  ErrorCode ChangeLockedRecord(ErrorCode (EzycomMsgBase::*change)());
  ErrorCode MarkDeleted();
  ErrorCode WriteLoadedHeader();
  void ClearText();
  bool HasAreaTableEntry() const;
  ErrorCode AppendTextAndHeader();
  void AppendFastIndexEntry();
  ErrorCode MarkExportMap();
  void CountSavedMessage();

  std::unique_ptr<EzycomWork> work_;
};

}  // namespace tv::msgbase
