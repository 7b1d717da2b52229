// The Hudson message base as a MsgBase: one board (1 to 200) of the shared
// base in one directory (records in hudson_records.h). Reading, scanning,
// deletion and the area lock are in hudson_area.cpp, hudson_scan.cpp and
// hudson_reading.cpp; composing and saving in hudson_writing.cpp; the repair
// at open of what an interrupted save or deletion left in hudson_repair.cpp;
// the area check in hudson_check.cpp. Records are judged by the rules of
// hudson_soundness.h before they are used or written.
//
// The area designation is the board number in its first three characters and
// the base directory after them ("001C:\BBS\MSGBASE\").
//
// Every change to the shared counters is made under the area lock: bytes 406
// and 407 of MSGINFO.BBS, one past its record. Other Hudson software locks
// either of the two bytes, so locking both excludes writers of both kinds.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/hudson/hudson_records.h"
#include "msgbase/hudson/hudson_soundness.h"
#include "msgbase/msg_base.h"
#include "msgbase/shared_file.h"

namespace tv::msgbase {

// Error codes of this format, besides the DOS I/O error numbers.
inline constexpr ErrorCode kHudsonInfoUnreadable = 1;   // MSGINFO.BBS record after open
inline constexpr ErrorCode kHudsonLockFailed = 5;       // area lock not taken or released
inline constexpr ErrorCode kHudsonNumbersUsedUp = 98;   // the next number would be 65535
inline constexpr ErrorCode kHudsonTextFileFull = 99;    // MSGTXT.BBS beyond 65 280 blocks
inline constexpr ErrorCode kHudsonChunkUnreadable = 1000;
inline constexpr ErrorCode kHudsonTextShort = 1111;     // fewer text blocks than the header names
inline constexpr ErrorCode kHudsonTextSeekFailed = 2222;
inline constexpr ErrorCode kHudsonInconsistent = 5000;  // the five base files do not match
inline constexpr ErrorCode kHudsonBadBoard = 5001;      // board number outside 1 to 200
inline constexpr ErrorCode kHudsonUnsoundRecord = 5002;   // a record that fails hudson_soundness.h
inline constexpr ErrorCode kHudsonAlreadyDeleted = 5003;  // the message was deleted before this call

class HudsonMsgBase : public MsgBase {
 public:
  // The area lock: offset and length in MSGINFO.BBS.
  static constexpr std::uint32_t kLockOffset = 406;
  static constexpr std::uint32_t kLockLength = 2;
  // A message being written holds at most 64 blocks of text.
  static constexpr std::size_t kMaxWriteBlocks = 64;
  static constexpr std::size_t kIndexChunk = 250;
  static constexpr std::size_t kToChunk = 100;

  HudsonMsgBase();
  ~HudsonMsgBase() override;

  // Area (hudson_area.cpp).
  void BindArea(std::string_view areaText) override;
  ErrorCode OpenArea() override;
  ErrorCode CloseArea() override;
  ErrorCode CreateArea(std::uint16_t maxMessages, std::uint16_t daysToKeep) override;
  bool LockArea() override;
  bool UnlockArea() override;
  std::int32_t HighestNumber() override;
  std::int32_t MessageCount() override;

  // Writing (hudson_writing.cpp).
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
  void PutMailKind(MailKind kind) override;
  void AddChar(char c) override;
  void BeginNewMessage() override;
  ErrorCode SaveMessage() override;
  void RewriteHeader() override;

  // Reading (hudson_reading.cpp).
  char NextTextChar() override;
  bool AtTextEnd() override;
  std::string NextTextLine(std::uint16_t maxLength) override;
  std::string SenderName() override;
  std::string RecipientName() override;
  std::string SubjectText() override;
  std::uint16_t CostValue() override;
  std::string DateText() override;
  std::string TimeText() override;
  std::int32_t ReplyToNumber() override;
  std::int32_t NextReplyNumber() override;
  std::int32_t MessageNumber() override;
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
  std::uint16_t SubAreaNumber() override;
  void LoadHeader() override;
  void BeginTextRead() override;
  ErrorCode DeleteMessage() override;
  ErrorCode LastReadError() override { return readError; }
  std::int32_t ReadLastRead(std::int32_t userRecord) override;
  void WriteLastRead(std::int32_t userRecord, std::int32_t value) override;
  std::int32_t TextPosition() override;
  void SetTextPosition(std::int32_t position) override;

  // Scanning (hudson_scan.cpp).
  std::int32_t CurrentPosition() override;
  void GoToPosition(std::int32_t position) override;
  void ScanFrom(std::int32_t number) override;
  void ScanNext() override;
  void ScanPrevious() override;
  bool ScanFound() override;
  void ScanToNameFirst(std::string_view name, std::string_view alias) override;
  void ScanToNameNext() override;
  bool ScanToNameFound() override;

  // The area check (hudson_check.cpp).
  AreaReport CheckArea() override;

  // The last failure of an operation without a result, 0 when none.
  ErrorCode LastError() const { return lastError; }

 private:
  enum class BaseFiles { Consistent, NoneExist, Inconsistent };
  // The text cursor while reading: 1-based block and character position.
  struct TextCursor {
    std::uint32_t block = 1;
    std::uint32_t offset = 1;
  };

