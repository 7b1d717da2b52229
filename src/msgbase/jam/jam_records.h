// JAM message areas: four files that share one base path. Other programs
// that keep JAM areas (tossers, editors, packers) read and write the same
// files at the same time, so every offset and width below is binding.
// All integers are little-endian; a word is 16 bits, a dword 32 bits.
//
//   File        Content
//   base.JHR    header file: JamHeaderInfo (1024 bytes), then one message
//               header per saved message, each appended at the end
//   base.JDT    text file: the texts of all messages, each appended at the end
//   base.JDX    index file: one 8-byte record per message number
//   base.JLR    last-read file: 16-byte records, one per user, in no order
// (names are matched without regard to letter case; new files are created
// in lower case: area.jhr, area.jdt, area.jdx, area.jlr)
//
// JamHeaderInfo (offset 0 of the header file, 1024 bytes):
//   off width field
//     0   4   signature       "JAM" and a NUL; not checked when opening, but
//                             nothing is written into an area without it
//     4   4   dateCreated     timestamp of the creation
//     8   4   modCounter      +1 for every saved and every deleted message
//    12   4   activeMsgs      +1 per saved, -1 per deleted message
//    16   4   passwordCrc     0xFFFFFFFF at creation; not used
//    20   4   baseMsgNum      number of the message of index record 0
//    24 1000  reserved        zero at creation, kept as found
//
// Message header: a fixed part of 76 bytes, then subfieldLength bytes of
// subfields:
//   off width field
//     0   4   signature       "JAM" and a NUL; a header without it is not
//                             sound (jam_soundness.h)
//     4   2   revision        1
//     6   2   reservedWord    0
//     8   4   subfieldLength  bytes of subfields after the fixed part
//    12   4   timesRead       0 when written
//    16   4   msgIdCrc        JamNameCrc of the MSGID; 0xFFFFFFFF: none
//    20   4   replyCrc        JamNameCrc of the REPLY; 0xFFFFFFFF: none
//    24   4   replyTo         number of the message this one answers
//    28   4   firstReply      number of the first answer
//    32   4   nextReply       number of the next answer to the same message
//    36   4   dateWritten     timestamp
//    40   4   dateReceived    0 when written
//    44   4   dateProcessed   timestamp of the save
//    48   4   messageNumber   baseMsgNum + the index record's number
//    52   4   attributes      kAttr* bits
//    56   4   attributes2     0 when written
//    60   4   textOffset      byte offset of the text in the text file
//    64   4   textLength      bytes of text
//    68   4   passwordCrc     0xFFFFFFFF when written
//    72   2   cost
//    74   2   reservedTail    0 when written
//
// Subfield (8 bytes + data; text without length byte or NUL):
//     0   2   identifier      kSub* below
//     2   2   highIdentifier  0 when written; ignored when reading
//     4   4   dataLength
//     8   ..  data
//
// Index record (8 bytes); record i holds message baseMsgNum + i:
//     0   4   recipientCrc    JamNameCrc of the recipient; 0xFFFFFFFF: deleted
//     4   4   headerOffset    of the header in the header file; negative: none
//
// Last-read record (16 bytes):
//     0   4   userKey         written as the user number
//     4   4   userNumber      the key searched for
//     8   4   lastRead
//    12   4   highestRead     the value ReadLastRead returns
//
// Timestamps are seconds since 1 January 1970 00:00:00 of the local clock
// the dates come from (no time-zone conversion), read as unsigned dwords.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/dos_date_stamp.h"
#include "msgbase/header_helpers.h"
#include "msgbase/record_fields.h"

