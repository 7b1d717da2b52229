#include "msgbase/factory/make_msg_base.h"

#include <string>

#include "msgbase/ezycom/ezycom_msg_base.h"
#include "msgbase/fido/fido_msg_base.h"
#include "msgbase/header_helpers.h"
#include "msgbase/hudson/hudson_msg_base.h"
#include "msgbase/jam/jam_msg_base.h"
#include "msgbase/squish/squish_msg_base.h"

namespace tv::msgbase {
namespace {

// One constructor per type letter, tested in the order H, S, F, E, J; any
// other letter is refused.
std::unique_ptr<MsgBase> NewForLetter(char letter) {
  switch (letter) {
    case 'H':
      return std::make_unique<HudsonMsgBase>();
    case 'S':
      return std::make_unique<SquishMsgBase>();
    case 'F':
      return std::make_unique<FidoMsgBase>();
    case 'E':
      return std::make_unique<EzycomMsgBase>();
    case 'J':
      return std::make_unique<JamMsgBase>();
    default:
      return nullptr;
  }
}

}  // namespace

std::unique_ptr<MsgBase> NewBoundMsgBase(std::string_view areaId) {
  // Only a to z change: the C library's toupper would follow the terminal's
  // locale and could change the bytes of a directory name above 127.
  const std::string id = UpperText(areaId);
  if (id.empty()) return nullptr;
  std::unique_ptr<MsgBase> base = NewForLetter(id[0]);
  if (base) base->BindArea(std::string_view(id).substr(1, 128));
  return base;
}

MadeMsgBase MakeMsgBase(std::string_view areaId) {
  MadeMsgBase made;
  made.base = NewBoundMsgBase(areaId);
  if (!made.base) return made;
  made.openError = made.base->OpenArea();
  if (made.openError != 0) {
    made.status = MakeStatus::OpenFailed;
    made.base.reset();
  } else {
    made.status = MakeStatus::Opened;
  }
  return made;
}

}  // namespace tv::msgbase
