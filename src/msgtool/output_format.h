// The text tarvelin-msg prints: the message list, a message's header block
// and its text lines. Message bytes pass through ShowText.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "msgtool/display_text.h"
#include "msgtool/message_summary.h"

namespace tv::msgtool {

// A table with a heading line and one line per message: number, date, time,
// sender, recipient, subject and attributes, in aligned columns. "No
// messages." for an empty list.
std::string FormatMessageList(const std::vector<MessageSummary>& messages, Charset charset);

// "Message:", "Date:", "From:", "To:", "Subject:" and "Attributes:" lines;
// the addresses and reply links only when they are set.
std::string FormatMessageHeader(const MessageSummary& message, Charset charset);

// One text line as read from the area, with its line end.
std::string FormatTextLine(std::string_view line, Charset charset);

}  // namespace tv::msgtool
