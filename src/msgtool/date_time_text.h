// The date and time texts a message carries across the message-base
// interface: "MM-DD-YY" and "HH:MM".
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_clock.h"

namespace tv::msgtool {

// "MM-DD-YY" for a valid date given as MM-DD-YY or MM/DD/YY; nullopt
// otherwise (month 01-12, day 01-31).
std::optional<std::string> DateTextFrom(std::string_view text);

// "HH:MM" for a valid time (hour 00-23, minute 00-59); nullopt otherwise.
std::optional<std::string> TimeTextFrom(std::string_view text);

std::string DateTextOf(const platform::LocalDateTime& when);
std::string TimeTextOf(const platform::LocalDateTime& when);

}  // namespace tv::msgtool