  std::string FilePath(std::string_view name) const;
  static bool ByteSize(RecordFile& file, std::int64_t& size);
  static std::uint32_t RecordsIn(const RecordFile& file, std::int64_t size);
  BaseFiles CheckBaseFiles() const;
  BaseFiles CheckBaseFilesUnderLock() const;
  bool AppendedHeaderIsNew(std::uint32_t record) const;
  bool RecordFileSizesOf(hudson::RecordFileSizes& sizes);
  std::uint32_t TextBlocksNow();
  ErrorCode OpenBaseFiles();
  void CloseBaseFiles();
  bool ReadInfo();
  DosError WriteInfo();
  // Ends a lock taken by this object: writes the counters and releases the
  // range. 0, the write's I/O error, or kHudsonLockFailed.
  ErrorCode CommitAndUnlock();
  // Ends a lock after a failed change: the counters go back to `before`
  // and are not written.
  void AbandonLock(const hudson::HudsonInfo& before);
  void DecrementCounters(std::uint8_t board);
  // Ends the lock of a change that failed before anything was written.
  void ReleaseAfterFailedChange(bool wasLocked, const hudson::HudsonInfo& before);

  // Repair of what an interrupted save or deletion left (hudson_repair.cpp),
  // done at open when the area lock is free at once.
  void RepairInterrupted();
  // Under the lock: cuts the record files back to the records MSGIDX.BBS
  // holds when a save was cut short before its index entry; false when the
  // files disagree beyond that.
  bool DropUnfinishedAppend();
  void FinishDeletionsAndRecount();

  ErrorCode ReadHeaderAt(std::uint32_t record, hudson::HudsonHeader& into);
  ErrorCode ReadIndexEntryAt(std::uint32_t record, hudson::HudsonIndexEntry& into);
  // Reads the header and index entry of a record and judges them.
  ErrorCode ReadJudged(std::uint32_t record, hudson::HudsonHeader& into, hudson::RecordState& state);
  // The addressee and index entries of a header marked deleted.
  ErrorCode WriteDeletionMarks(std::uint32_t record, std::uint8_t board);
  ErrorCode WriteRecordsAt(std::uint32_t record, std::string_view toEntry, std::uint16_t indexNumber);

  void ReadIndexChunk(std::uint32_t base, std::size_t count);
  bool TakesForward(const hudson::HudsonIndexEntry& entry) const;
  bool TakesBackward(const hudson::HudsonIndexEntry& entry) const;
  void ReadToChunk();
  bool MatchesWanted(const std::string& entry) const;

  void NoteTextError(ErrorCode code);
  std::uint32_t ReadTextBlocks(std::uint32_t wanted, std::vector<std::uint8_t>& bytes);
  std::uint32_t LoadedBlocks() const;
  void Normalise(TextCursor& cursor) const;
  bool IsValid(const TextCursor& cursor) const;
  char CharAt(const TextCursor& cursor) const;

  void SetBit(std::uint8_t& bits, std::uint8_t mask, bool on);
  void FinishComposition();
  ErrorCode CheckRoomForSave();
  ErrorCode AppendMessage(std::uint32_t& headerRecord, bool writeCounters);
  ErrorCode WriteText();
  ErrorCode AppendToExportList(std::string_view fileName, std::uint32_t headerRecord);
  // File sizes in bytes of MSGTXT, MSGHDR, MSGTOIDX and MSGIDX.BBS.
  void RollBack(const std::array<std::int64_t, 4>& sizes);

  std::string basePath;
  RecordFile infoFile;
  RecordFile textFile;
  RecordFile headerFile;
  RecordFile toIndexFile;
  RecordFile indexFile;
  bool isOpen = false;
  bool isLocked = false;
  ErrorCode lastError = 0;
  hudson::HudsonHeader header;
  bool headerUnreadable = false;  // the last LoadHeader failed: nothing to write back
  ErrorCode readError = 0;        // see MsgBase::LastReadError
  hudson::HudsonInfo info;
  std::uint32_t currentRecord = 0;

  // The index chunk: up to kIndexChunk entries of MSGIDX.BBS from chunkBase.
  std::vector<hudson::HudsonIndexEntry> chunk;
  std::uint32_t chunkBase = 0;
  std::int32_t chunkPos = 0;  // 1-based position of the current entry
  bool scanEnded = true;
  std::uint16_t lastNumber = 0;  // the scan's threshold

  // The current message's text (reading: every block the header names that
  // the file holds; writing: at most kMaxWriteBlocks).
  std::vector<hudson::HudsonTextBlock> textBuffer;
  std::uint32_t textBlock = 1;   // 1-based block
  std::uint32_t textOffset = 0;  // reading: 1-based position; writing: count
  bool textEnded = true;

  std::uint16_t origPoint = 0;
  std::uint16_t destPoint = 0;
  bool exportPending = false;
  bool endsWithCr = true;
  std::uint16_t boardNumber = 0;
  MailKind mailKind = MailKind::Local;

  // The scan by addressee over MSGTOIDX.BBS.
  std::vector<std::string> toChunk;
  std::uint32_t toBase = 0;
  std::int32_t toPos = 0;
  bool toFound = false;
  std::string wantedName;
  std::string wantedAlias;
};

}  // namespace tv::msgbase
