// Readable names for the error codes of the message-base layer.
#pragma once
#include <string>

#include "msgbase/msg_base.h"

namespace tv::msgbase {

// "error 2 (file not found)" for a DOS error number the system knows,
// "error 5000" for a code of a format.
std::string DescribeError(ErrorCode code);

}  // namespace tv::msgbase