namespace tv::msgbase::jam {

// ---- Files ---------------------------------------------------------------

inline constexpr std::string_view kHeaderExtension = ".jhr";
inline constexpr std::string_view kTextExtension = ".jdt";
inline constexpr std::string_view kIndexExtension = ".jdx";
inline constexpr std::string_view kLastReadExtension = ".jlr";

inline constexpr std::size_t kHeaderInfoSize = 1024;
inline constexpr std::size_t kFixedHeaderSize = 76;
inline constexpr std::size_t kSubfieldHeadSize = 8;
inline constexpr std::size_t kIndexRecordSize = 8;
inline constexpr std::size_t kLastReadRecordSize = 16;

// The subfields of one header that this system writes; also the bytes of
// subfields read together with the fixed part of a header.
inline constexpr std::size_t kSubfieldArea = 4000;
// Reading keeps at most this much of one subfield's data: the most any
// reader takes of one (a control line). Longer data is cut there, and the
// subfields after it are read all the same.
inline constexpr std::size_t kSubfieldDataKept = 240;
// Subfields kept of one header; the walk goes on over the others, so that
// they are judged, without keeping them.
inline constexpr std::size_t kSubfieldsKept = 1000;
// Subfields that start this far into a header's subfields or farther are
// not read, so that a damaged subfield length costs a bounded walk.
inline constexpr std::uint64_t kSubfieldWalkLimit = 64 * 1024;

inline constexpr std::array<std::uint8_t, 4> kSignature = {'J', 'A', 'M', 0};
inline constexpr std::uint16_t kRevision = 1;
inline constexpr std::uint32_t kNoCrc = 0xFFFFFFFF;

// ---- JamHeaderInfo -------------------------------------------------------

namespace info_offset {
inline constexpr std::size_t kSignature = 0;
inline constexpr std::size_t kDateCreated = 4;
inline constexpr std::size_t kModCounter = 8;
inline constexpr std::size_t kActiveMsgs = 12;
inline constexpr std::size_t kPasswordCrc = 16;
inline constexpr std::size_t kBaseMsgNum = 20;
inline constexpr std::size_t kReserved = 24;
}  // namespace info_offset

inline constexpr std::size_t kInfoReservedSize = kHeaderInfoSize - info_offset::kReserved;

struct JamHeaderInfo {
  std::array<std::uint8_t, 4> signature{};
  std::uint32_t dateCreated = 0;
  std::uint32_t modCounter = 0;
  std::uint32_t activeMsgs = 0;
  std::uint32_t passwordCrc = 0;
  std::uint32_t baseMsgNum = 0;
  std::array<std::uint8_t, kInfoReservedSize> reserved{};

  friend bool operator==(const JamHeaderInfo&, const JamHeaderInfo&) = default;
};

// The header info of a new area created at `created`.
JamHeaderInfo NewHeaderInfo(std::uint32_t created);

// ---- Message header --------------------------------------------------------

namespace header_offset {
inline constexpr std::size_t kSignature = 0;
inline constexpr std::size_t kRevision = 4;
inline constexpr std::size_t kReservedWord = 6;
inline constexpr std::size_t kSubfieldLength = 8;
inline constexpr std::size_t kTimesRead = 12;
inline constexpr std::size_t kMsgIdCrc = 16;
inline constexpr std::size_t kReplyCrc = 20;
inline constexpr std::size_t kReplyTo = 24;
inline constexpr std::size_t kFirstReply = 28;
inline constexpr std::size_t kNextReply = 32;
inline constexpr std::size_t kDateWritten = 36;
inline constexpr std::size_t kDateReceived = 40;
inline constexpr std::size_t kDateProcessed = 44;
inline constexpr std::size_t kMessageNumber = 48;
inline constexpr std::size_t kAttributes = 52;
inline constexpr std::size_t kAttributes2 = 56;
inline constexpr std::size_t kTextOffset = 60;
inline constexpr std::size_t kTextLength = 64;
inline constexpr std::size_t kPasswordCrc = 68;
inline constexpr std::size_t kCost = 72;
inline constexpr std::size_t kReservedTail = 74;
}  // namespace header_offset

// Attribute bits.
inline constexpr std::uint32_t kAttrLocal = 0x00000001;
inline constexpr std::uint32_t kAttrPrivate = 0x00000004;
inline constexpr std::uint32_t kAttrReceived = 0x00000008;
inline constexpr std::uint32_t kAttrSent = 0x00000010;
inline constexpr std::uint32_t kAttrKillSent = 0x00000020;
inline constexpr std::uint32_t kAttrCrash = 0x00000100;
inline constexpr std::uint32_t kAttrFileRequest = 0x00001000;
inline constexpr std::uint32_t kAttrFileAttach = 0x00002000;
inline constexpr std::uint32_t kAttrReceiptRequest = 0x00010000;
inline constexpr std::uint32_t kAttrAuditRequest = 0x00020000;
inline constexpr std::uint32_t kAttrTypeLocal = 0x00800000;  // written to a local area
inline constexpr std::uint32_t kAttrTypeEcho = 0x01000000;   // written to an echo area
inline constexpr std::uint32_t kAttrTypeNet = 0x02000000;    // written to a net area
inline constexpr std::uint32_t kAttrDeleted = 0x80000000;

// The fixed part of a message header.
struct JamMessageHeader {
  std::array<std::uint8_t, 4> signature{};
  std::uint16_t revision = 0;
  std::uint16_t reservedWord = 0;
  std::uint32_t subfieldLength = 0;
  std::uint32_t timesRead = 0;
  std::uint32_t msgIdCrc = 0;
  std::uint32_t replyCrc = 0;
  std::uint32_t replyTo = 0;
  std::uint32_t firstReply = 0;
  std::uint32_t nextReply = 0;
  std::uint32_t dateWritten = 0;
  std::uint32_t dateReceived = 0;
  std::uint32_t dateProcessed = 0;
  std::uint32_t messageNumber = 0;
  std::uint32_t attributes = 0;
  std::uint32_t attributes2 = 0;
  std::uint32_t textOffset = 0;
  std::uint32_t textLength = 0;
  std::uint32_t passwordCrc = 0;
  std::uint16_t cost = 0;
  std::uint16_t reservedTail = 0;

