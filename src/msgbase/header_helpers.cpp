/*
 * Converts between the raw values of message headers and their text. It keeps no state beyond
 * constant tables, so the calls need no particular order. Numbers pass through one strict parser,
 * which NumberOf softens to 0 on failure and the address code narrows to 16 bits. Date text is
 * built from separate parts, either padded and joined or written over the tokens in a copy of a
 * mask.
 */
#include "msgbase/header_helpers.h"

#include <algorithm>
#include <array>
#include <optional>

namespace tv::msgbase {
namespace {

constexpr std::size_t kMaxText = 255;
constexpr std::size_t kMaskLength = 15;  // a formatted date is at most 15 characters

// A decimal number with an optional sign and nothing else around it; the
// value must fit a 32-bit signed number.
std::optional<std::int32_t> ParseDecimal(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Reached by an empty text and by a lone sign; neither is a number.
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    // Tested after every digit, so the 64-bit value cannot overflow however long the text is. The
    // bound is one above INT32_MAX because the sign is applied later: 2147483648 passes here, and
    // the test after the loop lets it through only as -2147483648.
    if (value > std::int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// One part of a network address: a number from 0 to 65535.
std::optional<std::uint16_t> ParseAddressPart(std::string_view text) {
  const std::optional<std::int32_t> value = ParseDecimal(StripBoth(text, ' '));
  if (!value || *value < 0 || *value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

std::string TwoDigits(int value) { return PadLeft(NumberText(value), '0', 2); }

// Overwrites `result` from `pos` on with `field`, never past its end.
void Overwrite(std::string& result, std::size_t pos, std::string_view field) {
  for (std::size_t i = 0; i < field.size() && pos + i < result.size(); ++i) result[pos + i] = field[i];
}

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    // One step per bit, lowest bit first, with the reflected CRC-32 polynomial. CrcUpdate shifts
    // to the right as well, so the two must change together.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0x77073096u);

bool IsWordSeparator(char c) { return c == ' ' || c == '\t' || c == ';'; }

}  // namespace

std::string PadLeft(std::string_view text, char fill, std::size_t width) {
  width = std::min(width, kMaxText);
  // A text that is too long keeps its left end: "123" at width 2 gives "12". TwoDigits therefore
  // suits only values from 0 to 99.
  if (text.size() >= width) return std::string(text.substr(0, width));
  return std::string(width - text.size(), fill) + std::string(text);
}

std::string PadRight(std::string_view text, char fill, std::size_t width) {
  width = std::min(width, kMaxText);
  if (text.size() >= width) return std::string(text.substr(0, width));
  return std::string(text) + std::string(width - text.size(), fill);
}

std::string StripLeading(std::string_view text, char c) {
  const std::size_t first = text.find_first_not_of(c);
  // A text made up only of `c` has no first position, and substr would throw on npos.
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string StripTrailing(std::string_view text, char c) {
  const std::size_t last = text.find_last_not_of(c);
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string StripBoth(std::string_view text, char c) { return StripTrailing(StripLeading(text, c), c); }

std::string UpperText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void AddBackslash(std::string& text, std::size_t capacity) {
  if (!text.empty() && text.back() != '\\' && text.size() < capacity) text += '\\';
}

std::string WithBackslash(std::string_view text) {
  std::string copy(text.substr(0, std::min(text.size(), kMaxText)));
  AddBackslash(copy, kMaxText);
  return copy;
}

// Malformed text and a real 0 give the same result: " 12 " is 12, while "1 2" and "" are both 0.
// Callers that must tell them apart need ParseDecimal.
std::int32_t NumberOf(std::string_view text) { return ParseDecimal(StripBoth(text, ' ')).value_or(0); }

std::string NumberText(std::int32_t value) { return std::to_string(value); }

// Words count from 1; an `n` below 1 or past the last word gives an empty text. A run of
// separators counts as one, so there are no empty words.
std::string NthWord(std::string_view text, int n) {
  int count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsWordSeparator(text[i])) ++i;
    if (i == text.size()) break;
    const std::size_t start = i;
    while (i < text.size() && !IsWordSeparator(text[i])) ++i;
    if (++count == n) {
      std::string word(text.substr(start, i - start));
      // A semicolon directly before a word stays with it, although it also separates: word 2 of
      // "a;b c" is ";b", but word 2 of "a; b" is "b".
      if (start > 0 && text[start - 1] == ';') word.insert(word.begin(), ';');
      return word;
    }
  }
  return {};
}

std::string StampDateText(std::uint32_t stamp) {
  const DateTimeParts t = UnpackDosStamp(stamp);
  return TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-" + TwoDigits(t.year % 100);
}

std::string StampTimeText(std::uint32_t stamp) {
  const DateTimeParts t = UnpackDosStamp(stamp);
  return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

std::string MonthAbbrev(int month) {
  static constexpr const char* kNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (month < 1 || month > 12) return "???";
  return kNames[month - 1];
}

// "DD-NNN-YYYY" for 5 March 2024 gives "05-Mar-2024". Letters and signs that belong to no token
// stay as the mask has them.
std::string DateByMask(const DateTimeParts& parts, std::string_view mask) {
  std::string result(mask.substr(0, std::min(mask.size(), kMaskLength)));
  const std::string upperMask = UpperText(mask);

  std::string yearText = PadLeft(NumberText(parts.year), '0', 4);
  // Without "YYYY" in the mask only the last two digits are used, 2024 giving "24". Both lengths
  // are written by the "YY" entry, which finds the start of "YYYY" too.
  if (upperMask.find("YYYY") == std::string::npos) yearText = yearText.substr(yearText.size() - 2);

  const std::pair<const char*, std::string> fields[] = {
      {"DD", TwoDigits(parts.day)},
      {"YY", yearText},
      {"MM", TwoDigits(parts.month)},
      {"HH", PadLeft(NumberText(parts.hour), ' ', 2)},
      {"SS", TwoDigits(parts.second)},
      {"II", TwoDigits(parts.minute)},
      {"NNN", MonthAbbrev(parts.month)},
  };
  for (const auto& [token, text] : fields) {
    // The search runs over the untouched upper-case mask, not over `result`, so text already
    // written, such as a month name, cannot be taken for a token. Only the first place of each
    // token is filled.
    const std::size_t pos = upperMask.find(token);
    if (pos != std::string::npos) Overwrite(result, pos, text);
  }
  return result;
}

std::string DateTextByMask(std::string_view dateText, std::string_view mask) {
  return DateByMask(PartsOfDateText(dateText, {}), mask);
}

std::string AddressText(const NetAddress& address) {
  std::string text = NumberText(address.zone) + ":" + NumberText(address.net) + "/" + NumberText(address.node);
  if (address.point != 0) text += "." + NumberText(address.point);
  return text;
}

// Takes "zone:net/node.point" from left to right, each step removing its part from `rest`. With
// default zone 2, "10/20.3" has no colon and keeps zone 2, then yields net 10, point 3 and node
// 20. `result` is written even when the return is false, with 0 for a zone, net or node that did
// not parse.
bool ParseAddress(std::string_view text, const NetAddress& defaults, NetAddress& result) {
  const std::string upper = StripBoth(UpperText(text), ' ');
  std::string_view rest = upper;
  bool bad = false;

  // A part before ":" or "/": empty takes the default, otherwise a number.
  auto leadingPart = [&](char separator, std::uint16_t fallback) {
    const std::size_t at = rest.find(separator);
    if (at == std::string_view::npos) return fallback;
    const std::string part = StripBoth(rest.substr(0, at), ' ');
    rest = rest.substr(at + 1);
    if (part.empty()) return fallback;
    const std::optional<std::uint16_t> value = ParseAddressPart(part);
    if (!value) bad = true;
    return value.value_or(0);
  };

  NetAddress parsed;
  parsed.zone = leadingPart(':', defaults.zone);
  parsed.net = leadingPart('/', defaults.net);

  const std::size_t dot = rest.find('.');
  if (dot != std::string_view::npos) {
    parsed.point = ParseAddressPart(rest.substr(dot + 1)).value_or(0);
    rest = rest.substr(0, dot);
  }

  const std::string node = StripBoth(rest, ' ');
  if (node.empty()) {
    parsed.node = defaults.node;
  } else {
    const std::optional<std::uint16_t> value = ParseAddressPart(node);
    if (!value) bad = true;
    parsed.node = value.value_or(0);
  }
  // Assigned only after the last use of `defaults`, so both parameters may name the same object.
  result = parsed;
  return !bad;
}

// The field need not hold a NUL: reading stops at its end, or at 255 characters.
std::string FieldToText(const std::uint8_t* field, std::size_t fieldSize) {
  const std::size_t limit = std::min(fieldSize, kMaxText);
  std::size_t length = 0;
  while (length < limit && field[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(field), length);
}

void TextToField(std::string_view text, std::size_t fieldSize, std::uint8_t* field) {
  // Without this, `fieldSize - 1` would wrap around and the NUL would land outside the field.
  if (fieldSize == 0) return;
  // One byte is kept for the NUL, so an 8-byte field takes 7 characters. Bytes after the NUL keep
  // their old content.
  const std::size_t length = std::min(text.size(), fieldSize - 1);
  std::copy_n(text.data(), length, field);
  field[length] = 0;
}

// One step only: the caller carries `crc` from byte to byte and does any seeding or final
// inversion itself. From crc 0, byte 1 gives table entry 1, 0x77073096.
std::uint32_t CrcUpdate(std::uint8_t byte, std::uint32_t crc) {
  return kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

}  // namespace tv::msgbase
