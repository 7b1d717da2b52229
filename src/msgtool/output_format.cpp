/*
 * Lays out message summaries as an aligned table or as a block of labelled lines. Both table
 * passes build their cells with ListRow, so a message is measured in the same form as it is
 * printed. Column widths start from the headings and grow with each Measure, while Heading and
 * Line only read them; measuring must therefore be finished before the first line is made.
 * FormatMessageList runs both passes over a vector, and RunList runs them over the area itself.
 */
#include "msgtool/output_format.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "msgbase/header_helpers.h"

namespace tv::msgtool {
namespace {

constexpr std::size_t kColumns = MessageListTable::kColumns;
constexpr std::string_view kNoMessages = "No messages.\n";
constexpr std::string_view kGap = "  ";
// The order must match the cells of ListRow, since headings and values meet only by index.
constexpr std::array<std::string_view, kColumns> kHeadings = {"No.", "Date",    "Time",      "From",
                                                              "To",  "Subject", "Attributes"};
constexpr std::size_t kNumberColumn = 0;

using Row = std::array<ShownText, MessageListTable::kColumns>;

std::string JoinedAttributes(const std::vector<std::string>& attributes) {
  std::string joined;
  for (const std::string& name : attributes) {
    if (!joined.empty()) joined += ' ';
    joined += name;
  }
  return joined;
}

Row ListRow(const MessageSummary& m, Charset charset) {
  return {ShowText(std::to_string(m.number), charset),
          ShowText(m.date, charset),
          ShowText(m.time, charset),
          ShowText(m.from, charset),
          ShowText(m.to, charset),
          ShowText(m.subject, charset),
          ShowText(JoinedAttributes(m.attributes), charset)};
}

Row HeadingRow() {
  Row row;
  for (std::size_t c = 0; c < kColumns; ++c) row[c] = ShowText(kHeadings[c], Charset::Board);
  return row;
}

// Padding follows the shown width of a cell, not its length in bytes, because the two can differ
// once ShowText has converted the text.
std::string RowLine(const Row& row, const std::array<std::size_t, kColumns>& widths) {
  std::string line;
  for (std::size_t c = 0; c < kColumns; ++c) {
    // The widths are unsigned: a cell of 12 in a column measured as 10 would wrap to a huge count
    // without max(); with it the fill is 0 and the cell just sticks out.
    const std::string fill(std::max(widths[c], row[c].width) - row[c].width, ' ');
    if (c > 0) line += kGap;
    // Numbers are aligned right and the other columns left: 7 in a column of width 3 gets its two
    // spaces in front.
    line += c == kNumberColumn ? fill + row[c].text : row[c].text + fill;
  }
  // Drops the padding after the last filled cell. For a line of spaces alone, npos + 1 is 0 and
  // the whole line is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  return line + "\n";
}

std::string FieldLine(std::string_view label, const std::string& value) {
  std::string line(label);
  // The longest label, "Destination:", has 12 characters, so 13 leaves it one space; a label of
  // more than 13 would be cut.
  line.resize(13, ' ');
  return line + value + "\n";
}

}  // namespace

// Starting from the headings keeps each column at least as wide as its title, such as 7 for
// "Subject", however short the values are.
MessageListTable::MessageListTable(Charset charset) : charset_(charset) { Widen(HeadingRow()); }

void MessageListTable::Measure(const MessageSummary& message) {
  Widen(ListRow(message, charset_));
  measured_ = true;
}

// Before any Measure this is the complete output, which is why RunList stops after it when
// HasMessages() is false.
std::string MessageListTable::Heading() const { return measured_ ? RowLine(HeadingRow(), widths_) : std::string(kNoMessages); }

std::string MessageListTable::Line(const MessageSummary& message) const {
  return RowLine(ListRow(message, charset_), widths_);
}

// Widths never shrink, so the order in which messages are measured does not matter.
void MessageListTable::Widen(const std::array<ShownText, kColumns>& row) {
  for (std::size_t c = 0; c < kColumns; ++c) widths_[c] = std::max(widths_[c], row[c].width);
}

std::string FormatMessageList(const std::vector<MessageSummary>& messages, Charset charset) {
  MessageListTable table(charset);
  for (const MessageSummary& m : messages) table.Measure(m);
  std::string text = table.Heading();
  for (const MessageSummary& m : messages) text += table.Line(m);
  return text;
}

std::string FormatMessageHeader(const MessageSummary& m, Charset charset) {
  std::string header;
  header += FieldLine("Message:", std::to_string(m.number));
  header += FieldLine("Date:", ShowText(m.date + " " + m.time, charset).text);
  header += FieldLine("From:", ShowText(m.from, charset).text);
  header += FieldLine("To:", ShowText(m.to, charset).text);
  header += FieldLine("Subject:", ShowText(m.subject, charset).text);
  // Attribute names are the tool's own words, not message bytes, and so skip ShowText here.
  header += FieldLine("Attributes:", m.attributes.empty() ? "none" : JoinedAttributes(m.attributes));
  // A default address stands for "not set", as 0 does for the reply links below.
  const msgbase::NetAddress none{};
  if (m.orig != none) header += FieldLine("Origin:", msgbase::AddressText(m.orig));
  if (m.dest != none) header += FieldLine("Destination:", msgbase::AddressText(m.dest));
  if (m.replyTo != 0) header += FieldLine("Reply to:", std::to_string(m.replyTo));
  if (m.nextReply != 0) header += FieldLine("Next reply:", std::to_string(m.nextReply));
  return header;
}

std::string FormatTextLine(std::string_view line, Charset charset) { return ShowText(line, charset).text + "\n"; }

}  // namespace tv::msgtool
