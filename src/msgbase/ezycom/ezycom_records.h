// The Ezycom message base: a directory tree shared by numbered areas. Other
// programs of the board use these files at the same time, so every layout,
// size and name below is binding. All integers are little-endian; words are
// 16-bit unsigned, double words 32-bit signed. Text fields are
// length-prefixed: one length byte, then the characters; the rest of the
// field is not significant (this code writes it as zeros).
//
//   Path                                   Record  Content
//   <base>\AREA<g>\MsgH<nnn>.BBS             186   one header per message, deleted ones kept
//   <base>\AREA<g>\MsgT<nnn>.BBS               1   the texts of the area, one after another
//   <base>\MsgFast.Bbs                         8   name index: one entry per unreceived message saved
//   <base>\MsgExprt.Bbs                        1   export map: 1024 bytes, byte a - 1 for area a
//   <base>\MsgCount.Bbs                        2   count table: 1024 words, word a - 1 for area a
//   <lastCombDir>LastComb.Bbs                  -   combined last-read pointers, one record per user
//
// g = (area - 1) div 100 + 1 (areas 1-100 in AREA1, 101-200 in AREA2, ...);
// nnn = the area number with leading zeros to three digits, a longer number
// cut to its first three digits. Header record k (from 0) is message k + 1;
// the number of messages is the header file size div 186.
//
// Header record (186 bytes):
//   off width field
//     0   2   replyTo      number of the message this one replies to
//     2   2   seeAlso      number of the next reply
//     4   4   textOffset   byte offset of the text in the text file
//     8   4   textLength   text bytes at that offset
//    12   8   destAddr     zone, net, node, point (four words)
//    20   8   origAddr     zone, net, node, point
//    28   2   cost
//    30   1   msgAttr      kMsg* bits
//    31   1   netAttr      kNet* bits
//    32   1   (reserved)   kept as found; 0 in records written here
//    33   4   postDate     DOS packed time word, then DOS packed date word
//    37   4   recvDate     same layout; written equal to postDate
//    41  36   whoTo        length + at most 35 characters
//    77  36   whoFrom      length + at most 35 characters
//   113  73   subject      length + at most 72 characters
//
// Text: lines end with CR. A text written here ends with CR and one NUL, both
// counted in textLength. A reader stops at a NUL or at the text's length,
// however long the text is; a sound record's text lies inside the text file.
//
// MsgFast.Bbs entry (8 bytes): 0 CRC-32 of whoTo upper-cased (register
//   started at FFFFFFFF hex, not inverted at the end), 4 area (2),
//   6 message number (2, low 16 bits).
//
// LastComb.Bbs record of user u at u * lastCombUserSize: the areas in groups
//   of 16, each group one word not used here followed by the sixteen areas'
//   words; area a's word at ((a - 1) div 16 + 1 + (a - 1)) * 2. The word
//   holds the last-read message number + 1 (0 = no entry).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "msgbase/net_address.h"
#include "msgbase/record_fields.h"

