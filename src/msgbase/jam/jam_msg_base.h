// The JAM message base as a MsgBase: one area of four files sharing a base
// path (layouts in jam_records.h). Opening, the area lock and the counts are
// in jam_area.cpp; the index window and the scans in jam_scan.cpp; headers,
// text, deletion and last-read pointers in jam_reading.cpp; composing,
// saving and rewriting in jam_writing.cpp.
//
// The area designation is the path and base name without extension
// ("C:\BBS\JAM\FAX"), at most 124 characters.
//
// Every change to the counters and the index is made under the area lock:
// byte 0 of the header file, the byte other JAM software locks. Taking it
// re-reads the header info so that counters change on current values;
// releasing it writes the header info back before the byte is unlocked.
//
// A deleted message gets the deleted attribute in its header on disk and
// the deletion mark in its index record: tossers and editors go by the
// attribute, and would send or show the message again without it. The
// attribute is written first and decides; the index mark follows and the
// active count goes last, with the header info at unlock. A deletion cut
// short after the attribute leaves the index record live and the count one
// off: the next open writes the mark and puts the count right
// (FinishHalfDoneChanges); a save cut short after its index record leaves
// the count one off, put right likewise. Nothing is written into a record
// that is not sound (jam_soundness.h).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "msgbase/jam/jam_records.h"
#include "msgbase/jam/jam_soundness.h"
#include "msgbase/msg_base.h"
#include "msgbase/shared_file.h"

namespace tv::msgbase {

// Error codes of this format, besides the DOS I/O error numbers (a header
// or header info that ends early is 100, the run-time read error).
inline constexpr ErrorCode kJamLockFailed = 5;        // the area lock could not be taken
inline constexpr ErrorCode kJamNoMessage = 2;         // the current number holds no message
inline constexpr ErrorCode kJamNoSpillFile = 1001;    // long text had no temporary file to go to
inline constexpr ErrorCode kJamNotComposing = 1002;   // text or a save without BeginNewMessage
inline constexpr ErrorCode kJamDamaged = 1003;        // a record or the header info is not sound

// The working storage of one JAM area object.
struct JamWork {
  static constexpr std::size_t kIndexWindowRecords = 500;
  static constexpr std::size_t kTextWindowSize = 4001;
  static constexpr std::size_t kComposeWindowLimit = 4000;  // bytes kept before spilling
  static constexpr std::size_t kControlLineBuffer = 2001;

  RecordFile headerFile;  // record size 1
  RecordFile textFile;    // record size 1
  RecordFile indexFile;   // record size 8
  std::string basePath;
  jam::JamHeaderInfo info;
  NetAddress destAddr;
  NetAddress origAddr;
  std::string sender;
  std::string recipient;
  std::string subject;
  std::string dateText;  // "MM-DD-YY"
  std::string timeText;  // "HH:MM"; read back with the hour padded by a blank
  std::int64_t currentNumber = 0;  // the message number the scan stands on
  std::string nameKey1;
  std::string nameKey2;
  std::uint32_t key1Crc = jam::kNoCrc;
  std::uint32_t key2Crc = jam::kNoCrc;
  // Reading: negative while control lines are served, else the text-file
  // offset of the next character. Composing: the text length.
  std::int32_t textCursor = 0;
  std::int64_t textEnd = -1;  // text-file offset of the last character of the text
  std::int32_t textStart = 0;
  bool textEnded = false;
  // Reading: text-file offset of the window's first byte. Composing: bytes
  // already moved to the spill file.
  std::int64_t textWindowStart = -10;
  std::uint16_t textWindowCount = 0;
  MailKind mailKind = MailKind::Local;
  bool composing = false;  // between BeginNewMessage and a save or a text read
  RecordFile spillFile;
  bool spillOpen = false;
  ErrorCode composeError = 0;  // the first failure while the text was collected
  std::int32_t lockCount = 0;
  bool lockObtained = false;
  std::int64_t indexWindowStart = -30;  // record number of the window's first record
  std::string controlLines;  // rebuilt by LoadHeader, each opened by 01 and closed by CR
};

class JamMsgBase : public MsgBase {
 public:
  static constexpr std::size_t kAreaTextChars = 124;
  static constexpr std::uint32_t kLockOffset = 0;
  static constexpr std::uint32_t kLockLength = 1;
  // Lengths kept of subfield data when a header is loaded.
  static constexpr std::size_t kAddressChars = 128;
  static constexpr std::size_t kNameChars = 65;
  static constexpr std::size_t kSubjectChars = 100;
  static constexpr std::size_t kControlChars = 240;
  static_assert(kControlChars <= jam::kSubfieldDataKept && kAddressChars <= jam::kSubfieldDataKept,
                "reading keeps as much of a subfield as any field takes");
  // The addressed scan compares names of at most this length.
  static constexpr std::size_t kKeyChars = 35;

