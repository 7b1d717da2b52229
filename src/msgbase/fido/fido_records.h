// Fido stored-message areas: one directory, one file per message.
//
// Files of an area directory:
//   <number>.MSG   one message; the number in decimal without leading zeros
//                  (names are matched without regard to letter case; this
//                  system creates them in lower case: 2.msg)
//   LastRead       16-bit little-endian words; word k is the last-read message
//                  number of user record k
//   <unique name>  the temporary file of a message being written: eight
//                  hexadecimal digits, no extension; a save renames it to
//                  <number>.msg once every byte of it is on disk
//
// A file belongs to the area when it matches "*.MSG" and the part of its name
// before the first "." reads as a signed 32-bit number: leading blanks, an
// optional sign and decimal digits, or "$" and hexadecimal digits.
//
// Message file (FTS-0001 stored message), all words 16-bit little-endian:
//
//   Offset Width Field         Content
//   0      36    fromUserName  sender, at most 35 characters and a NUL
//   36     36    toUserName    recipient, at most 35 characters and a NUL
//   72     72    subject       subject, at most 71 characters and a NUL
//                              (each read to its first NUL or its limit:
//                              a field without NUL is read, not refused)
//   144    20    dateTime      date-time text (forms below)
//   164    2     timesRead     never read or written
//   166    2     destNode
//   168    2     origNode
//   170    2     cost
//   172    2     origNet
//   174    2     destNet
//   176    4     dateWritten   DOS time word, then DOS date word (written only)
//   180    4     dateArrived   the clock at saving, same layout (written only)
//   184    2     replyTo       low 16 bits of the number
//   186    2     attribute     bits below
//   188    2     nextReply     low 16 bits of the number
//   190    ...   text          CR ends a line; LF and 0x8D are skipped; the
//                              text ends at the first NUL (written after the
//                              last text byte) or at the end of the file
//
// Zones and points live in control lines of the text (byte 01 hex, keyword),
// on any line of it; a line without the 01 hex byte is text, whatever it
// begins with:
//   INTL <dest zone:net/node> <orig zone:net/node>
//   TOPT <destination point>
//   FMPT <origin point>
//
// The dateTime text as written, 20 bytes: "DD Mon YY  HH:MM:SS" and a NUL
// (seconds always "00"). Read forms, by 1-based positions of the text padded
// with blanks to 20 characters:
//   "DD Mon YY  HH:MM:SS"   position 3 and 11 blank
//   "DD Mon YY HH:MM"       position 3 blank
//   "Www DD Mon YY HH:MM"   position 4 blank (the day may begin with a blank)
//   "DD-MM-YYYY HH:MM"      position 3 "-"
#pragma once
#include <cstdint>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tv::msgbase::fido {

inline constexpr std::int32_t kHeaderSize = 190;
inline constexpr std::int32_t kTextStart = kHeaderSize;

inline constexpr std::int32_t kFromUserName = 0;
inline constexpr std::int32_t kToUserName = 36;
inline constexpr std::int32_t kSubject = 72;
inline constexpr std::int32_t kDateTime = 144;
inline constexpr std::int32_t kTimesRead = 164;
inline constexpr std::int32_t kDestNode = 166;
inline constexpr std::int32_t kOrigNode = 168;
inline constexpr std::int32_t kCost = 170;
inline constexpr std::int32_t kOrigNet = 172;
inline constexpr std::int32_t kDestNet = 174;
inline constexpr std::int32_t kDateWritten = 176;
inline constexpr std::int32_t kDateArrived = 180;
inline constexpr std::int32_t kReplyTo = 184;
inline constexpr std::int32_t kAttribute = 186;
inline constexpr std::int32_t kNextReply = 188;

inline constexpr std::size_t kNameChars = 35;     // fromUserName, toUserName
inline constexpr std::size_t kSubjectChars = 71;
inline constexpr std::size_t kDateTimeChars = 20;
inline constexpr std::int32_t kDateTimeTime = 155;  // "HH:MM:SS" of the written form

// The text fields of the header. Each is written with a NUL; one that fills
// its bytes without a NUL (as some programs write a full-length name or
// subject) is read to its limit all the same.
struct HeaderTextField {
  std::int32_t offset;
  std::int32_t width;      // the NUL included
  std::size_t readChars;   // the most that is read of it
  std::string_view name;
};
inline constexpr std::array<HeaderTextField, 4> kHeaderTextFields = {{
    {kFromUserName, 36, kNameChars, "sender"},
    {kToUserName, 36, kNameChars, "recipient"},
    {kSubject, 72, kSubjectChars, "subject"},
    {kDateTime, 20, kDateTimeChars, "date-time"},
}};

// Attribute bits of the word at offset 186.
inline constexpr std::uint16_t kAttrPrivate = 0x0001;
inline constexpr std::uint16_t kAttrCrash = 0x0002;
inline constexpr std::uint16_t kAttrReceived = 0x0004;
inline constexpr std::uint16_t kAttrSent = 0x0008;
inline constexpr std::uint16_t kAttrFileAttach = 0x0010;
inline constexpr std::uint16_t kAttrKillSent = 0x0080;
inline constexpr std::uint16_t kAttrLocal = 0x0100;
inline constexpr std::uint16_t kAttrFileRequest = 0x0800;
inline constexpr std::uint16_t kAttrReceiptRequest = 0x1000;
inline constexpr std::uint16_t kAttrIsReceipt = 0x2000;
inline constexpr std::uint16_t kAttrAuditRequest = 0x4000;


inline constexpr std::string_view kMsgPattern = "*.MSG";
inline constexpr std::string_view kMsgExtension = ".MSG";   // existence tests and erasing
inline constexpr std::string_view kNewMsgExtension = ".Msg";  // a message this system writes
inline constexpr std::string_view kLastReadName = "LastRead";

// What a header whose dateTime is not a date reports.
inline constexpr std::string_view kUnreadableDate = "09-06-89";
inline constexpr std::string_view kUnreadableTime = "19:76";

inline constexpr std::size_t kTempNameChars = 8;

// The header text fields that hold no NUL within their width.
std::vector<HeaderTextField> UnterminatedFields(std::span<const std::uint8_t, kHeaderSize> header);

// Whether a directory entry's name has the form of a temporary file.
bool IsTemporaryName(std::string_view fileName);

// A signed 32-bit number as the names and control lines write it: leading
// blanks, an optional sign and decimal digits, or "$" and hexadecimal digits;
// nothing when the text is anything else.
std::optional<std::int32_t> ReadSignedNumber(std::string_view text);

// The message number of a directory entry's name, or nothing when the part
// before the first "." is not a number.
std::optional<std::int32_t> MessageNumberOfName(std::string_view fileName);

// Reads the dateTime text (as stored, up to 20 characters) into "MM-DD-YY"
// and "HH:MM"; false when it is in none of the four forms.
bool ReadDateTimeText(std::string_view stored, std::string& dateText, std::string& timeText);

// Whether the stored dateTime reads as a real date and time: one of the four
// forms, month 1-12, day 1-31, hour 0-23, minute 0-59.
bool IsDateTimeSound(std::string_view stored);

// The first 11 bytes of the written dateTime ("DD Mon YY  ") from "MM-DD-YY".
std::string DateTimeDatePart(std::string_view dateText);
// The time part from "HH:MM": the text, ":00", cut to 8 characters.
std::string DateTimeTimePart(std::string_view timeText);

}  // namespace tv::msgbase::fido
