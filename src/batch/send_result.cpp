/*
 * Turns the result line of a send program into a SendResult and answers questions about it.
 * ReadSendResult picks the last line of the file that is not blank and hands it to
 * ParseSendResult, which needs a known first word and then collects fields with ReadField. Text
 * that is no field is skipped, while an unknown first word gives no result at all.
 */
#include "batch/send_result.h"

#include <array>
#include <utility>

#include "common/dos_text_file.h"
#include "common/text_helpers.h"

namespace tv::batch {
namespace {

// Read both ways: ParseSendResult finds the word for a text, WordText the text for a word.
constexpr std::array<std::pair<SendWord, std::string_view>, 7> kWords = {{{SendWord::kSent, "sent"},
                                                                          {SendWord::kQueued, "queued"},
                                                                          {SendWord::kBusy, "busy"},
                                                                          {SendWord::kNoAnswer, "no-answer"},
                                                                          {SendWord::kNoCarrier, "no-carrier"},
                                                                          {SendWord::kNoDevice, "no-device"},
                                                                          {SendWord::kFailed, "failed"}}};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

// key=value or key="value with blanks" from `at`; false when the text there
// is no field.
bool ReadField(std::string_view text, std::size_t& at, std::map<std::string, std::string>& fields) {
  // The next equals sign may belong to a later word: in "foo pages=3" the key would be "foo
  // pages", which the blank in it rules out. On each false return `at` and the fields are
  // untouched, so the caller can skip the word itself.
  const std::size_t equals = text.find('=', at);
  if (equals == std::string_view::npos || equals == at) return false;
  const std::string_view key = text.substr(at, equals - at);
  for (const char c : key)
    if (IsBlank(c) || c == '"') return false;
  std::size_t end = equals + 1;
  std::string value;
  if (end < text.size() && text[end] == '"') {
    const std::size_t close = text.find('"', end + 1);
    if (close == std::string_view::npos) return false;
    value = text.substr(end + 1, close - end - 1);
    end = close + 1;
  } else {
    while (end < text.size() && !IsBlank(text[end])) ++end;
    value = text.substr(equals + 1, end - equals - 1);
  }
  // When a key is given twice, the later value replaces the earlier one.
  fields[std::string(key)] = value;
  at = end;
  return true;
}

}  // namespace

std::string SendResult::Field(const std::string& key) const {
  const auto found = fields.find(key);
  return found == fields.end() ? "" : found->second;
}

// A job id goes into the environment of a program: printable, no blanks.
bool SendResult::IsFollowable() const {
  constexpr std::size_t kMaxJobId = 64;
  const std::string job = Field("job");
  if (word != SendWord::kQueued || common::UpperCase(Field("follow")) != "YES") return false;
  if (job.empty() || job.size() > kMaxJobId) return false;
  // Bytes from 128 on fail as well: they are below the blank where char is signed and above the
  // tilde where it is not.
  for (const char c : job)
    if (c <= ' ' || c > '~') return false;
  return true;
}

std::string_view WordText(SendWord word) {
  for (const auto& [w, text] : kWords)
    if (w == word) return text;
  return "failed";
}

std::optional<SendResult> ParseSendResult(std::string_view line) {
  std::size_t at = SkipBlanks(line, 0);
  std::size_t end = at;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  // Case does not matter, but the whole word must match. A blank line gives an empty word, which
  // is not in the table.
  const std::string word = common::UpperCase(line.substr(at, end - at));
  SendResult result;
  bool known = false;
  for (const auto& [w, text] : kWords)
    if (common::UpperCase(text) == word) result.word = w, known = true;
  if (!known) return std::nullopt;
  for (at = SkipBlanks(line, end); at < line.size(); at = SkipBlanks(line, at)) {
    // `at` stands on a character that is not blank, so skipping moves it forward by at least one
    // and the loop ends.
    if (!ReadField(line, at, result.fields)) {  // a word that is no field is passed over
      while (at < line.size() && !IsBlank(line[at])) ++at;
    }
  }
  return result;
}

std::optional<SendResult> ReadSendResult(const std::string& dosName) {
  common::TextReader reader;
  if (!reader.OpenIfPresent(dosName, platform::Links::kRefuse)) return std::nullopt;
  std::string last;
  while (!reader.AtEnd()) {
    const std::string line = reader.ReadLine();
    // Blank lines at the end do not hide the result. If the last line with text has an unknown
    // word, no earlier line is tried.
    if (!common::TrimBoth(line).empty()) last = line;
  }
  reader.Close();
  return ParseSendResult(last);
}

}  // namespace tv::batch
