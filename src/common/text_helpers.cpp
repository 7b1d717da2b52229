/*
 * Offers bounded string helpers and a few file helpers for the rest of the program. Results
 * limited to kMaxText are cut by ShortText, usually as the last step, while OnOneLine and
 * TextFingerprint work on the full length. Character positions count from 1, which leaves 0 free
 * for "not found". The file helpers return 0 or 1 for outcomes the caller may expect, and other
 * I/O failures leave as RunExit through CheckIo.
 */
#include "common/text_helpers.h"

#include <algorithm>
#include <array>

#include "common/run_exit.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

namespace tv::common {
namespace {

constexpr char kBlank = ' ';
constexpr unsigned char kLastControl = 31;
constexpr unsigned char kDelete = 127;
// Read-only, hidden, system, volume label, directory and archive entries.
constexpr std::uint8_t kAnyEntry = 0x3F;
constexpr std::size_t kCopyBufferSize = 8192;

void CheckIo(platform::DosError error, std::string_view file) {
  if (error != platform::kOk) StopOnIoError(error, file);
}

}  // namespace

std::string ShortText(std::string_view text) { return std::string(text.substr(0, std::min(text.size(), kMaxText))); }

std::string CentreText(std::string_view text, std::size_t width, char fill) {
  width = std::min(width, kMaxText);
  // A text that is too wide loses characters on both sides: "abcdefg" in width 4 starts at (7 - 4)
  // / 2 = 1 and gives "bcde".
  if (text.size() > width) return std::string(text.substr((text.size() - width) / 2, width));
  std::string result(width, fill);
  // An odd remainder goes to the right: "abc" in width 10 gets 3 fill characters before it and 4
  // after.
  result.replace((width - text.size()) / 2, text.size(), text);
  return result;
}

bool IsControlChar(char c) {
  // Where char is signed, bytes from 128 on are negative and would pass as control characters
  // without this cast.
  const auto byte = static_cast<unsigned char>(c);
  return byte <= kLastControl || byte == kDelete;
}

// Each control character becomes one blank, so the length and the positions of the other
// characters stay the same.
std::string OnOneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (IsControlChar(c)) c = kBlank;
  return line;
}

std::string UpperCase(std::string_view text) {
  std::string upper = ShortText(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

std::string TrimRight(std::string_view text) {
  const std::size_t last = text.find_last_not_of(kBlank);
  return last == std::string_view::npos ? std::string() : ShortText(text.substr(0, last + 1));
}

std::string TrimLeft(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlank);
  return first == std::string_view::npos ? std::string() : ShortText(text.substr(first));
}

// Leading blanks go first so that they do not use up the kMaxText limit; the right trim then also
// removes blanks that the cut has left at the end.
std::string TrimBoth(std::string_view text) { return TrimRight(TrimLeft(text)); }

// In "A.B.C" the last dot is at index 3, so the result is 4.
std::size_t LastCharPos(char c, std::string_view text) {
  const std::size_t at = text.rfind(c);
  return at == std::string_view::npos ? 0 : at + 1;
}

// Position of the n-th occurrence; the text's length when there are fewer
// than n. An n below 1 counts as 1.
std::size_t NthCharPos(char c, std::string_view text, int n) {
  const std::size_t first = text.find(c);
  // For n up to 1 an absent character gives 0; the text's length stands for too few occurrences
  // only from n = 2 on. That length is also the answer when the match is the last character, as
  // for the second comma of "a,b,".
  if (n <= 1) return first == std::string_view::npos ? 0 : first + 1;
  int count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == c && ++count == n) return i + 1;
  }
  return text.size();
}

// Every occurrence of the character `find` is replaced in one pass from left
// to right, so a replacement that holds the character itself cannot make the
// replacing go on forever.
std::string ReplaceChar(std::string_view text, std::string_view find, std::string_view replacement) {
  if (find.empty()) return ShortText(text);
  std::string result;
  for (char c : text) {
    // Only the first character of `find` is compared. An empty replacement deletes the matches.
    if (c == find[0]) {
      result += replacement;
    } else {
      result += c;
    }
  }
  return ShortText(result);
}

std::string RightChars(std::string_view text, std::size_t n) {
  if (text.size() <= n) return ShortText(text);
  return ShortText(text.substr(text.size() - n));
}

// 0 is the answer for "0" as well as for text that is no number or does not fit, so callers cannot
// tell these apart. Blanks are not skipped: " 5" gives 0.
std::int32_t TextToInt(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return 0;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    // One more than INT32_MAX is let through because "-2147483648" is valid; without the minus
    // sign the check after the loop turns it into 0. Leaving here also keeps the 64-bit value from
    // overflowing on long digit strings.
    if (value > std::int64_t{INT32_MAX} + 1) return 0;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return 0;
  return static_cast<std::int32_t>(value);
}

std::string LongToText(std::int32_t value) { return std::to_string(value); }

// The 64-bit FNV-1a hash: the unsigned product wraps by definition, and the cast gives the same
// result whether char is signed or not. Different texts can share a value.
std::uint64_t TextFingerprint(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

bool PathExists(std::string_view name) {
  if (name.empty()) return false;
  // Directories and hidden or system entries count as existing too.
  return !platform::FindFiles(name, kAnyEntry).empty();
}

int CopyFileTo(std::string_view source, std::string_view destination) {
  if (!PathExists(source)) return 1;
  // Creating the destination would empty a source that is the same file.
  if (platform::NameTheSameFile(source, destination)) return 0;

  platform::DosFile to;
  CheckIo(to.Create(destination, platform::kReadWriteDenyNone, platform::Links::kRefuse), destination);
  platform::DosFile from;
  CheckIo(from.Open(source, platform::kReadOnlyDenyNone), source);

  std::array<std::uint8_t, kCopyBufferSize> buffer;
  for (;;) {
    std::size_t got = 0;
    CheckIo(from.Read(buffer.data(), buffer.size(), got), source);
    if (got == 0) break;
    // Only the bytes just read are written, as the last block is usually shorter than the buffer.
    CheckIo(to.Write(buffer.data(), got), destination);
  }
  CheckIo(from.Close(), source);
  CheckIo(to.Close(), destination);
  return 0;
}

int DeleteFileIfPresent(std::string_view name) {
  if (!PathExists(name)) return 1;
  CheckIo(platform::EraseFile(name), name);
  return 0;
}

bool EndsInSeparator(std::string_view dir) { return !dir.empty() && (dir.back() == '\\' || dir.back() == '/'); }

// Trailing blanks are dropped before the backslash is added, so "C:\FAX  " becomes "C:\FAX\"; a
// name already ending in a backslash is not trimmed.
std::string WithTrailingBackslash(std::string_view dir) {
  if (!dir.empty() && dir.back() == '\\') return ShortText(dir);
  return ShortText(TrimRight(dir) + "\\");
}

}  // namespace tv::common
