/*
 * Turns the parsed options of post into a PostRequest, all but its text. PostOptions tells the
 * command-line parser what to accept, and PostRequestFrom then checks the values one after
 * another, so the first bad option is the one reported. The helpers count on FailUsage not
 * returning: the value is used right after the check that may call it.
 */
#include "msgtool/post_request.h"

#include <optional>
#include <string>

#include "msgbase/header_helpers.h"
#include "msgtool/date_time_text.h"
#include "platform/dos_clock.h"

namespace tv::msgtool {
namespace {

// The flag is true for options read with Value() and false for those only tested with Has().
constexpr OptionSpec kPostOptionList[] = {
    {"from", true},  {"to", true},   {"subject", true}, {"date", true}, {"time", true}, {"local", false},
    {"echo", false}, {"net", false}, {"file", true},    {"orig", true}, {"dest", true},
};

// The limit counts bytes: 35 pass, 36 are refused. An empty value counts as given.
std::string RequiredName(const CommandLine& line, std::string_view option) {
  const std::string* value = line.Value(option);
  if (value == nullptr) FailUsage(kPostCommand, "--" + std::string(option) + " is required");
  if (value->size() > kMaxName) {
    FailUsage(kPostCommand, "--" + std::string(option) + " is longer than " + std::to_string(kMaxName) + " characters");
  }
  return *value;
}

// The three tests add up as 0 or 1, so --echo with --net gives 2 and is refused. With none given
// the mail is local.
msgbase::MailKind MailKindOf(const CommandLine& line) {
  const int kinds = line.Has("local") + line.Has("echo") + line.Has("net");
  if (kinds > 1) FailUsage(kPostCommand, "give only one of --local, --echo and --net");
  if (line.Has("echo")) return msgbase::MailKind::Echo;
  if (line.Has("net")) return msgbase::MailKind::Net;
  return msgbase::MailKind::Local;
}

// Reads the digits at `at` (one at least) and moves past them.
bool SkipNumber(std::string_view text, std::size_t& at) {
  // Comparing with the start tells "no digit" from "some digits"; in the first case the position
  // has not moved.
  const std::size_t start = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  return at > start;
}

// A mismatch leaves the position alone, which lets IsFullAddress test for an optional character
// and carry on.
bool SkipChar(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

// ZONE:NET/NODE with an optional .POINT, every part written out: the
// shorter forms that take parts from a default address would take them
// from nothing here.
bool IsFullAddress(std::string_view text) {
  // "1:2/3" and "1:2/3.4" pass. "2/3" fails for want of a colon, and "1:2/3x" stops at position 5
  // of 6 and fails the last test.
  std::size_t at = 0;
  if (!SkipNumber(text, at) || !SkipChar(text, at, ':') || !SkipNumber(text, at) || !SkipChar(text, at, '/') ||
      !SkipNumber(text, at))
    return false;
  // Once the dot is there a number must follow, so "1:2/3." is refused.
  if (SkipChar(text, at, '.') && !SkipNumber(text, at)) return false;
  return at == text.size();
}

// Without the option the result is nullopt, and Compose then leaves that address alone.
std::optional<msgbase::NetAddress> AddressOption(const CommandLine& line, std::string_view option) {
  const std::string* text = line.Value(option);
  if (text == nullptr) return std::nullopt;
  msgbase::NetAddress address;
  // The form is checked first so that the empty default address never has to supply a part;
  // ParseAddress can still refuse a text of the right form.
  if (!IsFullAddress(*text) || !msgbase::ParseAddress(*text, msgbase::NetAddress{}, address)) {
    FailUsage(kPostCommand, "bad address '" + *text + "' for --" + std::string(option) + " (ZONE:NET/NODE[.POINT])");
  }
  return address;
}

}  // namespace

// The span refers to a constant array that lives as long as the program, so callers may keep it.
std::span<const OptionSpec> PostOptions() { return kPostOptionList; }

PostRequest PostRequestFrom(const CommandLine& line) {
  PostRequest request;
  request.from = RequiredName(line, "from");
  request.to = RequiredName(line, "to");
  const std::string* subject = line.Value("subject");
  if (subject == nullptr) FailUsage(kPostCommand, "--subject is required");
  // No length is checked here: how much of a subject fits depends on the area, and post finds that
  // out by reading it back.
  request.subject = *subject;

  // One clock reading serves both fields, so a post around midnight cannot pair one day's date
  // with another day's time.
  const platform::LocalDateTime now = platform::Now();
  request.date = DateTextOf(now);
  request.time = TimeTextOf(now);
  if (const std::string* date = line.Value("date")) {
    const std::optional<std::string> valid = DateTextFrom(*date);
    if (!valid) FailUsage(kPostCommand, "bad date '" + *date + "' (MM-DD-YY)");
    // The text that DateTextFrom returns is stored, not the one typed; the time below is handled
    // likewise.
    request.date = *valid;
  }
  if (const std::string* time = line.Value("time")) {
    const std::optional<std::string> valid = TimeTextFrom(*time);
    if (!valid) FailUsage(kPostCommand, "bad time '" + *time + "' (HH:MM)");
    request.time = *valid;
  }
  request.kind = MailKindOf(line);
  request.orig = AddressOption(line, "orig");
  request.dest = AddressOption(line, "dest");

  return request;
}

}  // namespace tv::msgtool
