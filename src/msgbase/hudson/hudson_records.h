// The Hudson message base: one set of files in one directory holding the
// messages of boards 1 to 200. Other programs of the board share these files
// at the same time, so every layout, size and marker below is binding.
// All integers are little-endian and unsigned. Text fields are
// length-prefixed: one length byte, then the characters; the rest of the
// field is not significant (this code writes it as zeros).
//
//   File           Record  Content
//   MSGINFO.BBS     406    exactly one record: counters of the whole base
//   MSGHDR.BBS      187    one header per message, deleted ones included
//   MSGIDX.BBS        3    number and board of each header record
//   MSGTOIDX.BBS     36    addressee of each header record
//   MSGTXT.BBS      256    text blocks
//   LastRead.Bbs    400    one record per user: a last-read word per board
//   ECHOMAIL.BBS      2    header record indexes of echo mail to export
//   NETMAIL.BBS       2    header record indexes of net mail to export
//
// Record i of MSGHDR.BBS, MSGIDX.BBS and MSGTOIDX.BBS describe the same
// message: i is its header record index.
//
// MSGHDR.BBS record (187 bytes):
//   off width field
//     0   2   msgNumber     message number
//     2   2   repliesTo     message this one answers, 0 none
//     4   2   nextReply     next answer to this one, 0 none
//     6   2   readCount     not used here (0 in messages written here)
//     8   2   firstBlock    first MSGTXT.BBS record of the text (from 0)
//    10   2   blockCount    consecutive MSGTXT.BBS records of the text
//    12   2   destNet
//    14   2   destNode
//    16   2   origNet
//    18   2   origNode
//    20   1   destZone      low 8 bits
//    21   1   origZone      low 8 bits
//    22   2   cost
//    24   1   msgFlags      kMsg* bits
//    25   1   netFlags      kNet* bits
//    26   1   board         1 to 200
//    27   6   writeTime     length + "HH:MM"
//    33   9   writeDate     length + "MM-DD-YY"
//    42  36   toName        length + at most 35 characters
//    78  36   fromName      length + at most 35 characters
//   114  73   subject       length + at most 72 characters
//
// MSGIDX.BBS record (3 bytes): 0 number (2; 65535 marks a deleted message),
//   2 board (1).
// MSGTOIDX.BBS record (36 bytes): length + at most 35 characters: toName as
//   saved, "* Received *" or "* Deleted *".
// MSGTXT.BBS record (256 bytes): 0 used (1; 0 to 255), 1 chars (255).
// MSGINFO.BBS record (406 bytes): 0 lowNumber, 2 highNumber, 4 messageTotal,
//   6 boardTotals (200 words; board b at 4 + 2 * b).
// LastRead.Bbs record u at 400 * u: 200 words, board b at 2 * (b - 1).
// ECHOMAIL.BBS / NETMAIL.BBS: a sequence of 16-bit header record indexes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "msgbase/record_fields.h"

