// The Squish message base as a MsgBase: one area of three files that share a
// base path (layouts in squish_records.h). Binding, opening, the index, the
// area lock, counts and last-read pointers are in squish_area.cpp; frame
// headers and their checks in squish_frames.cpp; scans, headers and text in
// squish_reading.cpp; deletion in squish_deletion.cpp; composing, saving,
// purging and header rewrites in squish_writing.cpp; finishing a change that
// was cut short in squish_repair.cpp; the structural check in
// squish_check.cpp.
//
// The area designation is a path and base name; it is expanded to a full
// path and an extension of the base name is dropped ("C:\MAIL\FAX.SQD"
// names C:\MAIL\FAX).
//
// A snapshot of the index is held while the area is open (index_snapshot.h:
// a page in memory, the rest in a scratch file). Every change is made under
// the area lock (1 byte at offset 0 of the data file); taking it rereads the
// base header and the index (a deletion, while the base header is
// unchanged, only the index records it moves). Each change writes its
// records at once, in an order whose every prefix the next reader takes
// soundly (see squish_deletion.cpp and squish_writing.cpp).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "msgbase/msg_base.h"
#include "msgbase/shared_file.h"
#include "msgbase/squish/squish_frames.h"
#include "msgbase/squish/squish_records.h"
#include "msgbase/squish/index_snapshot.h"

namespace tv::msgbase {

// Error codes of this format, besides the DOS I/O error numbers.
inline constexpr ErrorCode kSquishLockFailed = 5;        // the area lock could not be taken
inline constexpr ErrorCode kSquishNoIndexFile = 100;     // OpenArea: the index file did not open
inline constexpr ErrorCode kSquishAreaOpen = 176;        // CreateArea on an area open in this object
inline constexpr ErrorCode kSquishIndexSeek = 300;       // seeking or truncating the index failed
inline constexpr ErrorCode kSquishNoIndex = 999;         // no index in memory
inline constexpr ErrorCode kSquishBadHeader = 1001;      // base header length or frame-header size unusable
inline constexpr ErrorCode kSquishIndexMismatch = 1002;  // the index disagrees with the count
inline constexpr ErrorCode kSquishIndexFull = 1003;      // SaveMessage: the index holds its maximum
inline constexpr ErrorCode kSquishBadFrame = 1004;       // a frame that is not sound (signature, type, bounds, links)
inline constexpr ErrorCode kSquishBadText = 1005;        // a text region outside its frame or the data file
inline constexpr ErrorCode kSquishGone = 1006;           // the message is no longer in the area

// The working storage of one Squish area object.
struct SquishWork {
  // A composed text keeps at most this many bytes; a text read is as long
  // as its frame holds.
  static constexpr std::size_t kComposeLimit = 34000;

  std::string basePath;
  std::vector<std::uint8_t> textBuffer;
  ErrorCode lastError = 0;
  RecordFile dataFile;   // record size 1
  RecordFile indexFile;  // record size 12
  squish::SquishBaseHeader baseHeader;
  // The sizes this area was opened with (taken from the shared settings
  // where its base header leaves them 0): every transfer of this object uses
  // them, whatever other areas of the process set meanwhile.
  std::uint16_t headerLength = squish::kCreatedHeaderLength;
  std::uint16_t frameHeaderSize = squish::kFrameHeaderSize;
  bool dataFileOpen = false;
  bool indexFileOpen = false;
  bool locked = false;
  bool freeCacheLoaded = false;
  std::uint16_t freeCacheCount = 0;
  squish::SquishFrameHeader frameHeader;
  squish::SquishMessageHeader messageHeader;
  // Reading: 1-based position of the next character; composing: text length.
  std::uint32_t textCursor = 0;
  std::uint32_t textLength = 0;  // bytes of control information and text loaded
  bool textEnded = false;
  std::int32_t currentPosition = 0;  // 1-based index position; 0 before the first
  std::string pendingDate;           // "MM-DD-YY" for the next save
  std::string pendingTime;           // "HH:MM" for the next save
  bool headerLoaded = false;  // LoadHeader read a message's frame and header
  ErrorCode headerReadError = 0;  // of the last LoadHeader
  ErrorCode textReadError = 0;    // of reading the text since BeginTextRead
  std::uint32_t currentFrameOffset = 0;
  std::int32_t currentUniqueId = 0;
  std::string nameKey1, nameKey2;  // upper-cased names of the addressed scan
  std::uint32_t key1Hash = 0, key2Hash = 0;
};

// Free frames as (frame offset, frame length); an offset of 0 is empty.
struct FreeFrameEntry {
  std::uint32_t frameOffset = 0;
  std::uint32_t frameLength = 0;
};
using FreeFrameCache = std::array<FreeFrameEntry, 500>;

class SquishMsgBase : public MsgBase {
 public:
  // The index holds at most this many records.
  static constexpr std::uint32_t kMaxIndexRecords = 1000000;
  // The area lock: offset and length in the data file.
  static constexpr std::uint32_t kLockOffset = 0;
  static constexpr std::uint32_t kLockLength = 1;

