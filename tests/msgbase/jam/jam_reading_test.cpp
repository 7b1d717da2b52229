// Reading a JAM area built byte by byte: headers with their subfields,
// control lines and text, corrupt files, deletion and last-read records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "jam_fixture.h"
#include "msgbase/jam/jam_msg_base.h"
#include "msgbase/jam/jam_soundness.h"
#include "msgbase/shared_file.h"
#include "platform/dos_clock.h"
#include "platform/fault_injection.h"

namespace tv::msgbase {
namespace {

namespace fx = tv::testing::jam_fixture;
using fx::JamTest;
using tv::testing::Bytes;

// Checks the reader by writing JAM files with fx::Area, opening them through JamMsgBase and
// comparing what comes back with the values the fixture was given; one test calls
// jam::ReadHeaderAt directly instead. A message is first selected with ScanFrom, ScanNext or
// GoToPosition and then read with LoadHeader, and only after that are its fields, text or deletion
// asked for. Lines starts the text over at each call, so it returns control lines as well as the
// letter. The deletion and last-read tests also read the files back from disk, because the
// object's own view could differ from what was stored.
class JamReadingTest : public JamTest {
 protected:
  static std::vector<std::string> Lines(MsgBase& base, std::uint16_t width = 78) { return fx::TextLines(base, width); }
};

// ---- Headers ---------------------------------------------------------------

TEST_F(JamReadingTest, HeaderFieldsComeFromTheFixedPartAndTheSubfields) {
  fx::Area area;
  // The attributes leave out bit 0x00000001, which the fixture sets by default, so HasLocal must
  // answer false below. The two subfields ahead of the names carry the addresses: id 0 the origin,
  // id 1 the destination.
  area.Add({.from = "Some Caller",
            .to = "Fax Person",
            .subject = "5551234/Quarterly figures",
            .attributes = 0x00800000 | 0x00000004,
            .dateWritten = fx::kDec19th2026,
            .replyTo = 11,
            .firstReply = 12,
            .nextReply = 13,
            .cost = 250,
            .before = {{0, "2:250/100.3"}, {1, "1:2/3@fidonet"}}});
  // No address subfields and a date of zero: whatever the first message left in the object would
  // show up in the checks on this one.
  area.Add({.from = "Second", .to = "Other", .subject = "s", .dateWritten = 0});
  area.Write();
  auto base = Opened();

  base->ScanFrom(1);
  base->LoadHeader();
  EXPECT_EQ(base->LastError(), 0);
  // The fixture numbers a message base + record unless told otherwise, here 1 + 0.
  EXPECT_EQ(base->MessageNumber(), 1);
  EXPECT_EQ(base->DisplayNumber(), 1);
  EXPECT_EQ(base->SenderName(), "Some Caller");
  EXPECT_EQ(base->RecipientName(), "Fax Person");
  EXPECT_EQ(base->SubjectText(), "5551234/Quarterly figures");
  // The stored time is 06:05:10. The hour is padded with a blank, not a zero, and the seconds are
  // dropped.
  EXPECT_EQ(base->DateText(), "12-19-26");
  EXPECT_EQ(base->TimeText(), " 6:05");
  EXPECT_EQ(base->ReplyToNumber(), 11);
  // The accessor names do not match the record's field names: NextReplyNumber gives the
  // first-reply field (12) and SeeAlsoNumber the next-reply field (13).
  EXPECT_EQ(base->NextReplyNumber(), 12);
  EXPECT_EQ(base->SeeAlsoNumber(), 13);
  EXPECT_EQ(base->CostValue(), 250);
  NetAddress orig, dest;
  base->GetOrigAddress(orig);
  base->GetDestAddress(dest);
  // "2:250/100.3" splits into zone, net, node and point. "1:2/3@fidonet" has no point, which reads
  // as 0, and the part from the @ on is left out.
  EXPECT_EQ(orig, (NetAddress{2, 250, 100, 3}));
  EXPECT_EQ(dest, (NetAddress{1, 2, 3, 0}));
  EXPECT_TRUE(base->HasPrivate());
  EXPECT_FALSE(base->HasLocal());
  EXPECT_TRUE(base->HasExportPending());
  EXPECT_EQ(base->SubAreaNumber(), 0);

  base->ScanNext();
  base->LoadHeader();
  EXPECT_EQ(base->SenderName(), "Second");
  EXPECT_EQ(base->DateText(), "01-01-70");
  EXPECT_EQ(base->TimeText(), " 0:00");
  base->GetOrigAddress(orig);
  base->GetDestAddress(dest);
  EXPECT_EQ(orig, NetAddress{});  // nothing left over from the message before
  EXPECT_EQ(dest, NetAddress{});
}

// Message i carries only bit i, and every question is put to every message. An accessor that tests
// the wrong bit, or more than one, therefore fails at the exact pair printed.
TEST_F(JamReadingTest, EachAttributeBitHasItsQuestion) {
  struct Bit {
    std::uint32_t mask;
    bool (*has)(MsgBase&);
  };
  const Bit bits[] = {
      {0x00000001, [](MsgBase& b) { return b.HasLocal(); }},
      {0x00000004, [](MsgBase& b) { return b.HasPrivate(); }},
      {0x00000008, [](MsgBase& b) { return b.HasReceived(); }},
      {0x00000010, [](MsgBase& b) { return b.HasSent(); }},
      {0x00000020, [](MsgBase& b) { return b.HasKillSent(); }},
      {0x00000100, [](MsgBase& b) { return b.HasCrash(); }},
      {0x00001000, [](MsgBase& b) { return b.HasFileRequest(); }},
      {0x00002000, [](MsgBase& b) { return b.HasFileAttach(); }},
      {0x00010000, [](MsgBase& b) { return b.HasReceiptRequest(); }},
      {0x00020000, [](MsgBase& b) { return b.HasAuditRequest(); }},
      {0x80000000, [](MsgBase& b) { return b.HasDeleted(); }},
  };
  fx::Area area;
  // The mask replaces the fixture's default attributes entirely, so no other bit is set in the
  // record.
  for (const Bit& bit : bits) area.Add({.attributes = bit.mask});
  area.Write();
  auto base = Opened();
  for (std::size_t i = 0; i < std::size(bits); ++i) {
    // GoToPosition counts from 1, hence i + 1. The last message has the deleted bit in its header
    // but a live index record, and it can still be loaded.
    base->GoToPosition(static_cast<std::int32_t>(i + 1));
    base->LoadHeader();
    for (std::size_t j = 0; j < std::size(bits); ++j) EXPECT_EQ(bits[j].has(*base), i == j) << i << " " << j;
    EXPECT_FALSE(base->HasIsReceipt());
  }
}

TEST_F(JamReadingTest, FileNamesStandForTheSubjectOnlyWithTheirAttribute) {
  fx::Area area;
  // Subfield 9 replaces the subject only with attribute 0x2000, and subfield 11 only with 0x1000.
  // The second message has both subfields and neither attribute, so its own subject stays.
  area.Add({.subject = "subject", .attributes = 0x2000, .after = {{9, "ATTACH.ZIP"}}});
  area.Add({.subject = "subject", .attributes = 0, .after = {{9, "ATTACH.ZIP"}, {11, "FILES.LST"}}});
  area.Add({.subject = "subject", .attributes = 0x1000, .after = {{11, "FILES.LST"}}});
  area.Write();
  auto base = Opened();
  std::vector<std::string> subjects;
  for (base->ScanFrom(1); base->ScanFound(); base->ScanNext()) {
    base->LoadHeader();
    subjects.push_back(base->SubjectText());
  }
  EXPECT_EQ(subjects, (std::vector<std::string>{"ATTACH.ZIP", "subject", "FILES.LST"}));
}

TEST_F(JamReadingTest, SubfieldDataIsCutToTheFieldLimits) {
  fx::Area area;
  // Each value is longer than its limit: names are cut to 65 characters, the subject to 100 and
  // the data of a control line to 240.
  area.Add({.from = std::string(80, 's'),
            .to = std::string(70, 'r'),
            .subject = std::string(120, 'j'),
            .before = {{2001, std::string(300, 'b')}}});
  area.Write();
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  EXPECT_EQ(base->SenderName(), std::string(65, 's'));
  EXPECT_EQ(base->RecipientName(), std::string(65, 'r'));
  EXPECT_EQ(base->SubjectText(), std::string(100, 'j'));
  // The width of 255 keeps wrapping out of the result: the 10 bytes of prefix and 240 of data make
  // 250, which fits on one line.
  const std::vector<std::string> lines = Lines(*base, 255);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "\x01SEEN-BY: " + std::string(240, 'b'));
}

// ---- Control lines and text --------------------------------------------------

TEST_F(JamReadingTest, ControlLinesFromSubfieldsComeBeforeTheText) {
  fx::Area area;
  // This text has no carriage return at its end, so "World" is the last line and no empty line
  // follows it, unlike a text that ends in one.
  area.Add({.text = "Hello\rWorld", .before = {{4, "1:2/3 12345678"}, {7, "Editor 1.0"}}});
  area.Write();
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  EXPECT_EQ(Lines(*base),
            (std::vector<std::string>{"\x01MSGID: 1:2/3 12345678", "\x01PID: Editor 1.0", "Hello", "World"}));
  EXPECT_TRUE(base->AtTextEnd());
  // Reading on after the end gives an empty line and leaves the end state set, so one call too
  // many does no harm.
  EXPECT_EQ(base->NextTextLine(78), "");
  EXPECT_TRUE(base->AtTextEnd());
}

TEST_F(JamReadingTest, EveryControlKindGetsItsPrefixAndOtherKindsAreSkipped) {
  fx::Area area;
  // Ids 10 and 2004 must yield no line at all. Id 2000 gets only the 0x01 byte in front, as its
  // data brings its own keyword. The last subfield has a nonzero high id and is still taken as id
  // 4.
  area.Add({.text = "Body\r",
            .before = {{5, "1:2/3 abcdef01"},
                       {8, "1:2/3 @20261219.060510 CrashMail"},
                       {2000, "TZUTC: 0100"},
                       {10, "skipped"},
                       {2001, "250/1 2"},
                       {2002, "250/1"},
                       {2003, "DIR"},
                       {2004, "skipped too"},
                       {4, "with high id", 0x0102}}});
  area.Write();
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  // "FLAGS" stands in a literal of its own because F is a hex digit and would otherwise be read as
  // part of the \x01 escape.
  EXPECT_EQ(Lines(*base), (std::vector<std::string>{"\x01REPLY: 1:2/3 abcdef01",
                                                    "\x01Via 1:2/3 @20261219.060510 CrashMail",
                                                    "\x01TZUTC: 0100", "\x01SEEN-BY: 250/1 2", "\x01PATH: 250/1",
                                                    "\x01" "FLAGS: DIR", "\x01MSGID: with high id", "Body", ""}));
}

// What a jamnntpd post carries, and an echomail SEEN-BY of 200 bytes: every
// control line comes whole, each part of the wrapped SEEN-BY line but its
// last is marked wrapped, and the letter follows with every word.
TEST_F(JamReadingTest, PostedControlSubfieldsComeAsControlLinesAndLongOnesWrap) {
  std::string seenBy;
  // Builds "200/1 200/2 ..." past 200 bytes and then cuts it to exactly 200. That is below the
  // 240-byte limit, so the line is wrapped but not shortened.
  for (int node = 1; seenBy.size() < 200; ++node) seenBy += (seenBy.empty() ? "" : " ") + std::string("200/") + std::to_string(node);
  seenBy.resize(200);
  fx::Area area;
  area.Add({.text = "Please call RAPID Couriers\rOur INTL office will pay\r",
            .before = {{2000, "CHRS: IBMPC 2"}, {2000, "TZUTC: 0000"}, {2000, "REPLYADDR caller@example.org"},
                       {4, "1:2/3 12345678"}},
            .after = {{2001, seenBy}, {2002, "200/1"}}});
  area.Write();
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  ASSERT_EQ(base->LastReadError(), 0);
  base->BeginTextRead();
  // Each line is kept with its wrapped flag, which has to be fetched before the next NextTextLine
  // call because it describes the last line read.
  std::vector<std::pair<std::string, bool>> lines;
  while (!base->AtTextEnd() && lines.size() < 100) {
    std::string line = base->NextTextLine(78);
    lines.emplace_back(std::move(line), base->LastLineWrapped());
  }
  // Four control lines, three parts of SEEN-BY, one PATH line, two lines of the letter and the
  // empty line after its last carriage return make 11.
  ASSERT_EQ(lines.size(), 11u);
  const std::vector<std::pair<std::string, bool>> head = {{"\x01" "CHRS: IBMPC 2", false},
                                                          {"\x01TZUTC: 0000", false},
                                                          {"\x01REPLYADDR caller@example.org", false},
                                                          {"\x01MSGID: 1:2/3 12345678", false}};
  EXPECT_EQ(std::vector(lines.begin(), lines.begin() + 4), head);
  // The prefix and data come to 210 characters, which need at least three lines at width 78.
  EXPECT_TRUE(lines[4].second);  // the SEEN-BY line in three parts
  EXPECT_TRUE(lines[5].second);
  EXPECT_FALSE(lines[6].second);
  // A wrapped line keeps its trailing blank, so joining the parts gives back the original without
  // adding anything.
  EXPECT_EQ(lines[4].first + lines[5].first + lines[6].first, "\x01SEEN-BY: " + seenBy);
  // The closing empty line counts as wrapped because it ended where the text did and not at a
  // carriage return.
  const std::vector<std::pair<std::string, bool>> tail = {{"\x01PATH: 200/1", false},
                                                          {"Please call RAPID Couriers", false},
                                                          {"Our INTL office will pay", false},
                                                          {"", true}};
  EXPECT_EQ(std::vector(lines.begin() + 7, lines.end()), tail);
}

TEST_F(JamReadingTest, TheControlLineBufferHoldsAbout2000Bytes) {
  fx::Message m{.text = "Body\r"};
  // Each subfield becomes 202 bytes: the 0x01 byte, 200 of data and a carriage return. Twenty of
  // them would need 4040 bytes, about twice what is kept.
  for (int i = 0; i < 20; ++i) m.before.push_back({2000, std::string(200, static_cast<char>('a' + i))});
  fx::Area area;
  area.Add(m);
  area.Write();
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  base->BeginTextRead();
  std::string control;
  // Positions are negative inside the control lines and reach 0 where the letter begins, which
  // ends the loop. The bound of 5000 stops it if that never happens.
  for (std::int32_t i = 0; base->TextPosition() < 0 && i < 5000; ++i) control += base->NextTextChar();
  // Nine whole lines take 1818 bytes and the tenth is cut after 183. The letter must still start
  // cleanly behind the cut, as the last check shows.
  EXPECT_EQ(control.size(), 2001u);
  EXPECT_EQ(control.substr(0, 202), "\x01" + std::string(200, 'a') + "\r");
  EXPECT_EQ(base->NextTextLine(78), "Body");
}

TEST_F(JamReadingTest, TextLinesWrapAndSkipLineFeedsAndSoftReturns) {
  const std::string word(100, 'w');
  fx::Area area;
  // The line feed after "one" and the 0x8D byte after "two" must vanish without breaking a line.
  area.Add({.text = "one\r\ntwo\x8D three\r" + word + "\rlast words without end"});
  area.Write();
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  // The 100 letters fill five lines of 20 exactly, so the carriage return behind them is read as a
  // line of its own, the empty one. "last words without " is broken after its last blank at 19
  // characters, because "end" would not fit in 20.
  EXPECT_EQ(Lines(*base, 20), (std::vector<std::string>{"one", "two three", std::string(20, 'w'), std::string(20, 'w'),
                                                        std::string(20, 'w'), std::string(20, 'w'),
                                                        std::string(20, 'w'), "", "last words without ", "end"}));
  EXPECT_TRUE(base->LastLineWrapped());
}

TEST_F(JamReadingTest, TextPositionsCanBeTakenAndRestoredAcrossControlLines) {
  fx::Area area;
  area.Add({.text = "abc\r", .before = {{7, "P"}}});
  area.Write();
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  base->BeginTextRead();
  std::string all;
  std::vector<std::int32_t> positions;
  for (;;) {
    // The position is taken before each read. AtTextEnd becomes true only on the read that finds
    // nothing more, so that character is dropped and positions ends up one longer than all.
    positions.push_back(base->TextPosition());
    const char c = base->NextTextChar();
    if (base->AtTextEnd()) break;
    all += c;
  }
  EXPECT_EQ(all, "\x01PID: P\rabc\r");
  EXPECT_LT(positions.front(), 0);
  // The extra last position is left out, as no character belongs to it. The reader stands at the
  // end when this loop starts, so SetTextPosition must also bring it back from there, and into the
  // control lines.
  for (std::size_t i = 0; i + 1 < positions.size(); ++i) {
    base->SetTextPosition(positions[i]);
    EXPECT_EQ(base->NextTextChar(), all[i]) << i;
  }
}

TEST_F(JamReadingTest, LongTextsAreReadThroughTheWindow) {
  std::string text;
  // The lines add up to 7990 bytes. The short messages on either side give the text a nonzero
  // offset and a neighbour, so reading from the wrong place or too far would show.
  for (int i = 0; i < 900; ++i) text += "line " + std::to_string(i) + "\r";
  fx::Area area;
  area.Add({.text = "first\r"});
  area.Add({.text = text});
  area.Add({.text = "third\r"});
  area.Write();
  auto base = Opened();
  base->ScanFrom(2);
  base->LoadHeader();
  const std::vector<std::string> lines = Lines(*base);
  // 900 lines and the empty one after the last carriage return.
  ASSERT_EQ(lines.size(), 901u);
  for (int i = 0; i < 900; ++i) ASSERT_EQ(lines[i], "line " + std::to_string(i));
  base->ScanNext();
  base->LoadHeader();
  EXPECT_EQ(Lines(*base), (std::vector<std::string>{"third", ""}));
}

// ---- Corrupt files -------------------------------------------------------------

TEST_F(JamReadingTest, TextBeyondTheTextFileEndsWhereTheFileDoes) {
  fx::Area area;
  // The text file holds 15 bytes in all. This text starts at 0 and claims far more, so it runs on
  // through the other two letters to the end of the file.
  area.Add({.text = "short\r", .textLength = 0x7FFFFFF0});
  area.Add({.text = "gone\r", .textOffset = 0x7FFFFFF0});
  // Offset and length added together overflow 32 bits, so the limit must not be worked out in that
  // width.
  area.Add({.text = "far\r", .textOffset = 0xFFFFFF00, .textLength = 0xFFFFFFFF});
  area.Write();
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  EXPECT_EQ(Lines(*base), (std::vector<std::string>{"short", "gone", "far", ""}));  // as far as the file goes
  EXPECT_EQ(base->LastReadError(), kJamDamaged);
  for (int n : {2, 3}) {
    base->GoToPosition(n);
    base->LoadHeader();
    // For an offset beyond the file the damage is already reported once the header is loaded,
    // before any line is read.
    EXPECT_EQ(base->LastReadError(), kJamDamaged) << n;
    EXPECT_EQ(Lines(*base), (std::vector<std::string>{""})) << n;
  }
}

// A letter of 100,000 bytes between two short ones, the last text of the
// file: every line comes back, nothing from past its end.
TEST_F(JamReadingTest, AHundredThousandByteLetterIsReadWholeAndNoFurther) {
  std::string text;
  for (int i = 0; text.size() < 100000; ++i) text += "Line " + std::to_string(i) + " of a long letter to be faxed\r";
  text.resize(100000);
  fx::Area area;
  area.Add({.text = "first\r"});
  area.Add({.text = text});
  area.Write();
  auto base = Opened();
  base->GoToPosition(2);
  base->LoadHeader();
  ASSERT_EQ(base->LastReadError(), 0);
  std::string read;
  base->BeginTextRead();
  while (!base->AtTextEnd()) {
    const std::string line = base->NextTextLine(78);
    // A carriage return is put back only where the line really ended in one. The unfinished last
    // line counts as wrapped and gets none, which lets the result match the text byte for byte.
    read += line + (base->LastLineWrapped() ? "" : "\r");
  }
  EXPECT_EQ(base->LastReadError(), 0);
  EXPECT_EQ(read.size(), text.size());
  EXPECT_EQ(read, text);
}

TEST_F(JamReadingTest, AHeaderBeyondTheHeaderFileIsAnErrorWithAnEmptyHeader) {
  fx::Area area;
  area.Add({});
  // Only the index record points past the file; the header itself is still written in its normal
  // place.
  area.Add({.headerOffset = 0x7FFFFF00});
  area.Add({});
  area.Write();
  Bytes header = area.HeaderFile();
  // The last header takes 134 bytes, 76 fixed and 58 of subfields. Removing 100 leaves 34, less
  // than the fixed part.
  header.resize(header.size() - 100);  // the last header cut inside its fixed part
  tv::testing::WriteBytes(fx::AreaFile(".JHR"), header);
  auto base = Opened();
  // Message 1 is loaded first on purpose, so that fields kept from it would be noticed when the
  // damaged ones are loaded.
  base->ScanFrom(1);
  base->LoadHeader();
  ASSERT_EQ(base->LastError(), 0);
  for (int n : {2, 3}) {
    base->GoToPosition(n);
    base->LoadHeader();
    EXPECT_NE(base->LastError(), 0) << n;
    EXPECT_EQ(base->SenderName(), "") << n;
    EXPECT_EQ(base->DateText(), "") << n;
    EXPECT_EQ(base->MessageNumber(), n);  // nothing left of message 1; the number names the damaged one
    EXPECT_EQ(Lines(*base), (std::vector<std::string>{""})) << n;
  }
}

TEST_F(JamReadingTest, ASubfieldLengthBeyondTheFileIsReadAsFarAsTheFileGoes) {
  fx::Area area;
  // The length claims almost 4 GB, but the names inside the file must still be found, and the load
  // is no error.
  area.Add({.from = "Sender", .subfieldLength = 0xFFFFFFF0});
  area.Write();
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  EXPECT_EQ(base->LastError(), 0);
  EXPECT_EQ(base->SenderName(), "Sender");
  EXPECT_EQ(base->RecipientName(), "Fax Person");
}

// A subfield of any length is read cut to its field's limit, and the
// subfields after it are read all the same, also where they lie past the
// first 4000 bytes of subfields or past several blocks of them.
TEST_F(JamReadingTest, ALongSubfieldIsCutAndTheSubfieldsAfterItAreRead) {
  struct Case {
    const char* what;
    fx::Message message;
    std::string sender, subject, firstLine;
  };
  const std::string longName(5000, 'C');
  const std::string longSubject = "555-1212/" + std::string(4991, 's');
  // The 3992-byte subfield and its 8-byte head fill exactly 4000 bytes, so the next one starts
  // right on that boundary. The 20000-byte case puts the names several such blocks further on.
  const std::vector<Case> cases = {
      {"a 5000-character sender", {.from = longName}, std::string(65, 'C'), "5551234/Hello", "Hello"},
      {"a 5000-character subject", {.subject = longSubject}, "Some Caller", longSubject.substr(0, 100), "Hello"},
      {"control lines of 3992 and 5000 bytes ahead",
       {.before = {{2000, std::string(3992, 'x')}, {2001, std::string(5000, 'y')}}},
       "Some Caller",
       "5551234/Hello",
       "\x01" + std::string(3992, 'x').substr(0, 240)},
      {"a 20000-byte subfield ahead", {.before = {{2002, std::string(20000, 'p')}}}, "Some Caller", "5551234/Hello",
       "\x01PATH: " + std::string(240, 'p')},
  };
  for (const Case& c : cases) {
    fx::Area area;
    area.Add(c.message);
    area.Write();
    auto base = Opened();
    base->ScanFrom(1);
    base->LoadHeader();
    EXPECT_EQ(base->LastReadError(), 0) << c.what;
    EXPECT_EQ(base->SenderName(), c.sender) << c.what;
    EXPECT_EQ(base->RecipientName(), "Fax Person") << c.what;
    EXPECT_EQ(base->SubjectText(), c.subject) << c.what;
    EXPECT_EQ(Lines(*base, 255).front(), c.firstLine) << c.what;
    // An overlong subfield is legal, so the area check must not report it as damage.
    EXPECT_TRUE(base->CheckArea().empty()) << c.what;
  }
}

// A header is read with a few hundred bytes of subfields, and on only as
// far as its subfield length goes, never a block beyond it.
TEST_F(JamReadingTest, AHeaderIsReadNoFurtherThanItsSubfieldsGo) {
  constexpr std::int64_t kFirstRead = 256;  // subfield bytes read with the fixed part
  fx::Area area;
  area.Add({.subject = "555-1212/Short"});
  area.Add({.subject = "555-1212/" + std::string(5000, 's')});
  area.Write();
  // An index record is 8 bytes, checksum first and header offset second, so the offsets stand at 4
  // and 12.
  const std::uint32_t first = fx::DwordAt(area.index(), 4);
  const std::uint32_t second = fx::DwordAt(area.index(), 12);
  RecordFile file;
  ASSERT_TRUE(BindFileName(file, "JAM\\FAXAREA.JHR"));
  ASSERT_TRUE(OpenExisting(file, 1, platform::kReadOnlyDenyNone));
  for (const std::uint32_t offset : {first, second}) {
    jam::JamMessageHeader header;
    jam::SubfieldWalk subfields;
    ASSERT_EQ(jam::ReadHeaderAt(file, offset, header, subfields), 0);
    // The file position after the call shows how much was read. The short header has 59 bytes of
    // subfields, so the first read of 256 sets its limit; the long one has 5054, and its own
    // length does.
    EXPECT_GT(file.handle.Position(), std::int64_t{offset} + jam::kFixedHeaderSize);
    EXPECT_LE(file.handle.Position(),
              std::int64_t{offset} + jam::kFixedHeaderSize + std::max<std::int64_t>(header.subfieldLength, kFirstRead));
  }
  // Confirms the fixture's layout: the second header follows the first directly, at 1024 + 76 + 59
  // = 1159, so reading too far on the first would run into it.
  EXPECT_EQ(second, first + jam::kFixedHeaderSize + fx::DwordAt(area.headers(), 8));
  CloseFile(file);
}

// ---- Deletion ------------------------------------------------------------------

// Whether two header files differ only in the deleted bit of the
// attributes of the headers at `offsets`.
::testing::AssertionResult OnlyDeletedBitsDiffer(Bytes before, const Bytes& after,
                                                 const std::vector<std::uint32_t>& offsets) {
  // before is a copy, so the expected bits can be set in it: the attributes lie 52 bytes into a
  // header.
  for (std::uint32_t offset : offsets) fx::PutDword(before, offset + 52, fx::DwordAt(before, offset + 52) | 0x80000000u);
  if (before.size() != after.size()) return ::testing::AssertionFailure() << "sizes differ";
  // The first 24 bytes are passed over because deletion changes the counters there; callers check
  // those themselves. The reserved bytes from 24 on are compared, as they must survive unchanged.
  for (std::size_t i = 24; i < before.size(); ++i)
    if (before[i] != after[i]) return ::testing::AssertionFailure() << "byte " << i << " differs";
  return ::testing::AssertionSuccess();
}

TEST_F(JamReadingTest, TheFaxRunDeletesEveryMessageItExports) {
  fx::Area area(20);
  std::vector<std::uint32_t> headerOffsets;
  for (int i = 0; i < 6; ++i) {
    // Record 2 is marked deleted in the index only. The scan must pass it by, and its header is
    // left out of headerOffsets because it has to stay as it was.
    area.Add({.to = "Fax Person " + std::to_string(i), .text = "Text " + std::to_string(i) + "\r",
              .deletedInIndex = i == 2});
    if (i != 2) headerOffsets.push_back(fx::DwordAt(area.index(), 8 * i + 4));
  }
  fx::PutDword(area.info(), 8, 17);
  area.Write();
  const Bytes headerBefore = fx::ReadAreaFile(".JHR");
  const Bytes textBefore = fx::ReadAreaFile(".JDT");
  const Bytes indexBefore = fx::ReadAreaFile(".JDX");
  auto base = Opened();

  std::vector<int> seen;
  std::vector<std::string> texts;
  // Each message is deleted while the scan stands on it, so ScanNext must find the next one from a
  // record that has just been marked.
  for (base->ScanFrom(1); base->ScanFound(); base->ScanNext()) {
    base->LoadHeader();
    seen.push_back(base->MessageNumber());
    texts.push_back(Lines(*base).front());
    EXPECT_EQ(base->DeleteMessage(), 0);
    EXPECT_TRUE(base->HasDeleted());
  }
  // The base number is 20, so the records are 20 to 25, without 22.
  EXPECT_EQ(seen, (std::vector<int>{20, 21, 23, 24, 25}));
  EXPECT_EQ(texts, (std::vector<std::string>{"Text 0", "Text 1", "Text 3", "Text 4", "Text 5"}));
  EXPECT_EQ(base->CloseArea(), 0);

  const Bytes index = fx::ReadAreaFile(".JDX");
  ASSERT_EQ(index.size(), indexBefore.size());
  for (std::size_t r = 0; r < 6; ++r) {
    // Deletion overwrites the checksum and keeps the header offset. Record 2 had this mark from
    // the start.
    EXPECT_EQ(fx::DwordAt(index, 8 * r), 0xFFFFFFFFu) << r;
    EXPECT_EQ(fx::DwordAt(index, 8 * r + 4), fx::DwordAt(indexBefore, 8 * r + 4)) << r;
  }
  const Bytes header = fx::ReadAreaFile(".JHR");
  EXPECT_EQ(fx::DwordAt(header, 12), 0u);   // active messages
  // The counter started at 17 and goes up by one for each of the five deletions.
  EXPECT_EQ(fx::DwordAt(header, 8), 22u);   // modification counter
  EXPECT_EQ(fx::DwordAt(header, 20), 20u);  // base number
  EXPECT_TRUE(OnlyDeletedBitsDiffer(headerBefore, header, headerOffsets));
  EXPECT_EQ(fx::ReadAreaFile(".JDT"), textBefore);
}

TEST_F(JamReadingTest, DeletingADeletedMessageChangesNothing) {
  fx::Area area;
  area.Add({});
  area.Add({.attributes = 0x80000000});  // deleted in its header only
  area.Write();
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  ASSERT_EQ(base->DeleteMessage(), 0);
  // Taken after the first, successful deletion. The header file includes the modification counter,
  // so a refused call may not even raise that.
  const Bytes header = fx::ReadAreaFile(".JHR");
  const Bytes index = fx::ReadAreaFile(".JDX");
  EXPECT_EQ(base->DeleteMessage(), kJamNoMessage);  // not deleted by this call
  base->GoToPosition(2);
  base->LoadHeader();
  EXPECT_EQ(base->DeleteMessage(), kJamNoMessage);
  EXPECT_EQ(fx::ReadAreaFile(".JHR"), header);
  EXPECT_EQ(fx::ReadAreaFile(".JDX"), index);
}

// Another program deletes message 2 after this object read the index.
TEST_F(JamReadingTest, ADeletionByAnotherProgramIsNeitherCountedTwiceNorUndone) {
  fx::Area area;
  for (int i = 0; i < 4; ++i) area.Add({});
  area.Write();
  auto base = Opened();
  // Loaded before the other object deletes the message, so this object still believes it is there.
  base->GoToPosition(2);
  base->LoadHeader();

  auto other = Opened();
  other->GoToPosition(2);
  other->LoadHeader();
  ASSERT_EQ(other->DeleteMessage(), 0);
  ASSERT_EQ(fx::DwordAt(fx::ReadAreaFile(".JHR"), 12), 3u);

  // The refusal shows that DeleteMessage goes by the files as they are now, not by the header and
  // index loaded earlier.
  EXPECT_EQ(base->DeleteMessage(), kJamNoMessage);  // already gone: nothing to count, not this call's
  EXPECT_EQ(fx::DwordAt(fx::ReadAreaFile(".JHR"), 12), 3u);
  base->GoToPosition(3);
  base->LoadHeader();
  EXPECT_EQ(base->DeleteMessage(), 0);
  const Bytes index = fx::ReadAreaFile(".JDX");
  // This object's first view of the index had message 2 live. Writing that view back whole while
  // deleting message 3 would bring message 2 to life again.
  EXPECT_EQ(fx::DwordAt(index, 8), 0xFFFFFFFFu);   // message 2 stays deleted
  EXPECT_EQ(fx::DwordAt(index, 16), 0xFFFFFFFFu);  // message 3
  EXPECT_NE(fx::DwordAt(index, 0), 0xFFFFFFFFu);
  EXPECT_EQ(fx::DwordAt(fx::ReadAreaFile(".JHR"), 12), 2u);
  EXPECT_EQ(fx::ScanNumbers(*Opened(), 1), (std::vector<int>{1, 4}));
}

TEST_F(JamReadingTest, DeletionWithoutTheLockChangesNothing) {
  fx::Area area;
  area.Add({});
  area.Write();
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  // Makes the delay return at once, so that waiting for the lock costs the test no real time.
  platform::SetDelayForTesting([](unsigned) {});
  {
    // The lock is on byte 0 of the header file and lasts until the end of this block; the deletion
    // after it relies on that.
    fx::ClassicLockHolder other(fx::AreaFile(".JHR"), 0);
    ASSERT_TRUE(other.Locked());
    EXPECT_EQ(base->DeleteMessage(), kJamLockFailed);
  }
  platform::SetDelayForTesting(nullptr);
  // The object must not call the message deleted when the files still hold it.
  EXPECT_FALSE(base->HasDeleted());
  EXPECT_EQ(fx::ReadAreaFile(".JHR"), area.HeaderFile());
  EXPECT_EQ(fx::ReadAreaFile(".JDX"), area.index());
  EXPECT_EQ(base->DeleteMessage(), 0);  // once the lock is free
  EXPECT_TRUE(base->HasDeleted());
}

TEST_F(JamReadingTest, AFailedIndexWriteLeavesTheCountersAlone) {
  fx::Area area;
  area.Add({});
  area.Write();
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  // Only writes fail; opening, reading and locking go through, so the deletion gets as far as its
  // first write.
  platform::SetFaultHook([](platform::FileOp op) -> std::optional<platform::DosError> {
    if (op == platform::FileOp::Write) return platform::kDiskWrite;
    return std::nullopt;
  });
  EXPECT_EQ(base->DeleteMessage(), platform::kDiskWrite);
  platform::SetFaultHook(nullptr);
  EXPECT_FALSE(base->HasDeleted());
  EXPECT_EQ(fx::ReadAreaFile(".JHR"), area.HeaderFile());
  EXPECT_EQ(fx::ReadAreaFile(".JDX"), area.index());
  // A failed deletion must also give up its lock, or other programs would be shut out of the area.
  EXPECT_FALSE(fx::ClassicLockRefused(fx::AreaFile(".JHR"), 0));
}

// ---- Last-read records -----------------------------------------------------------

Bytes LastReadRecords(const std::vector<std::array<std::uint32_t, 4>>& records) {
  Bytes bytes;
  // Writing at bytes.size() appends, so each record becomes 16 bytes in the order of its four
  // fields.
  for (const auto& record : records)
    for (std::uint32_t field : record) fx::PutDword(bytes, bytes.size(), field);
  return bytes;
}

TEST_F(JamReadingTest, LastReadPointersAreFoundByUserNumber) {
  fx::Area area;
  area.Write();
  std::vector<std::array<std::uint32_t, 4>> records;
  // The filler records use user numbers 1000 to 1149, so users 7, 8 and 9 exist only where the
  // test puts them.
  for (std::uint32_t i = 0; i < 150; ++i) records.push_back({0xABCD0000 + i, 1000 + i, i, 2 * i});
  records[3] = {0x1234, 7, 10, 20};
  records[5] = {0x5678, 7, 11, 21};     // the last entry of the group counts
  records[140] = {0x9ABC, 8, 12, 22};   // in the second group of 100
  tv::testing::WriteBytes(fx::Area::Path("FAXAREA.JLR"), LastReadRecords(records));
  auto base = Opened();

  EXPECT_EQ(base->ReadLastRead(7), 21);  // the highest-read field
  EXPECT_EQ(base->ReadLastRead(8), 22);
  // User 1149 is the very last record, i = 149, with 2 * 149 = 298 in its fourth field.
  EXPECT_EQ(base->ReadLastRead(1149), 298);
  EXPECT_EQ(base->ReadLastRead(9), 0);

  base->WriteLastRead(7, 30);
  base->WriteLastRead(9, 5);
  // Writing sets both message fields to 30 in the record that reading uses. It keeps the first
  // field, and the earlier record of user 7 stays as it was.
  records[5] = {0x5678, 7, 30, 30};
  // User 9 had no record, so one is added at the end with the user number in both of the first two
  // fields.
  records.push_back({9, 9, 5, 5});
  EXPECT_EQ(fx::ReadAreaFile(".JLR"), LastReadRecords(records));
  EXPECT_EQ(base->ReadLastRead(7), 30);
  EXPECT_EQ(base->ReadLastRead(9), 5);
}

TEST_F(JamReadingTest, AMissingLastReadFileReadsZeroAndIsCreatedOnWriting) {
  fx::Area area;
  area.Write();
  auto base = Opened();
  // Area::Write creates no .JLR file, so a missing one must read as "nothing read yet" and not as
  // an error.
  EXPECT_EQ(base->ReadLastRead(3), 0);
  base->WriteLastRead(3, 44);
  EXPECT_EQ(fx::ReadAreaFile(".JLR"), LastReadRecords({{3, 3, 44, 44}}));
  EXPECT_EQ(base->ReadLastRead(3), 44);
}

}  // namespace
}  // namespace tv::msgbase
