/*
 * Translates between the bytes of the shared files and the in-memory structs, field by field
 * through the offset tables, so struct padding never reaches a file. Each decoder takes a span
 * whose length is part of its type, and its encoder returns a whole record image, ready to be
 * written. The functions ending in At cut one record out of a larger run and hand it to the
 * matching decoder. Nothing here does I/O, keeps state or judges values: a board of 0 or a deleted
 * number passes through unchanged, and ClassifyRecord decides what it means.
 */
#include "msgbase/hudson/hudson_records.h"

#include <algorithm>

namespace tv::msgbase::hudson {

HudsonInfo NewBaseInfo() {
  HudsonInfo info;
  // highNumber stays 0, and a save gives highNumber + 1, so the first message gets number 1, in
  // step with this lowNumber.
  info.lowNumber = 1;
  return info;
}

HudsonHeader DecodeHeader(std::span<const std::uint8_t, kHeaderSize> bytes) {
  namespace at = header_offset;
  HudsonHeader h;
  h.msgNumber = GetWord(bytes, at::kMsgNumber);
  h.repliesTo = GetWord(bytes, at::kRepliesTo);
  h.nextReply = GetWord(bytes, at::kNextReply);
  h.readCount = GetWord(bytes, at::kReadCount);
  h.firstBlock = GetWord(bytes, at::kFirstBlock);
  h.blockCount = GetWord(bytes, at::kBlockCount);
  h.destNet = GetWord(bytes, at::kDestNet);
  h.destNode = GetWord(bytes, at::kDestNode);
  h.origNet = GetWord(bytes, at::kOrigNet);
  h.origNode = GetWord(bytes, at::kOrigNode);
  // One byte per zone: PutDestAddress and PutOrigAddress keep the low 8 bits, so zone 300 is
  // stored as 44.
  h.destZone = bytes[at::kDestZone];
  h.origZone = bytes[at::kOrigZone];
  h.cost = GetWord(bytes, at::kCost);
  h.msgFlags = bytes[at::kMsgFlags];
  h.netFlags = bytes[at::kNetFlags];
  h.board = bytes[at::kBoard];
  // The widths include the length byte: 6 leaves room for the five characters of "HH:MM".
  h.writeTime = GetLengthText(bytes, at::kWriteTime, kTimeField);
  h.writeDate = GetLengthText(bytes, at::kWriteDate, kDateField);
  h.toName = GetLengthText(bytes, at::kToName, kNameField);
  h.fromName = GetLengthText(bytes, at::kFromName, kNameField);
  h.subject = GetLengthText(bytes, at::kSubject, kSubjectField);
  return h;
}

HeaderImage EncodeHeader(const HudsonHeader& h) {
  namespace at = header_offset;
  // The fields cover all 187 bytes (subject ends at 114 + 73), so the zero start matters for the
  // unused tails of short texts.
  HeaderImage bytes{};
  PutWord(bytes, at::kMsgNumber, h.msgNumber);
  PutWord(bytes, at::kRepliesTo, h.repliesTo);
  PutWord(bytes, at::kNextReply, h.nextReply);
  PutWord(bytes, at::kReadCount, h.readCount);
  PutWord(bytes, at::kFirstBlock, h.firstBlock);
  PutWord(bytes, at::kBlockCount, h.blockCount);
  PutWord(bytes, at::kDestNet, h.destNet);
  PutWord(bytes, at::kDestNode, h.destNode);
  PutWord(bytes, at::kOrigNet, h.origNet);
  PutWord(bytes, at::kOrigNode, h.origNode);
  bytes[at::kDestZone] = h.destZone;
  bytes[at::kOrigZone] = h.origZone;
  PutWord(bytes, at::kCost, h.cost);
  bytes[at::kMsgFlags] = h.msgFlags;
  bytes[at::kNetFlags] = h.netFlags;
  bytes[at::kBoard] = h.board;
  PutLengthText(bytes, at::kWriteTime, kTimeField, h.writeTime);
  PutLengthText(bytes, at::kWriteDate, kDateField, h.writeDate);
  PutLengthText(bytes, at::kToName, kNameField, h.toName);
  PutLengthText(bytes, at::kFromName, kNameField, h.fromName);
  PutLengthText(bytes, at::kSubject, kSubjectField, h.subject);
  return bytes;
}

HudsonIndexEntry DecodeIndexEntry(std::span<const std::uint8_t, kIndexEntrySize> bytes) {
  return HudsonIndexEntry{GetWord(bytes, index_offset::kNumber), bytes[index_offset::kBoard]};
}

IndexImage EncodeIndexEntry(const HudsonIndexEntry& entry) {
  IndexImage bytes{};
  PutWord(bytes, index_offset::kNumber, entry.number);
  bytes[index_offset::kBoard] = entry.board;
  return bytes;
}

std::string DecodeToEntry(std::span<const std::uint8_t, kToEntrySize> bytes) {
  return GetLengthText(bytes, 0, kToEntrySize);
}

// Takes the markers as well as names; RewriteHeader passes kReceivedMark or kDeletedMark in place
// of the addressee.
ToEntryImage EncodeToEntry(std::string_view name) {
  ToEntryImage bytes{};
  PutLengthText(bytes, 0, kToEntrySize, name);
  return bytes;
}

HudsonTextBlock DecodeTextBlock(std::span<const std::uint8_t, kTextBlockSize> bytes) {
  HudsonTextBlock block;
  // A byte cannot exceed 255, which is exactly kBlockChars, so used never points past chars.
  block.used = bytes[text_offset::kUsed];
  // All 255 characters are copied whatever used says; the cast carries bytes above 127, such as
  // the soft return 141, over bit for bit.
  std::copy_n(bytes.begin() + text_offset::kChars, kBlockChars, reinterpret_cast<std::uint8_t*>(block.chars.data()));
  return block;
}

TextBlockImage EncodeTextBlock(const HudsonTextBlock& block) {
  TextBlockImage bytes{};
  bytes[text_offset::kUsed] = block.used;
  std::copy_n(reinterpret_cast<const std::uint8_t*>(block.chars.data()), kBlockChars,
              bytes.begin() + text_offset::kChars);
  return bytes;
}

HudsonInfo DecodeInfo(std::span<const std::uint8_t, kInfoSize> bytes) {
  HudsonInfo info;
  info.lowNumber = GetWord(bytes, info_offset::kLowNumber);
  info.highNumber = GetWord(bytes, info_offset::kHighNumber);
  info.messageTotal = GetWord(bytes, info_offset::kMessageTotal);
  // Board b sits at index b - 1: board 1 is read at offset 6, board 200 at 6 + 2 * 199 = 404, the
  // last word of the 406 bytes.
  for (std::size_t i = 0; i < info.boardTotals.size(); ++i)
    info.boardTotals[i] = GetWord(bytes, info_offset::kBoardTotals + 2 * i);
  return info;
}

InfoImage EncodeInfo(const HudsonInfo& info) {
  InfoImage bytes{};
  PutWord(bytes, info_offset::kLowNumber, info.lowNumber);
  PutWord(bytes, info_offset::kHighNumber, info.highNumber);
  PutWord(bytes, info_offset::kMessageTotal, info.messageTotal);
  for (std::size_t i = 0; i < info.boardTotals.size(); ++i)
    PutWord(bytes, info_offset::kBoardTotals + 2 * i, info.boardTotals[i]);
  return bytes;
}

HudsonHeader DecodeHeaderAt(std::span<const std::uint8_t> records, std::size_t i) {
  // Record 2 starts at byte 374. Neither subspan nor first reports a short run, so callers must
  // bound i by whole records, as FinishDeletionsAndRecount does by dividing the byte count by the
  // record size.
  return DecodeHeader(records.subspan(i * kHeaderSize).first<kHeaderSize>());
}

HudsonIndexEntry DecodeIndexEntryAt(std::span<const std::uint8_t> records, std::size_t i) {
  return DecodeIndexEntry(records.subspan(i * kIndexEntrySize).first<kIndexEntrySize>());
}

std::string DecodeToEntryAt(std::span<const std::uint8_t> records, std::size_t i) {
  return DecodeToEntry(records.subspan(i * kToEntrySize).first<kToEntrySize>());
}

HudsonTextBlock DecodeTextBlockAt(std::span<const std::uint8_t> records, std::size_t i) {
  return DecodeTextBlock(records.subspan(i * kTextBlockSize).first<kTextBlockSize>());
}

}  // namespace tv::msgbase::hudson