namespace tv::msgbase::hudson {

// ---- Files ---------------------------------------------------------------

inline constexpr std::string_view kInfoFileName = "MSGINFO.BBS";
inline constexpr std::string_view kHeaderFileName = "MSGHDR.BBS";
inline constexpr std::string_view kIndexFileName = "MSGIDX.BBS";
inline constexpr std::string_view kToIndexFileName = "MSGTOIDX.BBS";
inline constexpr std::string_view kTextFileName = "MSGTXT.BBS";
inline constexpr std::string_view kLastReadFileName = "LastRead.Bbs";
inline constexpr std::string_view kEchoMailFileName = "ECHOMAIL.BBS";
inline constexpr std::string_view kNetMailFileName = "NETMAIL.BBS";

inline constexpr std::size_t kInfoSize = 406;
inline constexpr std::size_t kHeaderSize = 187;
inline constexpr std::size_t kIndexEntrySize = 3;
inline constexpr std::size_t kToEntrySize = 36;
inline constexpr std::size_t kTextBlockSize = 256;
inline constexpr std::size_t kLastReadSize = 400;
inline constexpr std::size_t kExportEntrySize = 2;

inline constexpr int kFirstBoard = 1;
inline constexpr int kLastBoard = 200;
inline constexpr int kBoardCount = 200;

// ---- MSGHDR.BBS ----------------------------------------------------------

namespace header_offset {
inline constexpr std::size_t kMsgNumber = 0;
inline constexpr std::size_t kRepliesTo = 2;
inline constexpr std::size_t kNextReply = 4;
inline constexpr std::size_t kReadCount = 6;
inline constexpr std::size_t kFirstBlock = 8;
inline constexpr std::size_t kBlockCount = 10;
inline constexpr std::size_t kDestNet = 12;
inline constexpr std::size_t kDestNode = 14;
inline constexpr std::size_t kOrigNet = 16;
inline constexpr std::size_t kOrigNode = 18;
inline constexpr std::size_t kDestZone = 20;
inline constexpr std::size_t kOrigZone = 21;
inline constexpr std::size_t kCost = 22;
inline constexpr std::size_t kMsgFlags = 24;
inline constexpr std::size_t kNetFlags = 25;
inline constexpr std::size_t kBoard = 26;
inline constexpr std::size_t kWriteTime = 27;
inline constexpr std::size_t kWriteDate = 33;
inline constexpr std::size_t kToName = 42;
inline constexpr std::size_t kFromName = 78;
inline constexpr std::size_t kSubject = 114;
}  // namespace header_offset

// Field widths of the length-prefixed texts, length byte included.
inline constexpr std::size_t kTimeField = 6;
inline constexpr std::size_t kDateField = 9;
inline constexpr std::size_t kNameField = 36;
inline constexpr std::size_t kSubjectField = 73;
inline constexpr std::size_t kMaxName = kNameField - 1;        // 35
inline constexpr std::size_t kMaxSubject = kSubjectField - 1;  // 72

// msgFlags bits.
inline constexpr std::uint8_t kMsgDeleted = 0x01;
inline constexpr std::uint8_t kMsgNetExport = 0x02;  // net mail waiting for export
inline constexpr std::uint8_t kMsgNetMail = 0x04;
inline constexpr std::uint8_t kMsgPrivate = 0x08;
inline constexpr std::uint8_t kMsgReceived = 0x10;
inline constexpr std::uint8_t kMsgEchoExport = 0x20;  // echo mail waiting for export
inline constexpr std::uint8_t kMsgLocal = 0x40;

// netFlags bits.
inline constexpr std::uint8_t kNetKillSent = 0x01;
inline constexpr std::uint8_t kNetSent = 0x02;
inline constexpr std::uint8_t kNetFileAttach = 0x04;
inline constexpr std::uint8_t kNetCrash = 0x08;
inline constexpr std::uint8_t kNetReceiptRequest = 0x10;
inline constexpr std::uint8_t kNetAuditRequest = 0x20;
inline constexpr std::uint8_t kNetIsReceipt = 0x40;
inline constexpr std::uint8_t kNetFileRequest = 0x80;

struct HudsonHeader {
  std::uint16_t msgNumber = 0;
  std::uint16_t repliesTo = 0;
  std::uint16_t nextReply = 0;
  std::uint16_t readCount = 0;
  std::uint16_t firstBlock = 0;
  std::uint16_t blockCount = 0;
  std::uint16_t destNet = 0;
  std::uint16_t destNode = 0;
  std::uint16_t origNet = 0;
  std::uint16_t origNode = 0;
  std::uint8_t destZone = 0;
  std::uint8_t origZone = 0;
  std::uint16_t cost = 0;
  std::uint8_t msgFlags = 0;
  std::uint8_t netFlags = 0;
  std::uint8_t board = 0;
  std::string writeTime;
  std::string writeDate;
  std::string toName;
  std::string fromName;
  std::string subject;
};

// ---- MSGIDX.BBS and MSGTOIDX.BBS -------------------------------------------

namespace index_offset {
inline constexpr std::size_t kNumber = 0;
inline constexpr std::size_t kBoard = 2;
}  // namespace index_offset

inline constexpr std::uint16_t kDeletedNumber = 0xFFFF;

struct HudsonIndexEntry {
  std::uint16_t number = 0;
  std::uint8_t board = 0;
};

// Addressee entries other than a name.
inline constexpr std::string_view kDeletedMark = "* Deleted *";
inline constexpr std::string_view kReceivedMark = "* Received *";
// The names and subject of a new header before they are set.
inline constexpr std::string_view kBlankMark = "* Blank *";

// ---- MSGTXT.BBS ----------------------------------------------------------

namespace text_offset {
inline constexpr std::size_t kUsed = 0;
inline constexpr std::size_t kChars = 1;
}  // namespace text_offset

inline constexpr std::size_t kBlockChars = kTextBlockSize - 1;  // 255
// Block numbers are 16-bit: a save refuses a text file longer than this.
inline constexpr std::uint32_t kMaxTextBlocks = 65280;

struct HudsonTextBlock {
  std::uint8_t used = 0;
  std::array<char, kBlockChars> chars{};
};

// ---- MSGINFO.BBS ---------------------------------------------------------

namespace info_offset {
inline constexpr std::size_t kLowNumber = 0;
inline constexpr std::size_t kHighNumber = 2;
inline constexpr std::size_t kMessageTotal = 4;
inline constexpr std::size_t kBoardTotals = 6;  // board b at 4 + 2 * b
}  // namespace info_offset

struct HudsonInfo {
  std::uint16_t lowNumber = 0;
  std::uint16_t highNumber = 0;
  std::uint16_t messageTotal = 0;
  std::array<std::uint16_t, kBoardCount> boardTotals{};  // [b - 1] for board b

