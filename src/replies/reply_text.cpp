/*
 * Builds the subject and text of a caller's reply from a template per verdict and the facts of the
 * request. ReplyTexts starts with the built-in templates, and Load replaces those that the
 * operator's file names. Expand then takes a template line by line, and ExpandLine fills in the
 * placeholders or drops the line. ReadRequestFacts fills empty facts from the header of an
 * exported file.
 */
#include "replies/reply_text.h"

#include <array>
#include <utility>

#include "common/dos_text_file.h"
#include "common/text_helpers.h"

namespace tv::replies {
namespace {

constexpr char kCaret = '^';
constexpr char kCr = '\r';
constexpr int kExportHeaderLines = 8;  // an exported file's header ends within them

struct BuiltIn {
  Verdict verdict;
  const char* name;
  const char* text;
};

// Added to each built-in text but not to the operator's, which have to name these placeholders
// themselves. The first LF ends the text's last line, the second makes a blank line.
constexpr const char* kDetails =
    "\n\n"
    "  Fax number: ^N\n"
    "  For:        ^R\n"
    "  Subject:    ^S\n"
    "  Left on:    ^D";

const std::array<BuiltIn, 8>& BuiltIns() {
  static const std::array<BuiltIn, 8> texts = {{
      {Verdict::kBadNumber, "bad-number",
       "Your fax was not sent: the fax number \"^N\" cannot be dialled.\n"
       "A fax number holds only digits and the signs - + ( ) and begins with a\n"
       "digit, + or (. Please leave your request again with the number written so."},
      {Verdict::kBarred, "barred",
       "Your fax was not sent: that number cannot be faxed from this board."},
      {Verdict::kLongDistance, "long-distance",
       "Your fax was not sent: long-distance faxes are for callers allowed them.\n"
       "Ask the sysop if you need to send one."},
      {Verdict::kNotListed, "not-listed",
       "Your fax was not sent: the number is not one this board faxes to."},
      {Verdict::kSent, "sent",
       "Your fax was sent on ^T.\n"
       "  Pages:       ^P\n"
       "  Received by: ^M"},
      {Verdict::kHandedOver, "handed-over",
       "Your fax was handed to the fax server on ^T, which sends it."},
      {Verdict::kGivenUp, "given-up",
       "Your fax could not be sent and has been given up:\n^W."},
      {Verdict::kRemoved, "removed",
       "Your fax was removed from the fax queue by the sysop on ^T before it could be sent."},
  }};
  return texts;
}

std::string ValueOf(char letter, const RequestFacts& facts) {
  // Clearing bit 0x20 folds a small letter to its capital, so "^n" works as "^N" (0x6E becomes
  // 0x4E). An unknown letter gives an empty value, and ExpandLine then leaves its line out.
  switch (letter & ~0x20) {
    case 'N': return facts.number;
    case 'S': return facts.subject;
    case 'R': return facts.recipient;
    case 'D': return facts.dateLeft;
    case 'W': return facts.reason;
    case 'P': return facts.pages;
    case 'T': return facts.time;
    case 'M': return facts.station;
    default: return "";
  }
}

// The line with its placeholders filled in; nothing when one has no value.
std::optional<std::string> ExpandLine(std::string_view line, const RequestFacts& facts) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A caret at the very end of a line has no letter after it and is kept as plain text.
    if (line[i] != kCaret || i + 1 == line.size()) {
      out += line[i];
      continue;
    }
    const char letter = line[++i];
    if (letter == kCaret) {
      out += kCaret;
      continue;
    }
    const std::string value = common::OnOneLine(ValueOf(letter, facts));
    // One placeholder without a value drops the whole line, label included: with no pages known, "
    // Pages:       ^P" vanishes instead of standing there unfilled.
    if (value.empty()) return std::nullopt;
    out += value;
  }
  return out;
}

std::optional<Verdict> VerdictNamed(std::string_view name) {
  for (const BuiltIn& text : BuiltIns())
    if (common::UpperCase(name) == common::UpperCase(text.name)) return text.verdict;
  return std::nullopt;
}

std::string HeaderValue(const std::string& line, std::string_view label) {
  // The label must stand at the start of the line in this exact letter case. A line shorter than
  // the label simply does not match.
  if (line.compare(0, label.size(), label) != 0) return "";
  return common::TrimBoth(line.substr(label.size()));
}

}  // namespace

