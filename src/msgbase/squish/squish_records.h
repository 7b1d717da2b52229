// The Squish message base: three files that share one base path. Other
// programs keep the same areas, so every offset and width below is binding.
// All integers are little-endian; a word is 16 bits, a dword 32 bits. Text
// fields are fixed byte arrays holding NUL-terminated text.
//
//   File        Content
//   <base>.SQD  the base header, then frames: message frames in a doubly
//               linked list in message order, free frames in a second list
//   <base>.SQI  one 12-byte index record per message, in message order
//   <base>.SQL  a dword per user record: the last-read message number
//
// Base header, at offset 0 of the data file (256 bytes when created, up to
// 356 accepted):
//   off width field
//     0   2   headerLength      0 reads as the current setting (below)
//     2   2   reserved
//     4   4   messageCount      equal to the number of index records in use
//     8   4   highestPosition   kept equal to messageCount
//    12   4   protectedCount    messages at the start that purging keeps
//    16   4   highWaterMark     reported, never changed
//    20   4   nextUniqueId      the id the next saved message receives
//    24  80   basePath          NUL-terminated, at most 77 characters
//   104   4   firstFrame        frame offsets; 0 when the list is empty
//   108   4   lastFrame
//   112   4   firstFreeFrame
//   116   4   lastFreeFrame
//   120   4   endOfData         where the next appended frame starts
//   124   4   maxMessages       purging keeps messageCount at or below; 0 none
//   128   2   daysToKeep        stored, not used
//   130   2   frameHeaderSize   0 reads as the current setting (below)
//   132 124   reserved
//
// Frame header (28 bytes at the frame offset); the body of frameLength bytes
// follows at frame offset + frameHeaderSize:
//     0   4   signature         0xAFAE4453 in every frame
//     4   4   nextFrame         next frame of the same list, 0 at the end
//     8   4   previousFrame     previous frame of the same list, 0 at the start
//    12   4   frameLength       body bytes the frame owns
//    16   4   messageLength     body bytes in use: 238 + control + text
//    20   4   controlLength     control information after the message header
//    24   2   frameType         0 message, 1 free
//    26   2   reserved
//
// Message header (238 bytes at the start of a message frame's body), followed
// by controlLength bytes of control information and then the text:
//     0   4   attributes        kAttr* bits; other bits are kept as found
//     4  36   sender            at most 35 characters read, 34 written
//    40  36   recipient
//    76  72   subject           at most 72 read, 71 written
//   148   8   origin            zone, net, node, point: one word each
//   156   8   destination
//   164   2   writtenDate       DOS packed date, then time
//   166   2   writtenTime
//   168   2   arrivedDate
//   170   2   arrivedTime
//   172   2   timeZone          0 when written
//   174   4   replyTo           unique id of the message answered
//   178  36   replies           9 unique ids; only the first is used
//   214   4   reserved
//   218  20   textDate          "DD Mon YY  HH:MM:SS", NUL-terminated
//
// Index record (12 bytes): 0 frameOffset, 4 uniqueId, 8 recipientHash.
//
// Two size settings are shared by every area the process opens: the
// base-header length (256 until an area says otherwise) and the frame-header
// size (28). Opening an area adopts the nonzero values of its base header.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "msgbase/net_address.h"
#include "msgbase/record_fields.h"

namespace tv::msgbase::squish {

// ---- Files ---------------------------------------------------------------

inline constexpr std::string_view kDataExtension = ".SQD";
inline constexpr std::string_view kIndexExtension = ".SQI";
inline constexpr std::string_view kLastReadExtension = ".SQL";

inline constexpr std::size_t kCreatedHeaderLength = 256;
inline constexpr std::size_t kMaxHeaderLength = 356;
// The fields of the base header end here; a shorter header cannot hold them.
inline constexpr std::size_t kMinHeaderLength = 132;
inline constexpr std::size_t kFrameHeaderSize = 28;
inline constexpr std::size_t kMessageHeaderSize = 238;
inline constexpr std::size_t kIndexRecordSize = 12;
inline constexpr std::size_t kLastReadSize = 4;

// The size settings shared by every Squish area of the process.
struct SizeSettings {
  std::uint16_t baseHeaderLength = kCreatedHeaderLength;
  std::uint16_t frameHeaderSize = kFrameHeaderSize;
};
SizeSettings& Settings();

// ---- Base header ---------------------------------------------------------

namespace base_offset {
inline constexpr std::size_t kHeaderLength = 0;
inline constexpr std::size_t kMessageCount = 4;
inline constexpr std::size_t kHighestPosition = 8;
inline constexpr std::size_t kProtectedCount = 12;
inline constexpr std::size_t kHighWaterMark = 16;
inline constexpr std::size_t kNextUniqueId = 20;
inline constexpr std::size_t kBasePath = 24;
inline constexpr std::size_t kFirstFrame = 104;
inline constexpr std::size_t kLastFrame = 108;
inline constexpr std::size_t kFirstFreeFrame = 112;
inline constexpr std::size_t kLastFreeFrame = 116;
inline constexpr std::size_t kEndOfData = 120;
inline constexpr std::size_t kMaxMessages = 124;
inline constexpr std::size_t kDaysToKeep = 128;
inline constexpr std::size_t kFrameHeaderSize = 130;
}  // namespace base_offset

inline constexpr std::size_t kBasePathField = 80;
inline constexpr std::size_t kMaxStoredBasePath = 77;

// The whole header image is kept, so that the bytes this code does not know
// are written back as they were read.
struct SquishBaseHeader {
  std::array<std::uint8_t, kMaxHeaderLength> image{};