  friend bool operator==(const HudsonInfo&, const HudsonInfo&) = default;
};

// The counters of a freshly created base.
HudsonInfo NewBaseInfo();

// ---- LastRead.Bbs --------------------------------------------------------

// Offset within a user's 400-byte record of the word for board b.
constexpr std::size_t LastReadWordOffset(int board) { return 2 * static_cast<std::size_t>(board - 1); }

// ---- Field-by-field transfer ---------------------------------------------

using HeaderImage = std::array<std::uint8_t, kHeaderSize>;
using IndexImage = std::array<std::uint8_t, kIndexEntrySize>;
using ToEntryImage = std::array<std::uint8_t, kToEntrySize>;
using TextBlockImage = std::array<std::uint8_t, kTextBlockSize>;
using InfoImage = std::array<std::uint8_t, kInfoSize>;

HudsonHeader DecodeHeader(std::span<const std::uint8_t, kHeaderSize> bytes);
HeaderImage EncodeHeader(const HudsonHeader& header);

HudsonIndexEntry DecodeIndexEntry(std::span<const std::uint8_t, kIndexEntrySize> bytes);
IndexImage EncodeIndexEntry(const HudsonIndexEntry& entry);

std::string DecodeToEntry(std::span<const std::uint8_t, kToEntrySize> bytes);
ToEntryImage EncodeToEntry(std::string_view name);

HudsonTextBlock DecodeTextBlock(std::span<const std::uint8_t, kTextBlockSize> bytes);
TextBlockImage EncodeTextBlock(const HudsonTextBlock& block);

HudsonInfo DecodeInfo(std::span<const std::uint8_t, kInfoSize> bytes);
InfoImage EncodeInfo(const HudsonInfo& info);

// Record i of a run of records read in one go; the run must hold it.
HudsonHeader DecodeHeaderAt(std::span<const std::uint8_t> records, std::size_t i);
HudsonIndexEntry DecodeIndexEntryAt(std::span<const std::uint8_t> records, std::size_t i);
std::string DecodeToEntryAt(std::span<const std::uint8_t> records, std::size_t i);
HudsonTextBlock DecodeTextBlockAt(std::span<const std::uint8_t> records, std::size_t i);

}  // namespace tv::msgbase::hudson
