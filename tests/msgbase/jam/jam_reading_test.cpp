// Reading a JAM area built byte by byte: headers with their subfields,
// control lines and text, corrupt files, deletion and last-read records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jam_fixture.h"
#include "msgbase/jam/jam_msg_base.h"

namespace tv::msgbase {
namespace {

namespace fx = tv::testing::jam_fixture;
using fx::JamTest;
using tv::testing::Bytes;

class JamReadingTest : public JamTest {
 protected:
  static std::vector<std::string> Lines(MsgBase& base, std::uint16_t width = 78) { return fx::TextLines(base, width); }
};

// ---- Headers ---------------------------------------------------------------

TEST_F(JamReadingTest, HeaderFieldsComeFromTheFixedPartAndTheSubfields) {
  fx::Area area;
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
  area.Add({.from = "Second", .to = "Other", .subject = "s", .dateWritten = 0});
  area.Write();
  auto base = Opened();

  base->ScanFrom(1);
  base->LoadHeader();
  EXPECT_EQ(base->LastError(), 0);
  EXPECT_EQ(base->MessageNumber(), 1);
  EXPECT_EQ(base->DisplayNumber(), 1);
  EXPECT_EQ(base->SenderName(), "Some Caller");
  EXPECT_EQ(base->RecipientName(), "Fax Person");
  EXPECT_EQ(base->SubjectText(), "5551234/Quarterly figures");
  EXPECT_EQ(base->DateText(), "12-19-26");
  EXPECT_EQ(base->TimeText(), " 6:05");
  EXPECT_EQ(base->ReplyToNumber(), 11);
  EXPECT_EQ(base->NextReplyNumber(), 12);
  EXPECT_EQ(base->SeeAlsoNumber(), 13);
  EXPECT_EQ(base->CostValue(), 250);
  NetAddress orig, dest;
  base->GetOrigAddress(orig);
  base->GetDestAddress(dest);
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

TEST_F(JamReadingTest, EachAttributeBitHasItsQuestion) {
  struct Bit {
    std::uint32_t mask;
    bool (MsgBase::*has)();
  };
  const Bit bits[] = {
      {0x00000001, &MsgBase::HasLocal},          {0x00000004, &MsgBase::HasPrivate},
      {0x00000008, &MsgBase::HasReceived},       {0x00000010, &MsgBase::HasSent},
      {0x00000020, &MsgBase::HasKillSent},       {0x00000100, &MsgBase::HasCrash},
      {0x00001000, &MsgBase::HasFileRequest},    {0x00002000, &MsgBase::HasFileAttach},
      {0x00010000, &MsgBase::HasReceiptRequest}, {0x00020000, &MsgBase::HasAuditRequest},
      {0x80000000, &MsgBase::HasDeleted},
  };
  fx::Area area;
  for (const Bit& bit : bits) area.Add({.attributes = bit.mask});
  area.Write();
  auto base = Opened();
  for (std::size_t i = 0; i < std::size(bits); ++i) {
    base->GoToPosition(static_cast<std::int32_t>(i + 1));
    base->LoadHeader();
    for (std::size_t j = 0; j < std::size(bits); ++j) EXPECT_EQ((*base.*bits[j].has)(), i == j) << i << " " << j;
    EXPECT_FALSE(base->HasIsReceipt());
  }
}

TEST_F(JamReadingTest, FileNamesStandForTheSubjectOnlyWithTheirAttribute) {
  fx::Area area;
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
  const std::vector<std::string> lines = Lines(*base, 255);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "\x01SEEN-BY: " + std::string(240, 'b'));
}

// ---- Control lines and text --------------------------------------------------

TEST_F(JamReadingTest, ControlLinesFromSubfieldsComeBeforeTheText) {
  fx::Area area;
  area.Add({.text = "Hello\rWorld", .before = {{4, "1:2/3 12345678"}, {7, "Editor 1.0"}}});
  area.Write();
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  EXPECT_EQ(Lines(*base),
            (std::vector<std::string>{"\x01MSGID: 1:2/3 12345678", "\x01PID: Editor 1.0", "Hello", "World"}));
  EXPECT_TRUE(base->AtTextEnd());
  EXPECT_EQ(base->NextTextLine(78), "");
  EXPECT_TRUE(base->AtTextEnd());
}

TEST_F(JamReadingTest, EveryControlKindGetsItsPrefixAndOtherKindsAreSkipped) {
  fx::Area area;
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
  EXPECT_EQ(Lines(*base), (std::vector<std::string>{"\x01REPLY: 1:2/3 abcdef01",
                                                    "\x01Via 1:2/3 @20261219.060510 CrashMail",
                                                    "\x01TZUTC: 0100", "\x01SEEN-BY: 250/1 2", "\x01PATH: 250/1",
                                                    "\x01" "FLAGS: DIR", "\x01MSGID: with high id", "Body", ""}));
}

TEST_F(JamReadingTest, TheControlLineBufferHoldsAbout2000Bytes) {
  fx::Message m{.text = "Body\r"};
  for (int i = 0; i < 20; ++i) m.before.push_back({2000, std::string(200, static_cast<char>('a' + i))});
  fx::Area area;
  area.Add(m);
  area.Write();
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  base->BeginTextRead();
  std::string control;
  for (std::int32_t i = 0; base->TextPosition() < 0 && i < 5000; ++i) control += base->NextTextChar();
  EXPECT_EQ(control.size(), 2001u);
  EXPECT_EQ(control.substr(0, 202), "\x01" + std::string(200, 'a') + "\r");
  EXPECT_EQ(base->NextTextLine(78), "Body");
}

TEST_F(JamReadingTest, TextLinesWrapAndSkipLineFeedsAndSoftReturns) {
  const std::string word(100, 'w');
  fx::Area area;
  area.Add({.text = "one\r\ntwo\x8D three\r" + word + "\rlast words without end"});
  area.Write();
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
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
    positions.push_back(base->TextPosition());
    const char c = base->NextTextChar();
    if (base->AtTextEnd()) break;
    all += c;
  }
  EXPECT_EQ(all, "\x01PID: P\rabc\r");
  EXPECT_LT(positions.front(), 0);
  for (std::size_t i = 0; i + 1 < positions.size(); ++i) {
    base->SetTextPosition(positions[i]);
    EXPECT_EQ(base->NextTextChar(), all[i]) << i;
  }
}

TEST_F(JamReadingTest, LongTextsAreReadThroughTheWindow) {
  std::string text;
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
  ASSERT_EQ(lines.size(), 901u);
  for (int i = 0; i < 900; ++i) ASSERT_EQ(lines[i], "line " + std::to_string(i));
  base->ScanNext();
  base->LoadHeader();
  EXPECT_EQ(Lines(*base), (std::vector<std::string>{"third", ""}));
}

// ---- Corrupt files -------------------------------------------------------------

TEST_F(JamReadingTest, TextBeyondTheTextFileEndsWhereTheFileDoes) {
  fx::Area area;
  area.Add({.text = "short\r", .textLength = 0x7FFFFFF0});
  area.Add({.text = "gone\r", .textOffset = 0x7FFFFFF0});
  area.Add({.text = "far\r", .textOffset = 0xFFFFFF00, .textLength = 0xFFFFFFFF});
  area.Write();
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  EXPECT_EQ(Lines(*base), (std::vector<std::string>{"short", "gone", "far", ""}));  // as far as the file goes
  for (int n : {2, 3}) {
    base->GoToPosition(n);
    base->LoadHeader();
    EXPECT_EQ(Lines(*base), (std::vector<std::string>{""})) << n;
  }
}

TEST_F(JamReadingTest, AHeaderBeyondTheHeaderFileIsAnErrorWithEmptyTexts) {
  fx::Area area;
  area.Add({});
  area.Add({.headerOffset = 0x7FFFFF00});
  area.Add({});
  area.Write();
  Bytes header = area.HeaderFile();
  header.resize(header.size() - 100);  // the last header cut inside its fixed part
  tv::testing::WriteBytes(fx::AreaFile(".JHR"), header);
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  ASSERT_EQ(base->LastError(), 0);
  for (int n : {2, 3}) {
    base->GoToPosition(n);
    base->LoadHeader();
    EXPECT_NE(base->LastError(), 0) << n;
    EXPECT_EQ(base->SenderName(), "") << n;
    EXPECT_EQ(base->MessageNumber(), 1) << n;  // the previous header stays
  }
}

TEST_F(JamReadingTest, ASubfieldLengthBeyondTheFileIsReadAsFarAsTheFileGoes) {
  fx::Area area;
  area.Add({.from = "Sender", .subfieldLength = 0xFFFFFFF0});
  area.Write();
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  EXPECT_EQ(base->LastError(), 0);
  EXPECT_EQ(base->SenderName(), "Sender");
  EXPECT_EQ(base->RecipientName(), "Fax Person");
}

TEST_F(JamReadingTest, SubfieldsPastTheFirst4000BytesAreNotRead) {
  fx::Area area;
  area.Add({.from = "", .before = {{2000, std::string(3992, 'x')}}, .after = {{2, "Late Sender"}}});
  area.Write();
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  EXPECT_EQ(base->SenderName(), "");
  EXPECT_EQ(base->RecipientName(), "");
}

}  // namespace
}  // namespace tv::msgbase
