// The control bytes of DOS text, in files and in message text alike.
#pragma once

namespace tv::platform {

inline constexpr char kCr = 13;   // ends a line
inline constexpr char kLf = 10;   // after a CR in a file; skipped in message text
inline constexpr char kSoftCr = static_cast<char>(141);  // the soft return of the message editors
inline constexpr char kCtrlA = 1;  // starts a control line of a message

}  // namespace tv::platform
