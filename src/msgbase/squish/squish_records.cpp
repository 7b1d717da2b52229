#include "msgbase/squish/squish_records.h"

#include <algorithm>

namespace tv::msgbase::squish {
namespace {

// Four consecutive words in the order zone, net, node, point: the origin at 148 is read from 148,
// 150, 152 and 154, and the destination follows at 156.
void GetAddress(std::span<const std::uint8_t> bytes, std::size_t offset, NetAddress& address) {
  address.zone = GetWord(bytes, offset);
  address.net = GetWord(bytes, offset + 2);
  address.node = GetWord(bytes, offset + 4);
  address.point = GetWord(bytes, offset + 6);
}

// Must keep the same word order as GetAddress, or an address changes when a header is read and
// written back.
void PutAddress(std::span<std::uint8_t> bytes, std::size_t offset, const NetAddress& address) {
  PutWord(bytes, offset, address.zone);
  PutWord(bytes, offset + 2, address.net);
  PutWord(bytes, offset + 4, address.node);
  PutWord(bytes, offset + 6, address.point);
}

// The width comes from the array type of the field, so resizing a struct member also changes how
// many bytes are taken. The offset is not checked: offset + N must lie within the span.
template <std::size_t N>
void GetBytes(std::span<const std::uint8_t> bytes, std::size_t offset, std::array<std::uint8_t, N>& field) {
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), N, field.begin());
}

