/*
 * Turns arbitrary bytes into one printable field without blanks, and back. The leading mark keeps
 * even an empty text present as a field, since RecordFields drops empty ones, and lets the decoder
 * refuse other kinds of field.
 */
#include "common/record_text.h"

namespace tv::common {
namespace {

constexpr char kTextMark = '\'';

bool NeedsEscape(unsigned char c) { return c <= ' ' || c == '%' || c >= 127; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string EncodeRecordText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(1, kTextMark);
  for (const char c : text) {
    // Unsigned, because a negative char would make the shift index outside kHex; a blank, 0x20,
    // gives digits 2 and 0, so "%20".
    const auto byte = static_cast<unsigned char>(c);
    if (NeedsEscape(byte)) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> DecodeRecordText(std::string_view field) {
  if (field.empty() || field.front() != kTextMark) return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    // Both digits must follow: a field cut to 'A%4 is refused instead of being read as a shorter
    // text.
    if (i + 2 >= field.size()) return std::nullopt;
    const int high = HexValue(field[i + 1]), low = HexValue(field[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

}  // namespace tv::common
