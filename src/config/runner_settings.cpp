/*
 * Turns the lines of Tarvelin.ini into a RunnerSettings, starting from the defaults.
 * ParseRunnerSettings splits each line at its "=", Allowed decides whether the key is known, and
 * Apply checks the value and stores it. The result is all or nothing: the first bad line ends the
 * parse with an error text, and the good lines before it are dropped.
 */
#include "config/runner_settings.h"

#include <algorithm>
#include <charconv>

#include "common/dos_text_file.h"
#include "common/text_helpers.h"

namespace tv::config {
namespace {

constexpr int kMaxWaits = 20;
constexpr const char* kKeys = "tries, dials, waits, keep-days, follow-days, reply-area, reply-from, reply-private, reply-texts";
constexpr int kMaxWaitMinutes = 7 * 24 * 60;
constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

std::optional<int> WholeNumber(std::string_view text, int low, int high) {
  int value = 0;
  // from_chars stops at the first character it cannot use, so the end is compared as well: "15x"
  // would otherwise count as 15. It takes no leading "+" or blank, and a number too large for an
  // int comes back as an error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

std::optional<std::vector<int>> Waits(std::string_view text) {
  std::vector<int> waits;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    // The last number has no blank after it; min turns the npos of that search into the end of the
    // text.
    const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
    const std::optional<int> minutes = WholeNumber(text.substr(start, end - start), 0, kMaxWaitMinutes);
    // One bad number or a 21st one refuses the whole list, and the waits set before stay as they
    // were.
    if (!minutes || static_cast<int>(waits.size()) == kMaxWaits) return std::nullopt;
    waits.push_back(*minutes);
    at = end;
  }
  if (waits.empty()) return std::nullopt;
  return waits;
}

// What a key allows, for the error text; empty for an unknown key.
std::string Allowed(const std::string& key) {
  // A text returned here is also what makes a key known. The limits are written out by hand and
  // must follow the constants: 10080 is kMaxWaitMinutes, 20 is kMaxWaits and 35 is kMaxReplyName.
  if (key == "TRIES" || key == "DIALS") return "a whole number from 1 to 99";
  if (key == "WAITS") return "1 to 20 numbers of minutes from 0 to 10080, such as 5 15 60";
  if (key == "KEEP-DAYS") return "a whole number of days from 0 to 3650";
  if (key == "FOLLOW-DAYS") return "a whole number of days from 1 to 365";
  if (key == "REPLY-AREA") return "a type letter and an area, as line 5 of Tarvelin.cfg";
  if (key == "REPLY-FROM") return "a name of 1 to 35 characters";
  if (key == "REPLY-PRIVATE") return "yes or no";
  if (key == "REPLY-TEXTS") return "the name of a file";
  return "";
}

constexpr std::size_t kMaxReplyName = 35;

bool ApplyReplyKey(const std::string& key, const std::string& value, RunnerSettings& settings) {
  // No reply key can be set to nothing; leaving its line out keeps the default.
  if (value.empty()) return false;
  if (key == "REPLY-PRIVATE") {
    const std::string word = common::UpperCase(value);
    if (word != "YES" && word != "NO") return false;
    settings.replyPrivate = word == "YES";
    return true;
  }
  if (key == "REPLY-FROM" && value.size() > kMaxReplyName) return false;
  (key == "REPLY-AREA" ? settings.replyArea : key == "REPLY-FROM" ? settings.replyFrom : settings.replyTexts) = value;
  return true;
}

bool Apply(const std::string& key, const std::string& value, RunnerSettings& settings) {
  // rfind at position 0 is a test of the start only. These keys hold texts or yes/no, so they must
  // not reach the number parsing below.
  if (key.rfind("REPLY-", 0) == 0) return ApplyReplyKey(key, value, settings);
  if (key == "WAITS") {
    const std::optional<std::vector<int>> waits = Waits(value);
    if (waits) settings.waitMinutes = *waits;
    return waits.has_value();
  }
  // Only TRIES, DIALS, KEEP-DAYS and FOLLOW-DAYS get this far. A new key known to Allowed but
  // without a branch of its own would be read as 1 to 99 and stored in keepDays.
  const bool keepDays = key == "KEEP-DAYS", followDays = key == "FOLLOW-DAYS";
  const std::optional<int> number = WholeNumber(value, keepDays ? 0 : 1, keepDays ? 3650 : followDays ? 365 : 99);
  if (!number) return false;
  (key == "TRIES"   ? settings.tries
   : key == "DIALS" ? settings.dials
   : followDays     ? settings.followDays
                    : settings.keepDays) = *number;
  return true;
}

std::string LineError(std::size_t number, const std::string& line, const std::string& what) {
  return std::string(kRunnerSettingsName) + " line " + std::to_string(number) + " (" + common::OnOneLine(line) +
         "): " + what;
}

}  // namespace

int RunnerSettings::WaitBeforeTry(int triesSoFar) const {
  // Both tests guard the index below: size() - 1 would wrap on an empty list, and triesSoFar - 1
  // would become a huge unsigned number.
  if (waitMinutes.empty() || triesSoFar < 1) return 0;
  // With waits 5 15 60, one try so far gives 5 and three give 60; four would be index 3, which is
  // held at 2 and gives 60 again.
  return waitMinutes[std::min<std::size_t>(static_cast<std::size_t>(triesSoFar - 1), waitMinutes.size() - 1)];
}

std::int64_t RunnerSettings::ListedSince(std::int64_t now) const {
  return now - static_cast<std::int64_t>(keepDays) * kSecondsPerDay;
}

std::optional<RunnerSettings> ParseRunnerSettings(const std::vector<std::string>& lines, std::string& error) {
  RunnerSettings settings;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Trimmed before the test for ";" and "#", so an indented comment is passed over too.
    const std::string line = common::TrimBoth(lines[i]);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    // The first "=" splits the line, so a value may hold more of them. A key given twice takes the
    // later value.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      error = LineError(i + 1, line, "not a line 'key = value' (keys: " + std::string(kKeys) + ")");
      return std::nullopt;
    }
    const std::string key = common::UpperCase(common::TrimBoth(line.substr(0, equals)));
    const std::string value = common::TrimBoth(line.substr(equals + 1));
    const std::string allowed = Allowed(key);
    if (allowed.empty()) {
      error = LineError(i + 1, line, "unknown key (keys: " + std::string(kKeys) + ")");
      return std::nullopt;
    }
    if (!Apply(key, value, settings)) {
      error = LineError(i + 1, line, common::TrimBoth(line.substr(0, equals)) + " must be " + allowed);
      return std::nullopt;
    }
  }
  return settings;
}

std::optional<RunnerSettings> LoadRunnerSettings(std::string& error) {
  common::TextReader reader;
  // An absent file is no error: the defaults come back and the error text is left alone.
  if (!reader.OpenIfPresent(kRunnerSettingsName)) return RunnerSettings{};
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
  reader.Close();
  return ParseRunnerSettings(lines, error);
}

}  // namespace tv::config
