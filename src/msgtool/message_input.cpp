#include "msgtool/message_input.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "msgbase/msg_base.h"
#include "msgtool/tool_error.h"

namespace tv::msgtool {
using msgbase::kCr;
using msgbase::kLf;

std::string WithCrLineEnds(std::string_view text) {
  std::string converted;
  // Conversion never lengthens the text except by the final CR, hence the one extra byte.
  converted.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // "a", CR, LF, "b" becomes "a", CR, "b", CR: the pair yields one line end, not two.
    if (c == kCr && i + 1 < text.size() && text[i + 1] == kLf) continue;  // the LF adds the CR
    converted += c == kLf ? kCr : c;
  }
  // An empty text stays empty; it gets no CR.
  if (!converted.empty() && converted.back() != kCr) converted += kCr;
  return converted;
}

std::string ReadTextStream(std::istream& in, std::string_view source) {
  std::string text;
  char buffer[8192];
  // A short last block makes read() fail but still counts: 10000 bytes arrive as 8192 and 1808,
  // and the next read, with a count of 0, ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxInputText) {
      Fail(kExitFailed,
           "message text in " + std::string(source) + " is larger than " + std::to_string(kMaxInputText) + " bytes");
    }
  }
  // The loop always ends with the stream in a failed state, so only bad() tells a read error from
  // the normal end.
  if (in.bad()) Fail(kExitFailed, "cannot read the message text from " + std::string(source));
  return text;
}

std::string ReadMessageText(const std::string& path, std::istream& in) {
  if (path == "-") return WithCrLineEnds(ReadTextStream(in, "standard input"));
  std::ifstream file(path, std::ios::binary);
  if (!file) Fail(kExitFailed, "cannot open message text file " + path + ": " + std::strerror(errno));
  return WithCrLineEnds(ReadTextStream(file, path));
}

}  // namespace tv::msgtool
