// The message a post command asks for, from its options: names, subject,
// date and time, kind of mail and addresses. The text is read separately.
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "msgbase/net_address.h"
#include "msgtool/command_line.h"

namespace tv::msgtool {

inline constexpr std::string_view kPostCommand = "post";
inline constexpr std::size_t kMaxName = 35;  // the interface stores at most 35 characters of a name

struct PostRequest {
  std::string from, to, subject;
  std::string date, time;
  msgbase::MailKind kind = msgbase::MailKind::Local;
  std::optional<msgbase::NetAddress> orig, dest;
  std::string text;  // lines end in CR
};

std::span<const OptionSpec> PostOptions();

// Checks the options and fills everything but the text; the date and time
// are the current ones unless given. A usage error for a missing or bad
// option.
PostRequest PostRequestFrom(const CommandLine& line);

}  // namespace tv::msgtool
