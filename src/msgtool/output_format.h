// The text tarvelin-msg prints: the message list, a message's header block
// and its text lines. Message bytes pass through ShowText.
#pragma once
#include <array>
#include <cstddef>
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

// The same table made in two passes over the messages, holding none of
// them: every message is measured, then the heading and each line are
// made. A line wider than measured (a message that changed between the
// passes) is not cut.
class MessageListTable {
 public:
  static constexpr std::size_t kColumns = 7;

  explicit MessageListTable(Charset charset);
  void Measure(const MessageSummary& message);
  // The heading line; "No messages." when nothing was measured.
  std::string Heading() const;
  bool HasMessages() const { return measured_; }
  std::string Line(const MessageSummary& message) const;

 private:
  void Widen(const std::array<ShownText, kColumns>& row);

  Charset charset_;
  std::array<std::size_t, kColumns> widths_{};
  bool measured_ = false;
};

// "Message:", "Date:", "From:", "To:", "Subject:" and "Attributes:" lines;
// the addresses and reply links only when they are set.
std::string FormatMessageHeader(const MessageSummary& message, Charset charset);

// One text line as read from the area, with its line end.
std::string FormatTextLine(std::string_view line, Charset charset);

}  // namespace tv::msgtool