  SquishMsgBase();
  ~SquishMsgBase() override;  // Destroy
  SquishMsgBase(const SquishMsgBase&) = delete;
  SquishMsgBase& operator=(const SquishMsgBase&) = delete;

  // Area (squish_area.cpp).
  void BindArea(std::string_view areaText) override;
  ErrorCode OpenArea() override;
  ErrorCode CloseArea() override;
  bool AreaExists() override;
  bool LockArea() override;
  bool UnlockArea() override;
  std::int32_t HighestNumber() override;
  std::int32_t MessageCount() override;
  std::int32_t ReadLastRead(std::int32_t userRecord) override;
  void WriteLastRead(std::int32_t userRecord, std::int32_t value) override;
  std::uint16_t SubAreaNumber() override { return 0; }

  // Writing (squish_writing.cpp).
  ErrorCode CreateArea(std::uint16_t maxMessages, std::uint16_t daysToKeep) override;
  void PutDestAddress(NetAddress address) override;
  void PutOrigAddress(NetAddress address) override;
  void PutSenderName(std::string_view name) override;
  void PutRecipientName(std::string_view name) override;
  void PutSubject(std::string_view subject) override;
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
  void PutMailKind(MailKind) override {}
  void AddChar(char c) override;
  void BeginNewMessage() override;
  ErrorCode SaveMessage() override;
  void RewriteHeader() override;

  // Reading (squish_reading.cpp).
  char NextTextChar() override;
  bool AtTextEnd() override;
  std::string SenderName() override;
  std::string RecipientName() override;
  std::string SubjectText() override;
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
  bool HasDeleted() override { return false; }
  bool HasExportPending() override;
  std::int32_t CurrentPosition() override;
  void GoToPosition(std::int32_t position) override;
  void LoadHeader() override;
  void BeginTextRead() override;
  void ScanFrom(std::int32_t number) override;
  void ScanNext() override;
  void ScanPrevious() override;
  bool ScanFound() override;
  void ScanToNameFirst(std::string_view name, std::string_view alias) override;
  void ScanToNameNext() override;
  bool ScanToNameFound() override;
  ErrorCode DeleteMessage() override;
  ErrorCode LastReadError() override;
  AreaReport CheckArea() override;
  std::int32_t DisplayNumber() override;
  std::int32_t TextPosition() override;
  void SetTextPosition(std::int32_t position) override;
  std::string_view TextAtHand() override;
  void SkipText(std::size_t count) override;

  // The last failure of an operation without a result, 0 when none.
  ErrorCode LastError() const { return work_->lastError; }
  // The base header's high-water mark, reported as stored.
  std::int32_t HighWaterMark() const { return work_->baseHeader.HighWaterMark(); }
  const std::string& BasePath() const { return work_->basePath; }

 private:
  std::string FileName(std::string_view extension) const;

  // Files and base header (squish_area.cpp).
  ErrorCode OpenDataFile();
  ErrorCode OpenIndexFile();
  ErrorCode CloseDataFile();
  ErrorCode CloseIndexFile();
  ErrorCode ReadBaseHeader();
  // Reads the base header into `read` only; the same checks as ReadBaseHeader.
  ErrorCode ReadBaseHeaderInto(squish::SquishBaseHeader& read);
  // Writes `header` at offset 0; it becomes the header in memory once written.
  ErrorCode WriteBaseHeader(const squish::SquishBaseHeader& header);
  // Index (squish_area.cpp).
  void ReadIndex();
  // Appends the next `count` records of the index file to the snapshot.
  bool ReadIndexRecords(std::uint32_t count, std::uint32_t& got);
  // Writes records at a 1-based position of the index file.
  ErrorCode WriteIndexAt(std::uint32_t position, std::span<const squish::SquishIndexRecord> records);
  // Writes the snapshot's records from 0-based `first` on at `position`.
  ErrorCode WriteIndexTail(std::uint32_t position, std::uint32_t first);
  // Record i of the index transfer buffer, and writing its first `count`.
  std::span<std::uint8_t, squish::kIndexRecordSize> EncodedRecord(std::size_t i);
  ErrorCode WriteEncodedIndex(std::uint32_t position, std::uint32_t count);
  ErrorCode TruncateIndex(std::uint32_t records);
  // 0 when the index in memory can take a change, otherwise why not.
  ErrorCode IndexUsable() const;
  std::int32_t PositionsInUse() const;
  std::int64_t CurrentFrameOffset() const;  // -1 outside 1..message count
  std::uint32_t CurrentNameHash() const;
  squish::SquishIndexRecord RecordAt(std::int32_t position) const;  // 1-based, in use
  std::int32_t PositionOfUniqueId(std::int32_t id) const;  // 0 when not found
  // The position of the record naming this message and frame, 0 when none.
  std::int32_t PositionOfMessage(std::int32_t id, std::uint32_t frameOffset) const;
  std::int32_t PositionOf(const std::function<bool(const squish::SquishIndexRecord&)>& matches,
                          std::int32_t id) const;
  // Takes the lock; `wait` retries while another process holds it.
  bool TakeLock(bool wait);
  // After the lock was tried (`held` when it was had): rereads the base
  // header and the index and finishes a change cut short.
  bool RereadArea(bool held);
  // Takes the lock, waiting, for deleting the message at `position` or
  // saving one after the last.
  bool LockForChange(std::int32_t position);
  bool RereadIndexFrom(std::int32_t position);
  // The last two records in use, oldest first, fewer when there are fewer.
  struct LastRecords {
    std::array<squish::SquishIndexRecord, 2> records{};
    std::size_t count = 0;
  };
  LastRecords LastRecordsInUse() const;
  // A last record in use that names no frame or repeats the one before: what
  // a deletion cut short leaves (squish_deletion.cpp).
  static bool EndsInUnfinishedDeletion(const LastRecords& last);