  std::uint16_t HeaderLength() const;
  std::int32_t MessageCount() const;
  std::int32_t HighestPosition() const;
  std::int32_t ProtectedCount() const;
  std::int32_t HighWaterMark() const;
  std::int32_t NextUniqueId() const;
  std::uint32_t FirstFrame() const;
  std::uint32_t LastFrame() const;
  std::uint32_t FirstFreeFrame() const;
  std::uint32_t LastFreeFrame() const;
  std::uint32_t EndOfData() const;
  std::int32_t MaxMessages() const;
  std::uint16_t DaysToKeep() const;
  std::uint16_t FrameHeaderSize() const;

  void SetHeaderLength(std::uint16_t value);
  void SetMessageCount(std::int32_t value);
  void SetHighestPosition(std::int32_t value);
  void SetNextUniqueId(std::int32_t value);
  void SetBasePath(std::string_view path);
  void SetFirstFrame(std::uint32_t value);
  void SetLastFrame(std::uint32_t value);
  void SetFirstFreeFrame(std::uint32_t value);
  void SetLastFreeFrame(std::uint32_t value);
  void SetEndOfData(std::uint32_t value);
  void SetMaxMessages(std::int32_t value);
  void SetDaysToKeep(std::uint16_t value);
  void SetFrameHeaderSize(std::uint16_t value);
};

// Counts and unique ids of the base header step modulo 2^32, as in the other
// programs that keep these files: a damaged or exhausted value wraps instead
// of overflowing.
inline std::int32_t StepDword(std::int32_t value, std::int32_t step) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + static_cast<std::uint32_t>(step));
}

// ---- Frame header --------------------------------------------------------

namespace frame_offset {
inline constexpr std::size_t kSignature = 0;
inline constexpr std::size_t kNextFrame = 4;
inline constexpr std::size_t kPreviousFrame = 8;
inline constexpr std::size_t kFrameLength = 12;
inline constexpr std::size_t kMessageLength = 16;
inline constexpr std::size_t kControlLength = 20;
inline constexpr std::size_t kFrameType = 24;
inline constexpr std::size_t kReserved = 26;
}  // namespace frame_offset

inline constexpr std::uint32_t kFrameSignature = 0xAFAE4453;
inline constexpr std::uint16_t kMessageFrame = 0;
inline constexpr std::uint16_t kFreeFrame = 1;

struct SquishFrameHeader {
  std::uint32_t signature = 0;
  std::uint32_t nextFrame = 0;
  std::uint32_t previousFrame = 0;
  std::uint32_t frameLength = 0;
  std::uint32_t messageLength = 0;
  std::uint32_t controlLength = 0;
  std::uint16_t frameType = 0;
  std::uint16_t reserved = 0;
};

// ---- Message header ------------------------------------------------------

namespace message_offset {
inline constexpr std::size_t kAttributes = 0;
inline constexpr std::size_t kSender = 4;
inline constexpr std::size_t kRecipient = 40;
inline constexpr std::size_t kSubject = 76;
inline constexpr std::size_t kOrigin = 148;
inline constexpr std::size_t kDestination = 156;
inline constexpr std::size_t kWrittenDate = 164;
inline constexpr std::size_t kWrittenTime = 166;
inline constexpr std::size_t kArrivedDate = 168;
inline constexpr std::size_t kArrivedTime = 170;
inline constexpr std::size_t kTimeZone = 172;
inline constexpr std::size_t kReplyTo = 174;
inline constexpr std::size_t kReplies = 178;
inline constexpr std::size_t kReserved = 214;
inline constexpr std::size_t kTextDate = 218;
}  // namespace message_offset

