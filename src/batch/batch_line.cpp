/*
 * Turns one line of batch text into a BatchLine and runs nothing. ParseBatchLine keeps the number
 * and the raw text and hands the line to ParseCommand, which settles its kind; an IF goes on to
 * ParseIf, which stores the condition and gives the remaining text back to ParseCommand. The line
 * passes through these calls by value, and nothing is remembered from one line to the next.
 */
#include "batch/batch_line.h"

#include <charconv>

#include "common/text_helpers.h"

namespace tv::batch {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

// The first word: up to a blank or a tab.
std::string_view FirstWord(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  return text.substr(0, end);
}

std::string_view AfterFirstWord(std::string_view text) { return SkipBlanks(text.substr(FirstWord(text).size())); }

// What a line holds that only a shell could honour; empty when nothing.
std::string ShellOnlyFeature(std::string_view text) {
  if (text.find('|') != std::string_view::npos) return "a pipe";
  if (text.find_first_of("<>") != std::string_view::npos) return "a redirection";
  if (text.find('%') != std::string_view::npos) return "a % variable";
  return "";
}

// Number and raw text survive a refusal; the condition and words go, so a half-read IF or DEL
// leaves nothing to act on.
BatchLine Refused(BatchLine line, std::string why) {
  line.kind = LineKind::kRefused;
  line.condition.reset();
  line.words.clear();
  line.refusal = std::move(why);
  return line;
}

std::optional<int> LevelOf(std::string_view word) {
  int level = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), level);
  // The whole word must be a number from 0 to 255: "12" gives 12, while "1x", "-1" and "256" give
  // nothing.
  if (error != std::errc() || end != word.data() + word.size() || level < 0 || level > 255) return std::nullopt;
  return level;
}

BatchLine ParseCommand(BatchLine line, std::string_view command);

// IF [NOT] ERRORLEVEL n command
BatchLine ParseIf(BatchLine line, std::string_view rest) {
  ErrorLevelTest test;
  if (common::UpperCase(FirstWord(rest)) == "NOT") {
    test.negated = true;
    rest = AfterFirstWord(rest);
  }
  if (common::UpperCase(FirstWord(rest)) != "ERRORLEVEL") return Refused(line, "an IF other than IF ERRORLEVEL");
  rest = AfterFirstWord(rest);
  const std::optional<int> level = LevelOf(FirstWord(rest));
  rest = AfterFirstWord(rest);
  if (!level || rest.empty()) return Refused(line, "an IF ERRORLEVEL without a level and a command");
  // A BatchLine has room for one condition, so a second IF cannot be kept beside the first.
  if (line.condition) return Refused(line, "an IF inside an IF");
  test.level = *level;
  line.condition = test;
  return ParseCommand(std::move(line), rest);
}

BatchLine ParseEcho(BatchLine line, std::string_view word, std::string_view rest) {
  const std::string upper = common::UpperCase(rest);
  // Only a bare ECHO can be a switch: "ECHO OFF" is one, "ECHO. OFF" shows text.
  if (word.size() == 4 && (upper == "OFF" || upper == "ON")) {
    line.kind = LineKind::kEchoSwitch;
    return line;
  }
  line.kind = LineKind::kEcho;
  // Text glued to "ECHO." is joined to the rest: "ECHO.Hi there" has the word "ECHO.Hi" and the
  // rest "there", which gives "Hi there".
  line.words = {word.size() > 4 ? std::string(word.substr(5)) + (rest.empty() ? "" : " " + std::string(rest))
                                : std::string(rest)};
  return line;
}

BatchLine ParseCommand(BatchLine line, std::string_view command) {
  command = SkipBlanks(command);
  while (!command.empty() && command.front() == '@') command = SkipBlanks(command.substr(1));
  if (command.empty()) return line;
  const std::string_view word = FirstWord(command);
  const std::string keyword = common::UpperCase(word);
  // Remarks are settled before the shell check, so "REM a > b" stays a remark and is not refused.
  if (keyword == "REM" || command.front() == ':') {
    line.kind = LineKind::kRemark;
    return line;
  }
  // The check covers the whole command, quoted parts and the command behind an IF included.
  if (const std::string feature = ShellOnlyFeature(command); !feature.empty()) return Refused(line, feature);
  const std::string_view rest = AfterFirstWord(command);
  if (keyword == "IF") return ParseIf(std::move(line), rest);
  if (keyword == "GOTO") return Refused(line, "GOTO");
  if (keyword == "CALL") return Refused(line, "CALL");
  if (keyword == "ECHO" || keyword.rfind("ECHO.", 0) == 0) return ParseEcho(std::move(line), word, rest);
  if (keyword == "DEL" || keyword == "ERASE") {
    line.kind = LineKind::kDelete;
    // "DEL /Q A.TXT" leaves just A.TXT; a line with nothing but switches is refused below.
    for (std::string& target : SplitWords(rest))
      if (!target.empty() && !IsSwitch(target)) line.words.push_back(std::move(target));
    if (line.words.empty()) return Refused(line, "a DEL without a file");
    return line;
  }
  line.kind = LineKind::kExternal;
  line.words = SplitWords(command);
  return line;
}

}  // namespace

BatchLine ParseBatchLine(std::string_view text, int number) {
  BatchLine line;
  line.number = number;
  line.text = std::string(text);
  return ParseCommand(std::move(line), text);
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
      // A quote alone starts a word, so "" yields an empty argument and does not vanish.
      inWord = true;
    } else if (IsBlank(c) && !quoted) {
      if (inWord) words.push_back(std::move(word));
      // A moved-from string has no promised content, so it is cleared before the next word.
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  // An unclosed quote runs to the end of the line, blanks included.
  if (inWord) words.push_back(std::move(word));
  return words;
}

bool IsSwitch(std::string_view word) {
  if (word.size() != 2 || word[0] != '/') return false;
  const char letter = word[1];
  return (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
}

}  // namespace tv::batch