  JamMsgBase();
  ~JamMsgBase() override;  // Destroy
  JamMsgBase(const JamMsgBase&) = delete;
  JamMsgBase& operator=(const JamMsgBase&) = delete;

  // Area (jam_area.cpp).
  void BindArea(std::string_view areaText) override;
  ErrorCode OpenArea() override;
  ErrorCode CloseArea() override;
  bool AreaExists() override;
  bool LockArea() override;
  bool UnlockArea() override;
  std::int32_t HighestNumber() override;
  std::int32_t MessageCount() override;
  std::uint16_t SubAreaNumber() override { return 0; }

  // Writing (jam_writing.cpp).
  ErrorCode CreateArea(std::uint16_t maxMessages, std::uint16_t daysToKeep) override;
  void PutDestAddress(NetAddress address) override;
  void PutOrigAddress(NetAddress address) override;
  void PutSenderName(std::string_view name) override;
  void PutRecipientName(std::string_view name) override;
  void PutSubject(std::string_view subject) override;
  void PutCost(std::uint16_t cost) override;
  void PutReplyTo(std::int32_t number) override;
  void PutNextReply(std::int32_t number) override;
  void PutSeeAlso(std::int32_t number) override;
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
  void FlagIsReceipt(bool) override {}
  void FlagFileRequest(bool on) override;
  void FlagExportPending(bool) override {}
  void PutMailKind(MailKind kind) override;
  void AddChar(char c) override;
  void AddControlLine(std::string_view text) override;
  void BeginNewMessage() override;
  ErrorCode SaveMessage() override;
  void RewriteHeader() override;

  // Reading (jam_reading.cpp).
  void LoadHeader() override;
  std::int32_t MessageNumber() override;
  std::string SenderName() override;
  std::string RecipientName() override;
  std::string SubjectText() override;
  std::string DateText() override;
  std::string TimeText() override;
  std::uint16_t CostValue() override;
  std::int32_t ReplyToNumber() override;
  std::int32_t NextReplyNumber() override;
  std::int32_t SeeAlsoNumber() override;
  void GetOrigAddress(NetAddress& address) override;
  void GetDestAddress(NetAddress& address) override;
  bool HasLocal() override;
  bool HasCrash() override;
  bool HasKillSent() override;
  bool HasSent() override;
  bool HasFileAttach() override;
  bool HasReceiptRequest() override;
  bool HasAuditRequest() override;
  bool HasIsReceipt() override { return false; }
  bool HasFileRequest() override;
  bool HasReceived() override;
  bool HasPrivate() override;
  bool HasDeleted() override;
  bool HasExportPending() override { return true; }
  void BeginTextRead() override;
  char NextTextChar() override;
  bool AtTextEnd() override;
  std::int32_t TextPosition() override;
  void SetTextPosition(std::int32_t position) override;
  std::string_view TextAtHand() override;
  void SkipText(std::size_t count) override;
  ErrorCode DeleteMessage() override;
  std::int32_t ReadLastRead(std::int32_t userRecord) override;
  void WriteLastRead(std::int32_t userRecord, std::int32_t value) override;

  // Scanning (jam_scan.cpp).
  std::int32_t CurrentPosition() override;
  void GoToPosition(std::int32_t position) override;
  void ScanFrom(std::int32_t number) override;
  void ScanNext() override;
  void ScanPrevious() override;
  bool ScanFound() override;
  void ScanToNameFirst(std::string_view name, std::string_view alias) override;
  void ScanToNameNext() override;
  bool ScanToNameFound() override;

