// What a caller is told of a fax request: the reply's subject and its text,
// from a text per verdict with caret placeholders:
//   ^N the fax number        ^S the fax's subject    ^R the recipient
//   ^D the date it was left  ^W the reason           ^P the pages
//   ^T the time of the verdict                       ^M the receiving station
//   ^^ a caret
// A line with a placeholder that has no value here (no pages known, say)
// is left out. The operator's texts file (reply-texts in Tarvelin.ini)
// replaces the built-in texts of the verdicts it names: a line "[verdict]"
// starts a text, which runs to the next such line; the verdicts are
// bad-number, barred, long-distance, not-listed, sent, handed-over,
// given-up and removed.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tv::replies {

enum class Verdict { kBadNumber, kBarred, kLongDistance, kNotListed, kSent, kHandedOver, kGivenUp, kRemoved };

struct RequestFacts {
  std::string sender;     // as the caller wrote the name
  std::string number;     // as the caller wrote it
  std::string subject;    // the fax's own subject
  std::string recipient;  // who the fax is for
  std::string dateLeft;   // "12/31/26 23:05", as the exported file has it
  std::string reason, pages, time, station;
};

std::string_view VerdictName(Verdict verdict);

// "Your fax to 555-1212: Happy Birthday".
std::string ReplySubject(const RequestFacts& facts);

// What an exported file's header says of the request: "Date:", "To:" and
// "Subj:"; nothing is changed of what the file does not say.
void ReadRequestFacts(const std::string& path, RequestFacts& facts);

// The text template of each verdict, the built-in ones unless replaced.
class ReplyTexts {
 public:
  ReplyTexts();
  // Reads the operator's file; nothing, with `error` saying why, when it
  // cannot be read or names a verdict there is none of.
  static std::optional<ReplyTexts> Load(const std::string& dosName, std::string& error);
  // The text, its lines ending in CR.
  std::string Expand(Verdict verdict, const RequestFacts& facts) const;

 private:
  std::map<Verdict, std::string> texts_;  // lines separated by LF
};

}  // namespace tv::replies
