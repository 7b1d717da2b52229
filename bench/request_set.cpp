/*
 * Turns an index into a complete request by integer arithmetic alone, with no state kept between
 * calls. RequestAt mixes the index into a 32-bit value whose remainders choose the sender, the
 * kind of fax number, the letter's length and its words. The list builders share the name and
 * number shapes used there, so that requests find matches in the lists.
 */
#include "request_set.h"

#include <array>
#include <cstdint>

namespace tv::bench {
namespace {

constexpr std::array<std::string_view, 8> kFirstNames = {"Alice", "Bob", "Carla", "Dana", "Egon", "Fay", "Gus", "Hana"};
constexpr std::array<std::string_view, 8> kWords = {"please", "send",  "the",    "invoice", "before",
                                                    "monday", "thank", "regards"};

// A small deterministic mixer: the same index always gives the same request.
std::uint32_t Mixed(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Fills from the right and drops higher digits: 7 in three places gives "007", 1234 gives "234".
std::string Digits(std::uint32_t value, int count) {
  std::string text(static_cast<std::size_t>(count), '0');
  for (int i = count - 1; i >= 0; --i, value /= 10) text[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
  return text;
}

std::string SenderName(std::uint32_t k) {
  return std::string(kFirstNames[k % kFirstNames.size()]) + " Caller" + std::to_string(k);
}

// Two thirds of the senders are in a 1,000-line Secure.lst.
std::string SenderAt(std::uint32_t n) { return SenderName(n % 1500); }

// Mostly local numbers; some long distance, toll-free, barred and malformed.
std::string FaxNumberAt(std::uint32_t n) {
  switch (n % 10) {
    case 0: return "1-312-" + Digits(n, 3) + "-" + Digits(n >> 8, 4);
    case 1: return "1-800-" + Digits(n, 3) + "-" + Digits(n >> 8, 4);
    case 2: return "555-9" + Digits(n % 1000, 3);  // the barred range
    case 3: return Digits(n, 7);                   // no hyphen: bad format
    // The first group stays within 100 to 999, so it never starts with a zero.
    default: return Digits(n % 900 + 100, 3) + "-" + Digits(n >> 4, 4);
  }
}

std::string LineAt(std::uint32_t n) {
  std::string line;
  // n changes with each word, so the limit is drawn anew every time; lines end up 40 to 76
  // characters long, trailing space included.
  while (line.size() < 40 + n % 30) {
    line += kWords[n % kWords.size()];
    line += ' ';
    n = Mixed(n);
  }
  return line;
}

}  // namespace

BenchRequest RequestAt(int index) {
  // Mixed(0) is 0, so the index is shifted by one to keep request 0 varied.
  const std::uint32_t n = Mixed(static_cast<std::uint32_t>(index) + 1);
  BenchRequest request;
  request.from = SenderAt(n);
  request.to = "Recipient " + std::to_string(index);
  // Mixed a second time because n % 1500 fixes n % 10, which would tie each sender to one kind of
  // number.
  request.subject = FaxNumberAt(Mixed(n)) + " / Request number " + std::to_string(index);
  request.lines.push_back("");
  // 10 to 30 lines, counting the empty first one.
  const std::uint32_t lineCount = 10 + n % 21;
  for (std::uint32_t i = 1; i < lineCount; ++i) request.lines.push_back(LineAt(n + i));
  return request;
}

std::vector<std::string> SecureListLines(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back(SenderName(static_cast<std::uint32_t>(i)));
  return lines;
}

std::vector<std::string> BarredListLines(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    const auto u = static_cast<std::uint32_t>(i);
    // Entry 7 is "555-9007", entry 12345 is "1-312-001-2345".
    lines.push_back(i < 1000 ? "555-9" + Digits(u, 3) : "1-312-" + Digits(u / 10000, 3) + "-" + Digits(u % 10000, 4));
  }
  return lines;
}

std::string AreaIdFor(std::string_view format) {
  if (format == "hudson") return "H001base\\";
  if (format == "fido") return "Fbase\\";
  if (format == "squish") return "Sbase\\fax";
  if (format == "jam") return "Jbase\\fax";
  if (format == "ezycom") return "E0001base\\";
  // An empty result marks an unknown format.
  return {};
}

}  // namespace tv::bench
