// Finding an area and a message through the message-base interface, with
// the errors the tool reports for them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "msgbase/msg_base.h"

namespace tv::msgtool {

// An opened area, closed when the session ends.
class AreaSession {
 public:
  explicit AreaSession(std::unique_ptr<msgbase::MsgBase> base) : base_(std::move(base)) {}
  ~AreaSession();
  AreaSession(AreaSession&&) = default;
  AreaSession& operator=(AreaSession&&) = delete;

  msgbase::MsgBase& Base() { return *base_; }
  // Closes the area now; the close's error code (0 when it succeeded).
  msgbase::ErrorCode Close();

 private:
  std::unique_ptr<msgbase::MsgBase> base_;
};

// A bound area that is not opened (for creating it). Fails with
// kExitBadArea when the text names no message-base type this build has, or
// its designation cannot name an area (a Hudson board outside 1 to 200...).
std::unique_ptr<msgbase::MsgBase> BindNamedArea(std::string_view areaText);

// Opens the area: fails with kExitBadArea for a bad area text and with
// kExitAreaMissing when the area cannot be opened.
AreaSession OpenNamedArea(std::string_view areaText);

// Parses a message number operand (1 to 2147483647); a usage error otherwise.
std::int32_t MessageNumberOperand(std::string_view command, std::string_view text);

// Makes message `number` current and loads its header; false when the area
// holds no message of that number.
bool GoToMessage(msgbase::MsgBase& base, std::int32_t number);

// GoToMessage, failing with kExitNoMessage when there is none.
void RequireMessage(msgbase::MsgBase& base, std::int32_t number, std::string_view areaText);

}  // namespace tv::msgtool