  friend bool operator==(const JamMessageHeader&, const JamMessageHeader&) = default;
};

// ---- Subfields -------------------------------------------------------------

namespace subfield_offset {
inline constexpr std::size_t kIdentifier = 0;
inline constexpr std::size_t kHighIdentifier = 2;
inline constexpr std::size_t kDataLength = 4;
inline constexpr std::size_t kData = 8;
}  // namespace subfield_offset

inline constexpr std::uint16_t kSubOrigAddress = 0;
inline constexpr std::uint16_t kSubDestAddress = 1;
inline constexpr std::uint16_t kSubSender = 2;
inline constexpr std::uint16_t kSubRecipient = 3;
inline constexpr std::uint16_t kSubMsgId = 4;
inline constexpr std::uint16_t kSubReply = 5;
inline constexpr std::uint16_t kSubSubject = 6;
inline constexpr std::uint16_t kSubPid = 7;
inline constexpr std::uint16_t kSubTrace = 8;
inline constexpr std::uint16_t kSubAttachedFile = 9;
inline constexpr std::uint16_t kSubRequestedFile = 11;
inline constexpr std::uint16_t kSubControlLine = 2000;
inline constexpr std::uint16_t kSubSeenBy = 2001;
inline constexpr std::uint16_t kSubPath = 2002;
inline constexpr std::uint16_t kSubFlags = 2003;

struct JamSubfield {
  std::uint16_t identifier = 0;
  std::uint16_t highIdentifier = 0;
  std::uint32_t dataLength = 0;  // as stored
  std::string data;              // the bytes of the data inside the area read

  friend bool operator==(const JamSubfield&, const JamSubfield&) = default;
};

// ---- Index and last-read records ---------------------------------------------

namespace index_offset {
inline constexpr std::size_t kRecipientCrc = 0;
inline constexpr std::size_t kHeaderOffset = 4;
}  // namespace index_offset

struct JamIndexRecord {
  std::uint32_t recipientCrc = kNoCrc;
  std::uint32_t headerOffset = 0xFFFFFFFF;

