#include "msgbase/ezycom/ezycom_records.h"

#include <algorithm>

#include "msgbase/header_helpers.h"

namespace tv::msgbase::ezycom {
namespace {

constexpr std::uint32_t kCrcStart = 0xFFFFFFFF;
constexpr int kCenturyPivot = 79;  // two-digit years above it are 19YY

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

// Characters `from` and `from + 1` (1-based) of a text read as a number.
int TwoDigits(std::string_view text, std::size_t from) {
  return from <= text.size() ? NumberOf(text.substr(from - 1, 2)) : 0;
}

}  // namespace

std::string AreaDirectoryName(int area) {
  return std::string(kAreaDirPrefix) + NumberText((area - 1) / kAreasPerDirectory + 1);
}

std::string HeaderFileName(int area) { return AreaFileName(kHeaderPrefix, area); }
std::string TextFileName(int area) { return AreaFileName(kTextPrefix, area); }

std::uint16_t GetWord(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void PutWord(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t GetDouble(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(GetWord(bytes, offset)) |
         static_cast<std::uint32_t>(GetWord(bytes, offset + 2)) << 16;
}

void PutDouble(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  PutWord(bytes, offset, static_cast<std::uint16_t>(value & 0xFFFF));
  PutWord(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

std::string GetLengthText(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t fieldSize) {
  const std::size_t length = std::min<std::size_t>(bytes[offset], fieldSize - 1);
  const auto* first = reinterpret_cast<const char*>(bytes.data() + offset + 1);
  return std::string(first, length);
}

void PutLengthText(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t fieldSize, std::string_view text) {
  const std::size_t length = std::min(text.size(), fieldSize - 1);
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), fieldSize, std::uint8_t{0});
  bytes[offset] = static_cast<std::uint8_t>(length);
  for (std::size_t i = 0; i < length; ++i) bytes[offset + 1 + i] = static_cast<std::uint8_t>(text[i]);
}

EzycomMsgHeader DecodeHeader(std::span<const std::uint8_t, kHeaderSize> bytes) {
  namespace at = header_offset;
  EzycomMsgHeader h;
  h.replyTo = GetWord(bytes, at::kReplyTo);
  h.seeAlso = GetWord(bytes, at::kSeeAlso);
  h.textOffset = static_cast<std::int32_t>(GetDouble(bytes, at::kTextOffset));
  h.textLength = static_cast<std::int32_t>(GetDouble(bytes, at::kTextLength));
  h.destAddr = GetAddress(bytes, at::kDestAddr);
  h.origAddr = GetAddress(bytes, at::kOrigAddr);
  h.cost = GetWord(bytes, at::kCost);
  h.msgAttr = bytes[at::kMsgAttr];
  h.netAttr = bytes[at::kNetAttr];
  h.reserved = bytes[at::kReserved];
  h.postDate = GetDouble(bytes, at::kPostDate);
  h.recvDate = GetDouble(bytes, at::kRecvDate);
  h.whoTo = GetLengthText(bytes, at::kWhoTo, kNameField);
  h.whoFrom = GetLengthText(bytes, at::kWhoFrom, kNameField);
  h.subject = GetLengthText(bytes, at::kSubject, kSubjectField);
  return h;
}

HeaderImage EncodeHeader(const EzycomMsgHeader& h) {
  namespace at = header_offset;
  HeaderImage bytes{};
  PutWord(bytes, at::kReplyTo, h.replyTo);
  PutWord(bytes, at::kSeeAlso, h.seeAlso);
  PutDouble(bytes, at::kTextOffset, static_cast<std::uint32_t>(h.textOffset));
  PutDouble(bytes, at::kTextLength, static_cast<std::uint32_t>(h.textLength));
  PutAddress(bytes, at::kDestAddr, h.destAddr);
  PutAddress(bytes, at::kOrigAddr, h.origAddr);
  PutWord(bytes, at::kCost, h.cost);
  bytes[at::kMsgAttr] = h.msgAttr;
  bytes[at::kNetAttr] = h.netAttr;
  bytes[at::kReserved] = h.reserved;
  PutDouble(bytes, at::kPostDate, h.postDate);
  PutDouble(bytes, at::kRecvDate, h.recvDate);
  PutLengthText(bytes, at::kWhoTo, kNameField, h.whoTo);
  PutLengthText(bytes, at::kWhoFrom, kNameField, h.whoFrom);
  PutLengthText(bytes, at::kSubject, kSubjectField, h.subject);
  return bytes;
}

std::uint32_t NameCrc(std::string_view name) {
  std::uint32_t crc = kCrcStart;
  for (char c : UpperText(name)) crc = CrcUpdate(static_cast<std::uint8_t>(c), crc);
  return crc;
}

FastIndexImage EncodeFastIndexEntry(std::uint32_t nameCrc, std::uint16_t area, std::uint16_t number) {
  FastIndexImage bytes{};
  PutDouble(bytes, fast_index_offset::kNameCrc, nameCrc);
  PutWord(bytes, fast_index_offset::kArea, area);
  PutWord(bytes, fast_index_offset::kNumber, number);
  return bytes;
}

std::uint32_t PackedPostDate(std::string_view dateText, std::string_view timeText) {
  const int yy = TwoDigits(dateText, 7);
  const int year = yy > kCenturyPivot ? 1900 + yy : 2000 + yy;
  const int month = TwoDigits(dateText, 1);
  const int day = TwoDigits(dateText, 4);
  const int hour = TwoDigits(timeText, 1);
  const int minute = TwoDigits(timeText, 4);
  const auto date = static_cast<std::uint16_t>(((year - 1980) & 0x7F) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
  const auto time = static_cast<std::uint16_t>((hour & 0x1F) << 11 | (minute & 0x3F) << 5);
  return static_cast<std::uint32_t>(date) << 16 | time;
}

}  // namespace tv::msgbase::ezycom