  ErrorCode LastReadError() override { return readError_; }
  // The area check (jam_check.cpp).
  AreaReport CheckArea() override;

  // The last failure of an operation without a result, 0 when none.
  ErrorCode LastError() const { return lastError_; }

 private:
  std::string FileName(std::string_view extension) const;
  ErrorCode OpenAreaFile(RecordFile& file, std::string_view extension, std::uint32_t recordSize);
  bool ReadHeaderInfo();
  bool WriteHeaderInfo();
  // The sizes of the header and text files, which records are judged against.
  bool Sizes(jam::AreaFileSizes& sizes);

  // Counts and repair (jam_check.cpp).
  using IndexedRecord = std::pair<std::int64_t, jam::JamIndexRecord>;  // record number, record
  struct AreaTally {
    std::uint32_t active = 0;
    std::vector<IndexedRecord> deletedInHeaderOnly;
  };
  std::optional<AreaTally> TallyArea();
  void FinishHalfDoneChanges();
  bool FinishDeletions(const std::vector<IndexedRecord>& records);

  // The index window (jam_scan.cpp).
  std::int64_t BaseNumber() const;
  std::int64_t HighestNumberWide();
  std::int64_t HighestScanned();
  bool IndexHolds(std::int64_t number);
  bool PositionIndexWindow(std::int64_t record, std::int64_t lead);
  void LoadIndexWindow();
  // The index record of the current number through the window; false when
  // the number lies outside the index or the window cannot be loaded.
  bool CurrentIndexRecord(jam::JamIndexRecord& record, std::int64_t lead = kScanLead);
  bool HeaderMarkedDeleted(const jam::JamIndexRecord& record);
  bool IsMessage(const jam::JamIndexRecord& record);
  bool AddressedMatch(const jam::JamIndexRecord& record);

  // Headers and text (jam_reading.cpp).
  void ForgetHeader(ErrorCode failure);
  // The current record and its header, read afresh and judged; 0 when it
  // holds the header that was loaded, sound and not deleted (its attributes
  // as on disk then given back).
  ErrorCode VerifyLoadedRecord(std::int64_t record, jam::JamIndexRecord& fresh, std::uint32_t& attributes);
  void TakeSubfields();
  void AppendControlLine(std::string_view line);
  bool LoadTextWindow(std::int64_t offset);
  std::int64_t FindLastReadRecord(RecordFile& file, std::int32_t user);
  ErrorCode MarkDeleted(std::int64_t record);
  bool HasAttribute(std::uint32_t mask) const;

  // Composing and saving (jam_writing.cpp).
  void SetAttribute(std::uint32_t mask, bool on);
  void AddSubfield(std::uint16_t identifier, std::string_view text);
  bool ComposedTextInWindow() const;
  ErrorCode SpillComposeWindow();
  void DiscardSpillFile();
  std::vector<std::uint8_t> SubfieldsForSave();
  ErrorCode AppendText();
  ErrorCode AppendMessage();

  static constexpr std::int64_t kScanLead = 30;
  static constexpr std::int64_t kAddressedLead = 10;

  JamWork work_;
  jam::JamMessageHeader header_;
  std::vector<jam::JamSubfield> subfields_;          // the loaded header's subfields, as read
  std::vector<jam::JamSubfield> newSubfields_;       // control-line subfields of a new message
  std::size_t newSubfieldBytes_ = 0;
  std::int64_t loadedHeaderOffset_ = -1;             // where the loaded header was read
  std::vector<jam::JamIndexRecord> indexWindow_;
  std::vector<std::uint8_t> textWindow_;
  bool isOpen_ = false;
  ErrorCode lastError_ = 0;
  ErrorCode readError_ = 0;    // of the last LoadHeader and the text read since
  ErrorCode lockError_ = 0;    // why the last outermost LockArea failed
  ErrorCode unlockError_ = 0;  // the failure of the last UnlockArea
};

}  // namespace tv::msgbase
