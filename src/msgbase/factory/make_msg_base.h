// The factory: turns a configured area identifier (type letter + the
// format's own designation) into a bound, opened message-base object.
#pragma once
#include <memory>
#include <string_view>

#include "msgbase/msg_base.h"

namespace tv::msgbase {

enum class MakeStatus { Opened, InvalidType, OpenFailed };

struct MadeMsgBase {
  MakeStatus status = MakeStatus::InvalidType;
  ErrorCode openError = 0;         // OpenArea's result when it failed
  std::unique_ptr<MsgBase> base;   // set when status is Opened
};

// Upper-cases the identifier, picks the class by its first letter (tested in
// the order H, S, F, E, J), binds it to characters 2 to 129 and opens it.
MadeMsgBase MakeMsgBase(std::string_view areaId);

// The same without opening: for creating an area. nullptr for an unknown
// letter.
std::unique_ptr<MsgBase> NewBoundMsgBase(std::string_view areaId);

}  // namespace tv::msgbase
