#include "msgbase/msg_base.h"

#include <algorithm>

namespace tv::msgbase {
namespace {

constexpr std::uint16_t kMaxLine = 255;  // a line is a text of at most 255 characters

}  // namespace

AreaReport MsgBase::CheckArea() { return {{"", 0, "this message-base type has no check"}}; }

void MsgBase::AddText(std::string_view text) {
  for (char c : text) AddChar(c);
}

void MsgBase::AddLine(std::string_view text) {
  AddText(text);
  AddChar(kCr);
}

// Reads up to `maxLength` characters of the current line. A line that does
// not fit is cut after its last space, or hard at the limit when it has
// none; the next call then starts with the word that did not fit, dropping
// one leading space. LF, soft returns and NULs are skipped.
std::string MsgBase::NextTextLine(std::uint16_t maxLength) {
  if (AtTextEnd()) return {};
  const std::size_t limit = std::min(maxLength, kMaxLine);

  std::string line;
  std::size_t keptAtSpace = 0;
  std::int32_t afterSpace = TextPosition();
  bool afterWrap = wrappedLine;
  wrappedLine = true;

  bool complete = false;
  std::int32_t fetchedAt = TextPosition();
  char c = NextTextChar();
  while (!complete && line.size() < limit && !AtTextEnd()) {
    if (c == 0 || c == kLf || c == kSoftCr) {
      // carries no text
    } else if (c == kCr) {
      complete = true;
      wrappedLine = false;
    } else if (c == ' ') {
      if (!line.empty() || !afterWrap) {
        line += c;
        keptAtSpace = line.size();
        afterSpace = TextPosition();
      } else {
        afterWrap = false;  // only one leading space is dropped after a wrap
      }
    } else {
      line += c;
    }
    if (!complete) {
      fetchedAt = TextPosition();
      c = NextTextChar();
    }
  }

  if (complete || AtTextEnd()) return line;
  if (keptAtSpace == 0) {
    SetTextPosition(fetchedAt);  // the character fetched last is read again
    return line;
  }
  SetTextPosition(afterSpace);
  line.resize(keptAtSpace);
  return line;
}

}  // namespace tv::msgbase
