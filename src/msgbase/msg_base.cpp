#include "msgbase/msg_base.h"

#include <algorithm>
#include <utility>

#include "msgbase/line_wrap.h"

namespace tv::msgbase {

AreaReport MsgBase::CheckArea() { return {{"", 0, "this message-base type has no check"}}; }

void MsgBase::AddText(std::string_view text) {
  for (char c : text) AddChar(c);
}

void MsgBase::AddLine(std::string_view text) {
  AddText(text);
  AddChar(kCr);
}

// Reads up to `maxLength` characters (at most 255) of the current line; NULs
// are skipped, and at the end of the text the line is empty.
std::string MsgBase::NextTextLine(std::uint16_t maxLength) {
  MsgBaseTextSource source(*this);
  WrappedLine line = ReadWrappedLine(source, {.longest = std::min(maxLength, kLongestLine), .skipsNul = true, .stopsAtEnd = true}, wrappedLine);
  wrappedLine = line.wrapped;
  return std::move(line.text);
}

}  // namespace tv::msgbase
