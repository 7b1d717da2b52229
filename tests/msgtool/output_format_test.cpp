// The message list table and the header block of tarvelin-msg.
#include "msgtool/output_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tv::msgtool {
namespace {

// Date and time are the same for every message, and the addresses and reply links keep their
// defaults, so a test sets those fields itself when it needs them.
MessageSummary Message(std::int32_t number, std::string from, std::string to, std::string subject,
                       std::vector<std::string> attributes) {
  MessageSummary m;
  m.number = number;
  m.date = "12-19-26";
  m.time = "09:30";
  m.from = std::move(from);
  m.to = std::move(to);
  m.subject = std::move(subject);
  m.attributes = std::move(attributes);
  return m;
}

TEST(OutputFormatTest, ListAlignsColumnsToTheWidestEntry) {
  const std::vector<MessageSummary> messages = {
      Message(1, "Alice Brown", "Fax Desk", "555-1212 / Lunch", {"local"}),
      Message(12, "Bo", "Carl Dorsey Junior", "x", {"local", "private"}),
      Message(300, "Ed", "Flo", "1-800-555-0000 / Order", {}),
  };
  // Each column is as wide as its longest entry or its heading, whichever is longer, with two
  // spaces between columns: From is 11 wide for "Alice Brown", To is 18 for "Carl Dorsey Junior".
  // Numbers are aligned right. The last message has no attributes, and its line ends after the
  // subject with no trailing spaces.
  EXPECT_EQ(FormatMessageList(messages, Charset::Board),
            "No.  Date      Time   From         To                  Subject                 Attributes\n"
            "  1  12-19-26  09:30  Alice Brown  Fax Desk            555-1212 / Lunch        local\n"
            " 12  12-19-26  09:30  Bo           Carl Dorsey Junior  x                       local private\n"
            "300  12-19-26  09:30  Ed           Flo                 1-800-555-0000 / Order\n");
}

TEST(OutputFormatTest, ListWidthsCountShownCharacters) {
  // The CP437 e acute takes two bytes of UTF-8 but one column; ^A takes two.
  const std::vector<MessageSummary> messages = {
      Message(1, "Ren\x82", "A", "s", {}),
      Message(2, "\x01X", "B", "t", {}),
      Message(3, "Rene", "C", "u", {}),
  };
  // From is four columns wide here. Counting UTF-8 bytes would make the first name five wide and
  // shift the other rows, while "^AX" fills three columns and gets one space of padding.
  EXPECT_EQ(FormatMessageList(messages, Charset::Cp437AsUtf8),
            "No.  Date      Time   From  To  Subject  Attributes\n"
            "  1  12-19-26  09:30  Ren\u00e9  A   s\n"
            "  2  12-19-26  09:30  ^AX   B   t\n"
            "  3  12-19-26  09:30  Rene  C   u\n");
}

TEST(OutputFormatTest, LineOfAMessageWiderThanMeasuredIsNotCut) {
  // Listing measures in one scan and prints in a second; a message may
  // change in between.
  MessageListTable table(Charset::Board);
  // Measuring "Al" leaves From at the four columns of its heading. The nine letters of "Alexandra"
  // are then written whole, followed by the usual two spaces, so only that line runs out of step.
  table.Measure(Message(1, "Al", "Bo", "s", {}));
  EXPECT_EQ(table.Heading(), "No.  Date      Time   From  To  Subject  Attributes\n");
  EXPECT_EQ(table.Line(Message(1, "Alexandra", "Bo", "s", {})), "  1  12-19-26  09:30  Alexandra  Bo  s\n");
}

// An empty list prints no heading at all.
TEST(OutputFormatTest, EmptyListSaysSo) { EXPECT_EQ(FormatMessageList({}, Charset::Board), "No messages.\n"); }

TEST(OutputFormatTest, HeaderShowsAddressesAndLinksOnlyWhenSet) {
  // With no attributes the header says "none", where the list leaves the column blank. Addresses
  // and reply links still at their defaults get no line.
  MessageSummary m = Message(7, "Alice", "Bob", "555-1212 / Hi", {});
  EXPECT_EQ(FormatMessageHeader(m, Charset::Board),
            "Message:     7\n"
            "Date:        12-19-26 09:30\n"
            "From:        Alice\n"
            "To:          Bob\n"
            "Subject:     555-1212 / Hi\n"
            "Attributes:  none\n");

  m.attributes = {"local", "crash"};
  // A point of 0 is left out when the address is shown, so this gives 1:2/3 while the next one
  // gives 4:5/6.7.
  m.orig = {1, 2, 3, 0};
  m.dest = {4, 5, 6, 7};
  m.replyTo = 3;
  m.nextReply = 9;
  EXPECT_EQ(FormatMessageHeader(m, Charset::Board),
            "Message:     7\n"
            "Date:        12-19-26 09:30\n"
            "From:        Alice\n"
            "To:          Bob\n"
            "Subject:     555-1212 / Hi\n"
            "Attributes:  local crash\n"
            "Origin:      1:2/3\n"
            "Destination: 4:5/6.7\n"
            "Reply to:    3\n"
            "Next reply:  9\n");
}

TEST(OutputFormatTest, TextLinesShowControlBytes) {
  // The control byte that starts the line is shown as ^A instead of being hidden, and a newline is
  // added even to an empty line.
  EXPECT_EQ(FormatTextLine(std::string("\x01PID: x", 7), Charset::Board), "^APID: x\n");
  EXPECT_EQ(FormatTextLine("", Charset::Board), "\n");
}

}  // namespace
}  // namespace tv::msgtool