  // A message lives here: a header offset that is not negative and a
  // recipient checksum that is not the deletion mark.
  bool IsLive() const { return static_cast<std::int32_t>(headerOffset) >= 0 && recipientCrc != kNoCrc; }
  friend bool operator==(const JamIndexRecord&, const JamIndexRecord&) = default;
};

namespace lastread_offset {
inline constexpr std::size_t kUserKey = 0;
inline constexpr std::size_t kUserNumber = 4;
inline constexpr std::size_t kLastRead = 8;
inline constexpr std::size_t kHighestRead = 12;
}  // namespace lastread_offset

struct JamLastReadRecord {
  std::uint32_t userKey = 0;
  std::uint32_t userNumber = 0;
  std::uint32_t lastRead = 0;
  std::uint32_t highestRead = 0;

  friend bool operator==(const JamLastReadRecord&, const JamLastReadRecord&) = default;
};

// ---- Field-by-field transfer -------------------------------------------------

using HeaderInfoImage = std::array<std::uint8_t, kHeaderInfoSize>;
using FixedHeaderImage = std::array<std::uint8_t, kFixedHeaderSize>;
using IndexImage = std::array<std::uint8_t, kIndexRecordSize>;
using LastReadImage = std::array<std::uint8_t, kLastReadRecordSize>;

JamHeaderInfo DecodeHeaderInfo(std::span<const std::uint8_t, kHeaderInfoSize> bytes);
HeaderInfoImage EncodeHeaderInfo(const JamHeaderInfo& info);

JamMessageHeader DecodeHeader(std::span<const std::uint8_t, kFixedHeaderSize> bytes);
FixedHeaderImage EncodeHeader(const JamMessageHeader& header);

JamIndexRecord DecodeIndexRecord(std::span<const std::uint8_t, kIndexRecordSize> bytes);
IndexImage EncodeIndexRecord(const JamIndexRecord& record);

JamLastReadRecord DecodeLastRead(std::span<const std::uint8_t, kLastReadRecordSize> bytes);
LastReadImage EncodeLastRead(const JamLastReadRecord& record);

// The bytes of a subfield area, served in pieces: Bytes(position, count)
// gives up to `count` bytes from `position` of the area, fewer where the
// source (a file, a buffer) ends. A span stays valid until the next call.
class SubfieldSource {
 public:
  virtual ~SubfieldSource() = default;
  virtual std::span<const std::uint8_t> Bytes(std::uint64_t position, std::size_t count) = 0;
};

struct SubfieldWalk {
  std::vector<JamSubfield> kept;          // in their order, each data cut to kSubfieldDataKept
  std::optional<std::uint64_t> overrun;  // where the first subfield whose data runs past the area starts
};

// The subfields of an area of `length` bytes (a header's subfield length),
// walked by their data lengths from position 0. A subfield is taken when
// its whole 8-byte head lies inside the area and the source and it starts
// before kSubfieldWalkLimit; its data is cut at the end of the area and at
// kSubfieldDataKept. The walk ends at the end of the area or of the source;
// a tail shorter than a head is padding.
SubfieldWalk WalkSubfields(SubfieldSource& source, std::uint64_t length);
// The walk over bytes in memory, the area being all of them.
std::vector<JamSubfield> DecodeSubfields(std::span<const std::uint8_t> area);
// Appends one subfield (high identifier 0) to `bytes`.
void AppendSubfield(std::vector<std::uint8_t>& bytes, std::uint16_t identifier, std::string_view data);

// ---- Checksums and timestamps ------------------------------------------------

// CRC-32 (reflected 0xEDB88320) of the text with A..Z lower-cased, starting
// at 0xFFFFFFFF, without the final inversion; 0xFFFFFFFF for an empty text.
std::uint32_t JamNameCrc(std::string_view text);

// Seconds since 1 January 1970 of a calendar date and time (Julian day
// numbers of the Gregorian calendar), kept to 32 bits.
std::uint32_t TimestampOf(const DateTimeParts& parts);
// The calendar date and time of a timestamp.
DateTimeParts PartsOfTimestamp(std::uint32_t timestamp);
// The timestamp of a DOS packed date-time.
std::uint32_t TimestampOfStamp(std::uint32_t dosStamp);

}  // namespace tv::msgbase::jam
