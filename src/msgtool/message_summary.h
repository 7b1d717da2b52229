// The header fields of a loaded message, as the tool shows them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/msg_base.h"

namespace tv::msgtool {

struct MessageSummary {
  std::int32_t number = 0;
  std::string date, time;  // "MM-DD-YY", "HH:MM" as the area gives them
  std::string from, to, subject;
  std::vector<std::string> attributes;  // names of the attributes that are set
  msgbase::NetAddress orig, dest;
  std::int32_t replyTo = 0, nextReply = 0;
};

// Reads the fields of the header the base has loaded (LoadHeader).
MessageSummary SummaryOfLoaded(msgbase::MsgBase& base);

}  // namespace tv::msgtool
