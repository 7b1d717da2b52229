// Tarvelin.ini: the settings of the batch runner's fax queue, beside
// Tarvelin.cfg in Tarvelin's directory. Optional; a DOS text file of lines
//   key = value
// with blank lines and lines starting with ";" or "#" passed over. Keys, in
// any letter case:
//   tries      tries of a job that failed other than busy / no answer (1-99, 3)
//   dials      tries that found the line busy or unanswered (1-99, 12)
//   waits      minutes before each further try, the last one repeating
//              (0-10080 each, up to 20 of them; "5 15 60"; "0": no wait)
//   keep-days  days a finished job, or a request the fax run rejected,
//              stays in the status listing (0-3650, 30)
//   follow-days  days a job handed to a fax server is followed there before
//              it is given up without the server's verdict (1-365, 3)
//   reply-area     the area callers are told in of their requests: a type
//                  letter and the format's designation, as line 5 of
//                  Tarvelin.cfg (none: no replies)
//   reply-from     the name replies come from (the board name of line 2)
//   reply-private  yes or no: replies flagged private where the format
//                  has the flag (yes)
//   reply-texts    a file of the operator's own reply texts (none: the
//                  built-in ones)
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tv::config {

inline constexpr const char* kRunnerSettingsName = "Tarvelin.ini";

struct RunnerSettings {
  int tries = 3;
  int dials = 12;
  std::vector<int> waitMinutes{5, 15, 60};
  int keepDays = 30;
  int followDays = 3;
  std::string replyArea;
  std::string replyFrom;
  bool replyPrivate = true;
  std::string replyTexts;

  // Minutes before the try after `triesSoFar` tries (1 = before the second).
  int WaitBeforeTry(int triesSoFar) const;
  // The earliest time (seconds) a finished job or a rejection may have
  // ended and still be listed at `now`: keep-days before it.
  std::int64_t ListedSince(std::int64_t now) const;
};

// The settings from `text` (the lines of the file); on a bad line nothing,
// and `error` says which line and what is allowed.
std::optional<RunnerSettings> ParseRunnerSettings(const std::vector<std::string>& lines, std::string& error);

// Reads Tarvelin.ini from the current directory; no file gives the defaults.
// A bad line: nothing, with the error text.
std::optional<RunnerSettings> LoadRunnerSettings(std::string& error);

}  // namespace tv::config