// Writes the whole field, including whatever stands after the NUL, so a text that was only decoded
// goes back byte for byte.
template <std::size_t N>
void PutBytes(std::span<std::uint8_t> bytes, std::size_t offset, const std::array<std::uint8_t, N>& field) {
  std::copy(field.begin(), field.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

// Created on the first call and handed out by reference, so a change made through it is seen by
// every later reader in the process.
SizeSettings& Settings() {
  static SizeSettings settings;
  return settings;
}

// ---- Base header ---------------------------------------------------------

namespace at = base_offset;

// Returns the stored word as it is. A 0 is not replaced by the current setting here; that is left
// to the caller, and the same holds for FrameHeaderSize.
std::uint16_t SquishBaseHeader::HeaderLength() const { return GetWord(image, at::kHeaderLength); }
// The cast keeps the bits, so a damaged count of 0xFFFFFFFF arrives as -1. Callers must expect
// negative values from the signed getters.
std::int32_t SquishBaseHeader::MessageCount() const {
  return static_cast<std::int32_t>(GetDword(image, at::kMessageCount));
}
std::int32_t SquishBaseHeader::HighestPosition() const {
  return static_cast<std::int32_t>(GetDword(image, at::kHighestPosition));
}
std::int32_t SquishBaseHeader::ProtectedCount() const {
  return static_cast<std::int32_t>(GetDword(image, at::kProtectedCount));
}
std::int32_t SquishBaseHeader::HighWaterMark() const {
  return static_cast<std::int32_t>(GetDword(image, at::kHighWaterMark));
}
std::int32_t SquishBaseHeader::NextUniqueId() const {
  return static_cast<std::int32_t>(GetDword(image, at::kNextUniqueId));
}
std::uint32_t SquishBaseHeader::FirstFrame() const { return GetDword(image, at::kFirstFrame); }
std::uint32_t SquishBaseHeader::LastFrame() const { return GetDword(image, at::kLastFrame); }
std::uint32_t SquishBaseHeader::FirstFreeFrame() const { return GetDword(image, at::kFirstFreeFrame); }
std::uint32_t SquishBaseHeader::LastFreeFrame() const { return GetDword(image, at::kLastFreeFrame); }
std::uint32_t SquishBaseHeader::EndOfData() const { return GetDword(image, at::kEndOfData); }
std::int32_t SquishBaseHeader::MaxMessages() const {
  return static_cast<std::int32_t>(GetDword(image, at::kMaxMessages));
}
std::uint16_t SquishBaseHeader::DaysToKeep() const { return GetWord(image, at::kDaysToKeep); }
std::uint16_t SquishBaseHeader::FrameHeaderSize() const { return GetWord(image, at::kFrameHeaderSize); }

void SquishBaseHeader::SetHeaderLength(std::uint16_t value) { PutWord(image, at::kHeaderLength, value); }
void SquishBaseHeader::SetMessageCount(std::int32_t value) {
  PutDword(image, at::kMessageCount, static_cast<std::uint32_t>(value));
}
// Changes this field alone. Whoever changes the message count has to call both setters to keep the
// two equal.
void SquishBaseHeader::SetHighestPosition(std::int32_t value) {
  PutDword(image, at::kHighestPosition, static_cast<std::uint32_t>(value));
}
void SquishBaseHeader::SetNextUniqueId(std::int32_t value) {
  PutDword(image, at::kNextUniqueId, static_cast<std::uint32_t>(value));
}
void SquishBaseHeader::SetBasePath(std::string_view path) {
  // Clearing the whole field first removes the tail of a longer earlier path.
  std::fill_n(image.begin() + at::kBasePath, kBasePathField, std::uint8_t{0});
  // A path of 90 characters is cut to 77, which leaves the last 3 of the 80 bytes zero. The text
  // therefore stays terminated and never reaches firstFrame at offset 104.
  const std::size_t length = std::min(path.size(), kMaxStoredBasePath);
  std::copy_n(path.begin(), length, image.begin() + at::kBasePath);
}
void SquishBaseHeader::SetFirstFrame(std::uint32_t value) { PutDword(image, at::kFirstFrame, value); }
void SquishBaseHeader::SetLastFrame(std::uint32_t value) { PutDword(image, at::kLastFrame, value); }
void SquishBaseHeader::SetFirstFreeFrame(std::uint32_t value) { PutDword(image, at::kFirstFreeFrame, value); }
void SquishBaseHeader::SetLastFreeFrame(std::uint32_t value) { PutDword(image, at::kLastFreeFrame, value); }
void SquishBaseHeader::SetEndOfData(std::uint32_t value) { PutDword(image, at::kEndOfData, value); }
void SquishBaseHeader::SetMaxMessages(std::int32_t value) {
  PutDword(image, at::kMaxMessages, static_cast<std::uint32_t>(value));
}
void SquishBaseHeader::SetDaysToKeep(std::uint16_t value) { PutWord(image, at::kDaysToKeep, value); }
void SquishBaseHeader::SetFrameHeaderSize(std::uint16_t value) { PutWord(image, at::kFrameHeaderSize, value); }

// ---- Frame header --------------------------------------------------------

SquishFrameHeader DecodeFrameHeader(std::span<const std::uint8_t, kFrameHeaderSize> bytes) {
  namespace f = frame_offset;
  // The signature and the lengths are copied unchecked; a decoded frame is not yet a sound one.
  SquishFrameHeader frame;
  frame.signature = GetDword(bytes, f::kSignature);
  frame.nextFrame = GetDword(bytes, f::kNextFrame);
  frame.previousFrame = GetDword(bytes, f::kPreviousFrame);
  frame.frameLength = GetDword(bytes, f::kFrameLength);
  frame.messageLength = GetDword(bytes, f::kMessageLength);
  frame.controlLength = GetDword(bytes, f::kControlLength);
  frame.frameType = GetWord(bytes, f::kFrameType);
  frame.reserved = GetWord(bytes, f::kReserved);
  return frame;
}

FrameHeaderImage EncodeFrameHeader(const SquishFrameHeader& frame) {
  namespace f = frame_offset;
  // The fields below fill all 28 bytes, six dwords and two words, so no byte depends on the zero
  // fill.
  FrameHeaderImage bytes{};
  PutDword(bytes, f::kSignature, frame.signature);
  PutDword(bytes, f::kNextFrame, frame.nextFrame);
  PutDword(bytes, f::kPreviousFrame, frame.previousFrame);
  PutDword(bytes, f::kFrameLength, frame.frameLength);
  PutDword(bytes, f::kMessageLength, frame.messageLength);
  PutDword(bytes, f::kControlLength, frame.controlLength);
  PutWord(bytes, f::kFrameType, frame.frameType);
  PutWord(bytes, f::kReserved, frame.reserved);
  return bytes;
}

// ---- Message header ------------------------------------------------------

SquishMessageHeader DecodeMessageHeader(std::span<const std::uint8_t, kMessageHeaderSize> bytes) {
  namespace m = message_offset;
  // Fields are moved one by one because the stored layout is packed: replyTo lies at 174, which is
  // not a multiple of four, so a struct copied whole would not match it.
  SquishMessageHeader header;
  header.attributes = GetDword(bytes, m::kAttributes);
  GetBytes(bytes, m::kSender, header.sender);
  GetBytes(bytes, m::kRecipient, header.recipient);
  GetBytes(bytes, m::kSubject, header.subject);
  GetAddress(bytes, m::kOrigin, header.origin);
  GetAddress(bytes, m::kDestination, header.destination);
  header.writtenDate = GetWord(bytes, m::kWrittenDate);
  header.writtenTime = GetWord(bytes, m::kWrittenTime);
  header.arrivedDate = GetWord(bytes, m::kArrivedDate);
  header.arrivedTime = GetWord(bytes, m::kArrivedTime);
  header.timeZone = GetWord(bytes, m::kTimeZone);
  header.replyTo = GetDword(bytes, m::kReplyTo);
  // The nine dwords run from 178 to 213; the last starts at 178 + 4 * 8 = 210, directly before the
  // reserved dword at 214.
  for (std::size_t i = 0; i < kReplyCount; ++i) header.replies[i] = GetDword(bytes, m::kReplies + 4 * i);
  header.reserved = GetDword(bytes, m::kReserved);
  GetBytes(bytes, m::kTextDate, header.textDate);
  return header;
}

MessageHeaderImage EncodeMessageHeader(const SquishMessageHeader& header) {
  namespace m = message_offset;
  // The reserved dword and all nine replies are written too, so values this code does not use
  // survive a read and rewrite.
  MessageHeaderImage bytes{};
  PutDword(bytes, m::kAttributes, header.attributes);
  PutBytes(bytes, m::kSender, header.sender);
  PutBytes(bytes, m::kRecipient, header.recipient);
  PutBytes(bytes, m::kSubject, header.subject);
  PutAddress(bytes, m::kOrigin, header.origin);
  PutAddress(bytes, m::kDestination, header.destination);
  PutWord(bytes, m::kWrittenDate, header.writtenDate);
  PutWord(bytes, m::kWrittenTime, header.writtenTime);
  PutWord(bytes, m::kArrivedDate, header.arrivedDate);
  PutWord(bytes, m::kArrivedTime, header.arrivedTime);
  PutWord(bytes, m::kTimeZone, header.timeZone);
  PutDword(bytes, m::kReplyTo, header.replyTo);
  for (std::size_t i = 0; i < kReplyCount; ++i) PutDword(bytes, m::kReplies + 4 * i, header.replies[i]);
  PutDword(bytes, m::kReserved, header.reserved);
  PutBytes(bytes, m::kTextDate, header.textDate);
  return bytes;
}

// ---- Name hash -----------------------------------------------------------

std::uint32_t SquishNameHash(std::string_view name) {
  std::uint32_t h = 0;
  for (char ch : name) {
    // Going through an unsigned byte keeps characters above 127 positive; a signed char would be
    // sign-extended and give a different key.
    auto c = static_cast<std::uint8_t>(ch);
    if (c >= 'A' && c <= 'Z') c = static_cast<std::uint8_t>(c - 'A' + 'a');
    h = (h << 4) + c;
    // Once the top four bits are in use, they are also merged into bits 4 to 7, because the next
    // shift pushes them out. For "a" and six spaces, h reaches 0x63222220, g >> 24 is 0x60, and
    // the result is 0x63222260.
    if (const std::uint32_t g = h & 0xF0000000u; g != 0) {
      h |= g >> 24;
      h |= g;
    }
  }
  // Only bit 31 is dropped. ScanToNameNext uses the key just to pick candidates, since different
  // names can share one.
  return h & 0x7FFFFFFFu;
}

}  // namespace tv::msgbase::squish
