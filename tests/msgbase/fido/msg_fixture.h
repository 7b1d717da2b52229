// Stored-message files built byte by byte from the FTS-0001 layout, with the
// offsets written out here rather than taken from the code under test.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/le_bytes.h"
#include "support/temp_dir.h"

namespace tv::testing::fido {

using tv::testing::PutWord;
using tv::testing::WordAt;

struct MsgFixture {
  std::string from = "Ann Caller";
  std::string to = "Fax Desk";
  std::string subject = "555-0101/Hello";
  std::string dateTime = "01 Jan 86  02:34:56";  // stored as given, then NULs
  std::uint16_t timesRead = 0;
  std::uint16_t destNode = 0, origNode = 0, cost = 0, origNet = 0, destNet = 0;
  std::uint32_t dateWritten = 0, dateArrived = 0;
  std::uint16_t replyTo = 0, attribute = 0, nextReply = 0;
  std::string text;  // bytes from offset 190 on
};

// Copies the text's bytes into the field without a terminator of its own; the
// field is zero already, so a text shorter than the field ends with a NUL.
inline void PutChars(Bytes& bytes, std::size_t offset, std::size_t width, std::string_view text) {
  for (std::size_t i = 0; i < text.size() && i < width; ++i) bytes[offset + i] = static_cast<std::uint8_t>(text[i]);
}

inline Bytes MsgBytes(const MsgFixture& m) {
  Bytes bytes(190, 0);
  PutChars(bytes, 0, 36, m.from);
  PutChars(bytes, 36, 36, m.to);
  PutChars(bytes, 72, 72, m.subject);
  PutChars(bytes, 144, 20, m.dateTime);
  PutWord(bytes, 164, m.timesRead);
  PutWord(bytes, 166, m.destNode);
  PutWord(bytes, 168, m.origNode);
  PutWord(bytes, 170, m.cost);
  PutWord(bytes, 172, m.origNet);
  PutWord(bytes, 174, m.destNet);
  PutWord(bytes, 176, static_cast<std::uint16_t>(m.dateWritten & 0xFFFF));
  PutWord(bytes, 178, static_cast<std::uint16_t>(m.dateWritten >> 16));
  PutWord(bytes, 180, static_cast<std::uint16_t>(m.dateArrived & 0xFFFF));
  PutWord(bytes, 182, static_cast<std::uint16_t>(m.dateArrived >> 16));
  PutWord(bytes, 184, m.replyTo);
  PutWord(bytes, 186, m.attribute);
  PutWord(bytes, 188, m.nextReply);
  bytes.insert(bytes.end(), m.text.begin(), m.text.end());
  return bytes;
}

inline void WriteMsg(const std::filesystem::path& path, const MsgFixture& m) { WriteBytes(path, MsgBytes(m)); }

}  // namespace tv::testing::fido