namespace tv::msgbase::ezycom {

// ---- Files ---------------------------------------------------------------

inline constexpr std::string_view kAreaDirPrefix = "AREA";
inline constexpr std::string_view kHeaderPrefix = "MsgH";
inline constexpr std::string_view kTextPrefix = "MsgT";
inline constexpr std::string_view kAreaFileExtension = ".BBS";
inline constexpr std::string_view kFastIndexName = "MsgFast.Bbs";
inline constexpr std::string_view kFastIndexNewName = "Msgfast.Bbs";  // the name it is created under
inline constexpr std::string_view kExportMapName = "MsgExprt.Bbs";
inline constexpr std::string_view kCountTableName = "MsgCount.Bbs";
inline constexpr std::string_view kLastCombName = "LastComb.Bbs";

inline constexpr int kAreasPerDirectory = 100;
inline constexpr std::size_t kAreaNumberChars = 4;   // the area number's part of the designation
inline constexpr std::size_t kAreaFileDigits = 3;    // nnn of MsgH<nnn>.BBS
inline constexpr int kTableAreas = 1024;             // areas of the export map and count table

inline constexpr std::size_t kHeaderSize = 186;
inline constexpr std::size_t kFastIndexEntrySize = 8;
inline constexpr std::size_t kExportMapSize = kTableAreas;
inline constexpr std::size_t kCountEntrySize = 2;
inline constexpr std::size_t kCountTableSize = kTableAreas * kCountEntrySize;

// The area directory name ("AREA1" for areas 1-100, "AREA2" for 101-200).
std::string AreaDirectoryName(int area);
// "MsgH012.BBS" and "MsgT012.BBS" for area 12; area 1234 gives "MsgH123.BBS".
std::string HeaderFileName(int area);
std::string TextFileName(int area);

// ---- Header record -------------------------------------------------------

namespace header_offset {
inline constexpr std::size_t kReplyTo = 0;
inline constexpr std::size_t kSeeAlso = 2;
inline constexpr std::size_t kTextOffset = 4;
inline constexpr std::size_t kTextLength = 8;
inline constexpr std::size_t kDestAddr = 12;
inline constexpr std::size_t kOrigAddr = 20;
inline constexpr std::size_t kCost = 28;
inline constexpr std::size_t kMsgAttr = 30;
inline constexpr std::size_t kNetAttr = 31;
inline constexpr std::size_t kReserved = 32;
inline constexpr std::size_t kPostDate = 33;
inline constexpr std::size_t kRecvDate = 37;
inline constexpr std::size_t kWhoTo = 41;
inline constexpr std::size_t kWhoFrom = 77;
inline constexpr std::size_t kSubject = 113;
}  // namespace header_offset

// Field widths of the length-prefixed texts, length byte included.
inline constexpr std::size_t kNameField = 36;
inline constexpr std::size_t kSubjectField = 73;
inline constexpr std::size_t kMaxName = kNameField - 1;        // 35
inline constexpr std::size_t kMaxSubject = kSubjectField - 1;  // 72

// msgAttr bits (bits 2 and 7 are never tested or changed).
inline constexpr std::uint8_t kMsgDeleted = 0x01;
inline constexpr std::uint8_t kMsgNetExport = 0x02;  // net mail waiting for export
inline constexpr std::uint8_t kMsgPrivate = 0x08;
inline constexpr std::uint8_t kMsgReceived = 0x10;
inline constexpr std::uint8_t kMsgEchoExport = 0x20;  // echo mail waiting for export
inline constexpr std::uint8_t kMsgLocal = 0x40;

// netAttr bits (bit 6 is never tested or changed; there is no audit bit).
inline constexpr std::uint8_t kNetKillSent = 0x01;
inline constexpr std::uint8_t kNetSent = 0x02;
inline constexpr std::uint8_t kNetFileAttach = 0x04;
inline constexpr std::uint8_t kNetCrash = 0x08;
inline constexpr std::uint8_t kNetFileRequest = 0x10;
inline constexpr std::uint8_t kNetReceiptRequest = 0x20;
inline constexpr std::uint8_t kNetIsReceipt = 0x80;

struct EzycomMsgHeader {
  std::uint16_t replyTo = 0;
  std::uint16_t seeAlso = 0;
  std::int32_t textOffset = 0;
  std::int32_t textLength = 0;
  NetAddress destAddr;
  NetAddress origAddr;
  std::uint16_t cost = 0;
  std::uint8_t msgAttr = 0;
  std::uint8_t netAttr = 0;
  std::uint8_t reserved = 0;
  std::uint32_t postDate = 0;  // time word low, date word high
  std::uint32_t recvDate = 0;
  std::string whoTo;
  std::string whoFrom;
  std::string subject;
};

// ---- Text ----------------------------------------------------------------

inline constexpr std::size_t kTextBufferSize = 16001;  // bytes of one message written at most

// Whether the header's text range (offset and length) lies inside a text
// file of textFileSize bytes.
bool TextInside(const EzycomMsgHeader& header, std::int64_t textFileSize);

// Whether two headers describe the same message: the same text range,
// stamp and names (attributes may change while a message stays the same).
bool SameMessage(const EzycomMsgHeader& a, const EzycomMsgHeader& b);

// ---- LastComb.Bbs --------------------------------------------------------

inline constexpr int kLastCombGroup = 16;  // areas per group after the group's own word

// Offset within a user's record of area a's word (a >= 1).
constexpr std::uint32_t LastCombWordOffset(int area) {
  return static_cast<std::uint32_t>(((area - 1) / kLastCombGroup + 1 + (area - 1)) * 2);
}

// ---- Field-by-field transfer ---------------------------------------------

using HeaderImage = std::array<std::uint8_t, kHeaderSize>;
using FastIndexImage = std::array<std::uint8_t, kFastIndexEntrySize>;

EzycomMsgHeader DecodeHeader(std::span<const std::uint8_t, kHeaderSize> bytes);
HeaderImage EncodeHeader(const EzycomMsgHeader& header);

// The CRC-32 of a name as MsgFast.Bbs keeps it.
namespace fast_index_offset {
inline constexpr std::size_t kNameCrc = 0;
inline constexpr std::size_t kArea = 4;
inline constexpr std::size_t kNumber = 6;
}  // namespace fast_index_offset

std::uint32_t NameCrc(std::string_view name);
FastIndexImage EncodeFastIndexEntry(std::uint32_t nameCrc, std::uint16_t area, std::uint16_t number);

}  // namespace tv::msgbase::ezycom