void ReadRequestFacts(const std::string& path, replies::RequestFacts& facts) {
  common::TextReader reader;
  // A file that cannot be opened leaves the facts as they were.
  if (reader.Open(path) != platform::kOk) return;
  for (int i = 0; i < kExportHeaderLines && !reader.AtEnd(); ++i) {
    const std::string line = reader.ReadLine();
    // The first empty line ends the header, so a "To:" in the text below it is not taken for a
    // fact.
    if (line.empty()) break;
    // Only empty facts are filled: a value the caller has set, or an earlier line has given, is
    // kept.
    if (facts.dateLeft.empty()) facts.dateLeft = HeaderValue(line, "Date:");
    if (facts.recipient.empty()) facts.recipient = HeaderValue(line, "To:");
    if (facts.subject.empty()) facts.subject = HeaderValue(line, "Subj:");
  }
  reader.Close();
}

std::string_view VerdictName(Verdict verdict) {
  for (const BuiltIn& text : BuiltIns())
    if (text.verdict == verdict) return text.name;
  return "";
}

std::string ReplySubject(const RequestFacts& facts) {
  const std::string number = common::OnOneLine(facts.number), subject = common::OnOneLine(facts.subject);
  return "Your fax to " + number + (subject.empty() ? "" : ": " + subject);
}

ReplyTexts::ReplyTexts() {
  // Gives each of the eight verdicts a text, and Load only overwrites entries; Expand relies on
  // this, since at() throws for a missing key.
  for (const BuiltIn& text : BuiltIns()) texts_[text.verdict] = std::string(text.text) + kDetails;
}

std::optional<ReplyTexts> ReplyTexts::Load(const std::string& dosName, std::string& error) {
  common::TextReader reader;
  if (reader.Open(dosName) != platform::kOk) {
    error = "the reply texts file " + dosName + " cannot be read";
    return std::nullopt;
  }
  ReplyTexts texts;
  // Empty until the first "[verdict]" line; what stands before that line is ignored.
  std::optional<Verdict> current;
  std::map<Verdict, std::string> read;
  for (int number = 1; !reader.AtEnd(); ++number) {
    const std::string line = reader.ReadLine();
    const std::string trimmed = common::TrimBoth(line);
    // More than two characters are needed, so "[]" is ordinary text. Any longer line in brackets
    // counts as a heading, even inside a text, and an unknown name fails the whole load.
    if (trimmed.size() > 2 && trimmed.front() == '[' && trimmed.back() == ']') {
      current = VerdictNamed(trimmed.substr(1, trimmed.size() - 2));
      if (!current) {
        error = "the reply texts file " + dosName + " line " + std::to_string(number) + " names no verdict (" +
                common::OnOneLine(trimmed) +
                "; verdicts: bad-number, barred, long-distance, not-listed, sent, handed-over, given-up, removed)";
        reader.Close();
        return std::nullopt;
      }
      // A verdict named twice starts afresh, so its last text counts.
      read[*current].clear();
    } else if (current) {
      // The LF goes before a line, and only once there is text, so blank lines at the start
      // disappear while those in the middle stay: "Hi", "", "Bye" gives "Hi\n\nBye". Only the
      // right end is trimmed, which keeps indentation.
      read[*current] += (read[*current].empty() ? "" : "\n") + common::TrimRight(line);
    }
  }
  reader.Close();
  // Blank lines at the end, such as those before the next heading, are removed. Verdicts the file
  // does not name keep their built-in text.
  for (auto& [verdict, text] : read) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    texts.texts_[verdict] = text;
  }
  return texts;
}

std::string ReplyTexts::Expand(Verdict verdict, const RequestFacts& facts) const {
  const std::string& text = texts_.at(verdict);
  std::string out;
  std::size_t start = 0;
  // The <= lets an empty last line through. For "A\nB" start takes the values 0 and 2, then 4 ends
  // the loop; an empty template yields a single CR.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (const std::optional<std::string> line = ExpandLine(std::string_view(text).substr(start, end - start), facts))
      out += *line + kCr;
    start = end + 1;
  }
  return out;
}

}  // namespace tv::replies
