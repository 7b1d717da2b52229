// Text and file helpers of the shell, the configuration and the fax run.
// Texts are at most 255 characters; positions count from 1; a blank is
// character 32 only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tv::common {

inline constexpr std::size_t kMaxText = 255;

// Cuts a text to the 255-character limit of every string in the system.
std::string ShortText(std::string_view text);

std::string CentreText(std::string_view text, std::size_t width, char fill);
std::string UpperCase(std::string_view text);
std::string TrimRight(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimBoth(std::string_view text);
// Characters 0 to 31 and 127; those above 127 are CP437 letters and signs.
bool IsControlChar(char c);
// The text with every control character turned into a blank: caller text
// written into a line of a file can then neither end that line early (CR,
// LF), nor end the file (Ctrl-Z), nor cut a name short (NUL), nor drive the
// terminal of whoever reads the file (ESC).
std::string OnOneLine(std::string_view text);
std::size_t LastCharPos(char c, std::string_view text);
std::size_t NthCharPos(char c, std::string_view text, int n);
std::string ReplaceChar(std::string_view text, std::string_view find, std::string_view replacement);
std::string RightChars(std::string_view text, std::size_t n);
std::int32_t TextToInt(std::string_view text);
std::string LongToText(std::int32_t value);
// The text in 64 bits (FNV-1a): whether a text is the one seen before,
// without keeping it.
std::uint64_t TextFingerprint(std::string_view text);

bool PathExists(std::string_view name);
// An existing regular file at the destination is replaced; a link there is
// refused, never written through.
int CopyFileTo(std::string_view source, std::string_view destination);  // 0 copied, 1 no source
int DeleteFileIfPresent(std::string_view name);                          // 0 erased, 1 absent
std::string WithTrailingBackslash(std::string_view dir);
// Whether a directory text ends in "\" or "/", so names can be joined to it.
bool EndsInSeparator(std::string_view dir);

}  // namespace tv::common