  // Frame headers (squish_frames.cpp).
  squish::FrameBounds Bounds() const;
  ErrorCode ReadFrameHeaderAt(squish::SquishFrameHeader& frame, std::uint32_t offset);
  ErrorCode WriteFrameHeaderAt(const squish::SquishFrameHeader& frame, std::uint32_t offset);
  // Reads the frame at `offset` and checks that it is a sound frame of
  // `type`; kSquishBadFrame when it is not.
  ErrorCode ReadSoundFrame(squish::SquishFrameHeader& frame, std::uint32_t offset, std::uint16_t type);
  // The same against bounds taken once for several frames, while nothing
  // changes the data file's size.
  ErrorCode ReadSoundFrame(squish::SquishFrameHeader& frame, std::uint32_t offset, std::uint16_t type,
                           const squish::FrameBounds& bounds);
  struct ListEnds {
    std::uint32_t first = 0, last = 0;
  };
  bool NeighboursPointBack(std::uint32_t offset, const squish::SquishFrameHeader& frame, std::uint16_t type,
                           ListEnds ends, const squish::FrameBounds& bounds, squish::SquishFrameHeader& previous,
                           squish::SquishFrameHeader& next);

  // Scans, headers and text (squish_reading.cpp).
  void ReloadForReading();
  // Stands on the record at the scan's position, or on none past either end.
  void StandHere();
  bool PassedBy(std::int32_t position, bool forward) const;
  ErrorCode ReadMessageFrameAt(std::uint32_t frameOffset);
  void ReadMessageTextAt(std::uint32_t frameOffset);

  // Deletion (squish_deletion.cpp).
  ErrorCode DeleteLoadedMessage();
  ErrorCode DeleteAtPosition(std::int32_t position);
  struct DeletionPlan;
  ErrorCode PlanDeletion(std::uint32_t offset, DeletionPlan& plan);
  void FollowCurrentMessage(std::int32_t currentId, std::int32_t deletedId, std::int32_t deletedPosition);
  void AddToFreeFrameCache(std::uint32_t frameOffset, std::uint32_t frameLength);
  // Rereads base header and index after a change failed half-way, so that
  // memory holds what the next reader finds on disk.
  void ResyncAfterFailure();

  // Finishing a change cut short (squish_repair.cpp).
  bool NeedsRepair() const;
  void RepairInterruptedChange();

  // Writing (squish_writing.cpp).
  ErrorCode WriteMessageHeaderAt(std::uint32_t frameOffset);
  ErrorCode WriteMessageTextAt(std::uint32_t frameOffset);
  void ChangeAttributes(bool set, std::uint32_t mask);
  bool HasAttribute(std::uint32_t mask) const;
  void LoadFreeFrameCache();
  // The best-fitting sound free frame for `size` body bytes: false when none
  // fits. Nothing is written.
  bool FindFreeFrame(std::uint32_t size, std::uint32_t& offset, squish::SquishFrameHeader& frame);
  // Re-points the free neighbours of a reused free frame at each other.
  ErrorCode TakeOutOfFreeList(const squish::SquishFrameHeader& frame, squish::SquishBaseHeader& base);
  ErrorCode StoreMessage();
  ErrorCode CheckLastFrame(squish::SquishFrameHeader& last);
  void StampWrittenDate();
  void PurgeExcess();

  std::unique_ptr<SquishWork> work_;
  // Position p is index_.At(p - 1). Reading it may bring another page in,
  // which changes no record: reads are const.
  mutable squish::IndexSnapshot index_;
  // Index records in transfer: a chunk read, or the records a change
  // writes (a deletion moves the tail after its message in one write).
  std::vector<std::uint8_t> indexBytes_;
  bool indexHeld_ = false;     // the index array exists (was read)
  bool indexComplete_ = true;  // it holds every record the message count names
  std::uint32_t indexFileRecords_ = 0;  // records in the index file when read
  std::unique_ptr<FreeFrameCache> freeCache_;
  // The unique id of the record the scan last stood on. Ids ascend in a
  // sound index, so a scan passes by every record whose id is not beyond it
  // in its direction: an index that names one message twice, or a scan
  // that a deletion or another program moved back, never shows a message
  // twice, and every scan ends.
  bool scanBoundSet_ = false;
  std::int32_t scanBound_ = 0;
  // After the message the scan stood on was deleted, the scan stands in
  // its place, between the message before (its position) and the next one.
  bool betweenRecords_ = false;
};

}  // namespace tv::msgbase