inline constexpr std::size_t kNameField = 36;
inline constexpr std::size_t kSubjectField = 72;
inline constexpr std::size_t kTextDateField = 20;
inline constexpr std::size_t kReplyCount = 9;
// Texts read: up to the first NUL, at most this many characters.
inline constexpr std::size_t kMaxNameRead = 35;
inline constexpr std::size_t kMaxSubjectRead = 72;
// TextToField sizes of the writing side: one character fewer is stored.
inline constexpr std::size_t kNameWriteSize = 35;
inline constexpr std::size_t kSubjectWriteSize = 72;

// Attribute bits.
inline constexpr std::uint32_t kAttrPrivate = 0x00000001;
inline constexpr std::uint32_t kAttrCrash = 0x00000002;
inline constexpr std::uint32_t kAttrReceived = 0x00000004;
inline constexpr std::uint32_t kAttrSent = 0x00000008;
inline constexpr std::uint32_t kAttrFileAttach = 0x00000010;
inline constexpr std::uint32_t kAttrKillSent = 0x00000080;
inline constexpr std::uint32_t kAttrLocal = 0x00000100;
inline constexpr std::uint32_t kAttrFileRequest = 0x00000800;
inline constexpr std::uint32_t kAttrReceiptRequest = 0x00001000;
inline constexpr std::uint32_t kAttrIsReceipt = 0x00002000;
inline constexpr std::uint32_t kAttrAuditRequest = 0x00004000;
inline constexpr std::uint32_t kAttrExported = 0x00010000;  // set: no longer waits for export

struct SquishMessageHeader {
  std::uint32_t attributes = 0;
  std::array<std::uint8_t, kNameField> sender{};
  std::array<std::uint8_t, kNameField> recipient{};
  std::array<std::uint8_t, kSubjectField> subject{};
  NetAddress origin;
  NetAddress destination;
  std::uint16_t writtenDate = 0;
  std::uint16_t writtenTime = 0;
  std::uint16_t arrivedDate = 0;
  std::uint16_t arrivedTime = 0;
  std::uint16_t timeZone = 0;
  std::uint32_t replyTo = 0;
  std::array<std::uint32_t, kReplyCount> replies{};
  std::uint32_t reserved = 0;
  std::array<std::uint8_t, kTextDateField> textDate{};
};

// ---- Index record --------------------------------------------------------

namespace index_offset {
inline constexpr std::size_t kFrameOffset = 0;
inline constexpr std::size_t kUniqueId = 4;
inline constexpr std::size_t kRecipientHash = 8;
}  // namespace index_offset

struct SquishIndexRecord {
  std::uint32_t frameOffset = 0;
  std::int32_t uniqueId = 0;
  std::uint32_t recipientHash = 0;
};

// ---- Field-by-field transfer ---------------------------------------------

using FrameHeaderImage = std::array<std::uint8_t, kFrameHeaderSize>;
using MessageHeaderImage = std::array<std::uint8_t, kMessageHeaderSize>;
using IndexRecordImage = std::array<std::uint8_t, kIndexRecordSize>;

SquishFrameHeader DecodeFrameHeader(std::span<const std::uint8_t, kFrameHeaderSize> bytes);
FrameHeaderImage EncodeFrameHeader(const SquishFrameHeader& frame);

SquishMessageHeader DecodeMessageHeader(std::span<const std::uint8_t, kMessageHeaderSize> bytes);
MessageHeaderImage EncodeMessageHeader(const SquishMessageHeader& header);

// Inline: a deletion moves every later record of the index through these.
inline SquishIndexRecord DecodeIndexRecord(std::span<const std::uint8_t, kIndexRecordSize> bytes) {
  namespace i = index_offset;
  return SquishIndexRecord{GetDword(bytes, i::kFrameOffset), static_cast<std::int32_t>(GetDword(bytes, i::kUniqueId)),
                           GetDword(bytes, i::kRecipientHash)};
}

inline void EncodeIndexRecordInto(const SquishIndexRecord& record, std::span<std::uint8_t, kIndexRecordSize> bytes) {
  namespace i = index_offset;
  PutDword(bytes, i::kFrameOffset, record.frameOffset);
  PutDword(bytes, i::kUniqueId, static_cast<std::uint32_t>(record.uniqueId));
  PutDword(bytes, i::kRecipientHash, record.recipientHash);
}

inline IndexRecordImage EncodeIndexRecord(const SquishIndexRecord& record) {
  IndexRecordImage bytes{};
  EncodeIndexRecordInto(record, bytes);
  return bytes;
}

// ---- Name hash -----------------------------------------------------------

// The 31-bit recipient key of the index: A..Z count as a..z, other bytes as
// they are. "abc" and "ABC" give 26499; the empty name 0.
std::uint32_t SquishNameHash(std::string_view name);

}  // namespace tv::msgbase::squish
