/*
 * Turns an area text and a message number into an open base standing on that message, or ends the
 * command through Fail with the exit code that fits. OpenNamedArea first binds the area to have
 * its text checked, then opens it and hands the base to an AreaSession, which closes it when
 * destroyed. Message lookup works on that open base and moves its current position.
 */
#include "msgtool/area_access.h"

#include <charconv>
#include <optional>

#include "msgbase/factory/area_place.h"
#include "msgbase/factory/make_msg_base.h"
#include "msgtool/command_line.h"
#include "msgtool/tool_error.h"

namespace tv::msgtool {
namespace {

// The empty case must go first, since the second message reads areaText[0].
[[noreturn]] void FailBadArea(std::string_view areaText) {
  if (areaText.empty()) Fail(kExitBadArea, "empty area text");
  Fail(kExitBadArea, "bad area text \"" + std::string(areaText) + "\": no message base of type '" +
                         std::string(1, areaText[0]) + "' is available");
}

void RequireSoundDesignation(std::string_view areaText) {
  if (const std::optional<std::string> fault = msgbase::DesignationFault(areaText))
    Fail(kExitBadArea, "bad area text \"" + std::string(areaText) + "\": " + *fault);
}

}  // namespace

AreaSession::~AreaSession() { Close(); }

// Resetting base_ makes a second call, or the destructor after an explicit Close, return 0 without
// closing twice; a moved-from session holds null and does the same.
msgbase::ErrorCode AreaSession::Close() {
  if (!base_) return 0;
  const msgbase::ErrorCode result = base_->CloseArea();
  base_.reset();
  return result;
}

std::unique_ptr<msgbase::MsgBase> BindNamedArea(std::string_view areaText) {
  std::unique_ptr<msgbase::MsgBase> base = msgbase::NewBoundMsgBase(areaText);
  if (!base) FailBadArea(areaText);
  // Checked after the type, so a text with an unknown type letter is reported as such and not as a
  // bad designation.
  RequireSoundDesignation(areaText);
  return base;
}

AreaSession OpenNamedArea(std::string_view areaText) {
  BindNamedArea(areaText);  // refuses a bad area text before anything is opened or made
  msgbase::MadeMsgBase made = msgbase::MakeMsgBase(areaText);
  switch (made.status) {
    case msgbase::MakeStatus::Opened:
      break;
    case msgbase::MakeStatus::InvalidType:
      FailBadArea(areaText);
    case msgbase::MakeStatus::OpenFailed:
      Fail(kExitAreaMissing, "cannot open area " + std::string(areaText) + ": " +
                                 msgbase::DescribeAreaFault(areaText, made.openError));
  }
  return AreaSession(std::move(made.base));
}

std::int32_t MessageNumberOperand(std::string_view command, std::string_view text) {
  std::int32_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  // from_chars must consume the whole text: "12x" stops at the x, "2147483648" overflows, and "",
  // "+5" and "0" are refused too.
  if (error != std::errc() || stop != end || number < 1) {
    FailUsage(command, "bad message number '" + std::string(text) + "' (a whole number from 1)");
  }
  return number;
}

bool GoToMessage(msgbase::MsgBase& base, std::int32_t number) {
  base.ScanFrom(number);
  if (!base.ScanFound()) return false;
  base.LoadHeader();
  // The scan may stop on another message: if asking for 5 lands on 7, the result is false, and the
  // base is left standing on 7.
  return base.MessageNumber() == number;
}

void RequireMessage(msgbase::MsgBase& base, std::int32_t number, std::string_view areaText) {
  if (!GoToMessage(base, number)) {
    Fail(kExitNoMessage, "no message " + std::to_string(number) + " in area " + std::string(areaText));
  }
}

}  // namespace tv::msgtool
