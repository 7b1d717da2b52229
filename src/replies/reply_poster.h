// Posts the replies of the outbox in the reply area, through the factory
// and MsgBase like every other write. Each reply carries its id in a
// control line "^ATARVELIN-REPLY: <id>"; its post is announced in the
// outbox before the save and confirmed after it, so that a reply whose
// save a stop may have cut off is looked for in the area by its id before
// it is posted again. A post that fails (the area locked past its
// retries, a full disk, a damaged area) is logged and left, with the
// replies after it, for the next run.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "replies/reply_outbox.h"

namespace tv::replies {

inline constexpr const char* kReplyIdKludge = "TARVELIN-REPLY:";

struct ReplyPlace {
  std::string area;  // type letter + designation
  std::string from;
  bool privateFlag = true;
};

// Why the replies of the fax area `faxArea` cannot go to `replyArea`: an
// unknown type letter or a bad designation, the fax area itself (every
// message there is taken for a request), or an area that cannot be opened;
// nothing when they can.
std::optional<std::string> ReplyAreaFault(const std::string& replyArea, const std::string& faxArea);

// The faults of ReplyAreaFault that are found without opening the area.
std::optional<std::string> ReplyAreaPlaceFault(const std::string& replyArea, const std::string& faxArea);

using LogLine = std::function<void(const std::string&)>;

// Posts every reply not posted yet, oldest first; the number posted.
int PostReplies(ReplyOutbox& outbox, const ReplyPlace& place, const LogLine& log);

}  // namespace tv::replies
