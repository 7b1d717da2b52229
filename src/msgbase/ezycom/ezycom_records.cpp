/*
 * Converts between the byte images of the message base's records and the structs the rest of the
 * code works with, and builds the names of an area's directory and files. DecodeHeader and
 * EncodeHeader go through the same offset constants, so a field has to change in both together.
 * Nothing here does I/O or keeps state: callers read an image, decode it, test it with TextInside
 * or SameMessage, and write an image back themselves.
 */
#include "msgbase/ezycom/ezycom_records.h"

#include <algorithm>

#include "msgbase/header_helpers.h"

namespace tv::msgbase::ezycom {
namespace {

constexpr std::uint32_t kCrcStart = 0xFFFFFFFF;

NetAddress GetAddress(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return NetAddress{GetWord(bytes, offset), GetWord(bytes, offset + 2), GetWord(bytes, offset + 4),
                    GetWord(bytes, offset + 6)};
}

void PutAddress(std::span<std::uint8_t> bytes, std::size_t offset, const NetAddress& address) {
  PutWord(bytes, offset, address.zone);
  PutWord(bytes, offset + 2, address.net);
  PutWord(bytes, offset + 4, address.node);
  PutWord(bytes, offset + 6, address.point);
}

std::string AreaFileName(std::string_view prefix, int area) {
  const std::string digits = PadLeft(NumberText(area), '0', kAreaFileDigits);
  return std::string(prefix) + digits + std::string(kAreaFileExtension);
}

}  // namespace

// Areas count from 1, hence the shift before the division: areas 1 to kAreasPerDirectory share
// directory 1, and the next area starts directory 2.
std::string AreaDirectoryName(int area) {
  return std::string(kAreaDirPrefix) + NumberText((area - 1) / kAreasPerDirectory + 1);
}

std::string HeaderFileName(int area) { return AreaFileName(kHeaderPrefix, area); }
std::string TextFileName(int area) { return AreaFileName(kTextPrefix, area); }

EzycomMsgHeader DecodeHeader(std::span<const std::uint8_t, kHeaderSize> bytes) {
  namespace at = header_offset;
  EzycomMsgHeader h;
  h.replyTo = GetWord(bytes, at::kReplyTo);
  h.seeAlso = GetWord(bytes, at::kSeeAlso);
  // A stored value of 0x80000000 or more turns negative here; it is kept as it stands, and
  // TextInside rejects it.
  h.textOffset = static_cast<std::int32_t>(GetDword(bytes, at::kTextOffset));
  h.textLength = static_cast<std::int32_t>(GetDword(bytes, at::kTextLength));
  h.destAddr = GetAddress(bytes, at::kDestAddr);
  h.origAddr = GetAddress(bytes, at::kOrigAddr);
  h.cost = GetWord(bytes, at::kCost);
  h.msgAttr = bytes[at::kMsgAttr];
  h.netAttr = bytes[at::kNetAttr];
  h.reserved = bytes[at::kReserved];
  h.postDate = GetDword(bytes, at::kPostDate);
  h.recvDate = GetDword(bytes, at::kRecvDate);
  h.whoTo = GetLengthText(bytes, at::kWhoTo, kNameField);
  h.whoFrom = GetLengthText(bytes, at::kWhoFrom, kNameField);
  h.subject = GetLengthText(bytes, at::kSubject, kSubjectField);
  return h;
}

HeaderImage EncodeHeader(const EzycomMsgHeader& h) {
  namespace at = header_offset;
  // Starts zeroed, so a byte that no field below fills is written as 0 and not carried over from
  // the record on disk. MarkDeleted avoids this by changing one byte of the image it read.
  HeaderImage bytes{};
  PutWord(bytes, at::kReplyTo, h.replyTo);
  PutWord(bytes, at::kSeeAlso, h.seeAlso);
  PutDword(bytes, at::kTextOffset, static_cast<std::uint32_t>(h.textOffset));
  PutDword(bytes, at::kTextLength, static_cast<std::uint32_t>(h.textLength));
  PutAddress(bytes, at::kDestAddr, h.destAddr);
  PutAddress(bytes, at::kOrigAddr, h.origAddr);
  PutWord(bytes, at::kCost, h.cost);
  bytes[at::kMsgAttr] = h.msgAttr;
  bytes[at::kNetAttr] = h.netAttr;
  bytes[at::kReserved] = h.reserved;
  PutDword(bytes, at::kPostDate, h.postDate);
  PutDword(bytes, at::kRecvDate, h.recvDate);
  PutLengthText(bytes, at::kWhoTo, kNameField, h.whoTo);
  PutLengthText(bytes, at::kWhoFrom, kNameField, h.whoFrom);
  PutLengthText(bytes, at::kSubject, kSubjectField, h.subject);
  return bytes;
}

// The sum is taken in 64 bits: offset 2147483647 with length 1 gives 2147483648, which would
// overflow 32 bits. An empty text exactly at the end of the file counts as inside.
bool TextInside(const EzycomMsgHeader& header, std::int64_t textFileSize) {
  return header.textOffset >= 0 && header.textLength >= 0 &&
         std::int64_t{header.textOffset} + header.textLength <= textFileSize;
}

// Flags, cost, reply links, addresses and the received date are left out, so a record where only
// those changed still counts as the same message.
bool SameMessage(const EzycomMsgHeader& a, const EzycomMsgHeader& b) {
  return a.textOffset == b.textOffset && a.textLength == b.textLength && a.postDate == b.postDate &&
         a.whoTo == b.whoTo && a.whoFrom == b.whoFrom && a.subject == b.subject;
}

// Upper-casing makes the result independent of letter case. The CRC is returned without a final
// inversion, so an empty name gives 0xFFFFFFFF.
std::uint32_t NameCrc(std::string_view name) {
  std::uint32_t crc = kCrcStart;
  for (char c : UpperText(name)) crc = CrcUpdate(static_cast<std::uint8_t>(c), crc);
  return crc;
}

FastIndexImage EncodeFastIndexEntry(std::uint32_t nameCrc, std::uint16_t area, std::uint16_t number) {
  FastIndexImage bytes{};
  PutDword(bytes, fast_index_offset::kNameCrc, nameCrc);
  PutWord(bytes, fast_index_offset::kArea, area);
  PutWord(bytes, fast_index_offset::kNumber, number);
  return bytes;
}

}  // namespace tv::msgbase::ezycom
