// The text of a message being posted: read from a file or standard input,
// its line ends turned into the carriage returns message bases store.
#pragma once
#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

namespace tv::msgtool {

// Refuses texts above this size rather than reading without bound; every
// message-base format keeps far less in one message.
inline constexpr std::size_t kMaxInputText = 1024 * 1024;

// CR LF and a lone LF become CR; a lone CR stays. A text that does not end
// with a line end gets a final CR. Every other byte is kept as it is.
std::string WithCrLineEnds(std::string_view text);

// All of the stream, up to kMaxInputText bytes; fails with a ToolError
// naming `source` when the stream holds more or cannot be read.
std::string ReadTextStream(std::istream& in, std::string_view source);

// The message text from `path`, or from `in` when the path is "-".
std::string ReadMessageText(const std::string& path, std::istream& in);

}  // namespace tv::msgtool
