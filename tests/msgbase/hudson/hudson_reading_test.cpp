// Loading a Hudson header, reading its text as characters and lines, and the
// last-read pointers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hudson_fixture.h"
#include "msgbase/hudson/hudson_msg_base.h"

namespace tv::msgbase {
namespace {

namespace fx = tv::testing::hudson_fixture;
using fx::HudsonTest;
using tv::testing::Bytes;

// Writes small Hudson bases, opens them and compares what the reader returns with the bytes put
// in. A header is loaded after a scan or a jump to a position has chosen the record; BeginTextRead
// then starts its text, which character and line reads consume through one shared cursor. The end
// of the text is marked by the read that finds nothing left, not by the one that delivers the last
// line. Damaged or shortened files must give cut, partial or empty results, not data from
// elsewhere.
class HudsonReadingTest : public HudsonTest {
 protected:
  // Opens board 1 of a base holding the one message and makes it current.
  std::unique_ptr<HudsonMsgBase> OneMessage(const fx::Message& m) {
    fx::Base files;
    files.Add(m);
    files.Write();
    // The area bound is the message's own board, so a message on board 17 is found too. The scan
    // from 1 stops at the first number not below it, such as 42.
    auto base = Opened(m.board);
    base->ScanFrom(1);
    EXPECT_TRUE(base->ScanFound());
    base->LoadHeader();
    return base;
  }

  // Every line up to the end of the text, which must come as one empty line.
  static std::vector<std::string> Lines(MsgBase& base, std::uint16_t width) {
    std::vector<std::string> lines;
    base.BeginTextRead();
    for (;;) {
      std::string line = base.NextTextLine(width);
      // The end can be tested only after a read, because the last real line comes back with the
      // mark still clear.
      if (base.AtTextEnd()) {
        EXPECT_EQ(line, "");
        return lines;
      }
      lines.push_back(line);
      // Stops the loop if a reader never marks the end.
      if (lines.size() > 100000) return lines;
    }
  }
};

TEST_F(HudsonReadingTest, HeaderFieldsComeFromTheRecord) {
  auto base = OneMessage({.number = 42,
                          .board = 17,
                          .to = "Fax Person",
                          .from = "Some Caller",
                          .subject = "5551234/Hello there",
                          .date = "12-31-99",
                          .time = "23:59",
                          .repliesTo = 40,
                          .nextReply = 44,
                          .cost = 25,
                          .destNet = 250,
                          .destNode = 14,
                          .origNet = 301,
                          .origNode = 7,
                          .destZone = 2,
                          .origZone = 1});
  EXPECT_EQ(base->MessageNumber(), 42);
  EXPECT_EQ(base->DisplayNumber(), 42);
  EXPECT_EQ(base->SubAreaNumber(), 17);
  EXPECT_EQ(base->RecipientName(), "Fax Person");
  EXPECT_EQ(base->SenderName(), "Some Caller");
  EXPECT_EQ(base->SubjectText(), "5551234/Hello there");
  EXPECT_EQ(base->DateText(), "12-31-99");
  EXPECT_EQ(base->TimeText(), "23:59");
  EXPECT_EQ(base->ReplyToNumber(), 40);
  EXPECT_EQ(base->NextReplyNumber(), 44);
  EXPECT_EQ(base->CostValue(), 25);
  NetAddress dest, orig;
  base->GetDestAddress(dest);
  base->GetOrigAddress(orig);
  // The values are zone, net, node and a last part that has no field in the header record and so
  // reads as 0.
  EXPECT_EQ(dest, (NetAddress{2, 250, 14, 0}));
  EXPECT_EQ(orig, (NetAddress{1, 301, 7, 0}));
  EXPECT_FALSE(base->HasExportPending());
}

TEST_F(HudsonReadingTest, EachAttributeBitHasItsOwnGetter) {
  using Getter = bool (MsgBase::*)();
  struct Bit {
    bool inNetFlags;
    std::uint8_t mask;
    Getter getter;
  };
  const std::vector<Bit> bits = {
      {false, 0x01, &MsgBase::HasDeleted},        {false, 0x08, &MsgBase::HasPrivate},
      {false, 0x10, &MsgBase::HasReceived},       {false, 0x40, &MsgBase::HasLocal},
      {true, 0x01, &MsgBase::HasKillSent},        {true, 0x02, &MsgBase::HasSent},
      {true, 0x04, &MsgBase::HasFileAttach},      {true, 0x08, &MsgBase::HasCrash},
      {true, 0x10, &MsgBase::HasReceiptRequest},  {true, 0x20, &MsgBase::HasAuditRequest},
      {true, 0x40, &MsgBase::HasIsReceipt},       {true, 0x80, &MsgBase::HasFileRequest},
  };
  fx::Base files;
  for (std::size_t i = 0; i < bits.size(); ++i) {
    // Each record carries a single attribute bit, in one of the two flag bytes, and is numbered
    // one above its position.
    fx::Message m{.number = static_cast<std::uint16_t>(i + 1)};
    (bits[i].inNetFlags ? m.netFlags : m.msgFlags) = bits[i].mask;
    files.Add(m);
  }
  files.Write();
  auto base = Opened(1);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    // Positions count from 0 and are not message numbers, so this also reaches record 0, the one
    // marked deleted.
    base->GoToPosition(static_cast<std::int32_t>(i));
    base->LoadHeader();
    // Every getter is tried on every record. The masks 0x01, 0x08, 0x10 and 0x40 occur in both
    // flag bytes, so a getter that looks at the wrong byte fails here.
    for (std::size_t j = 0; j < bits.size(); ++j)
      EXPECT_EQ(std::invoke(bits[j].getter, *base), i == j) << "record " << i << " getter " << j;
  }
}

TEST_F(HudsonReadingTest, OverlongLengthBytesAreCutToTheirField) {
  fx::Base files;
  files.Add({.number = 1});
  // A field's width includes its length byte: the 36-byte name can hold 35 characters, the 73-byte
  // subject 72 and the 6-byte time 5, whatever the length byte claims.
  files.headers()[42] = 200;   // toName
  files.headers()[114] = 250;  // subject
  files.headers()[27] = 90;    // writeTime
  files.Write();
  auto base = Opened(1);
  base->ScanFrom(1);
  base->LoadHeader();
  EXPECT_EQ(base->RecipientName().size(), 35u);
  EXPECT_EQ(base->SubjectText().size(), 72u);
  EXPECT_EQ(base->TimeText().size(), 5u);
}

TEST_F(HudsonReadingTest, LongTextWithoutCarriageReturnsWrapsAtBlanks) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "abcdefghi ";  // 300 characters, crossing a block
  auto base = OneMessage({.text = text});
  std::string seventy;
  for (int i = 0; i < 7; ++i) seventy += "abcdefghi ";
  // Seven words make 70 characters and an eighth would make 80, so each line is cut after the last
  // blank within 78 and keeps that blank. Four such lines use 280 of the 300 characters, leaving
  // two words; the block boundary at 255 falls inside the fourth line.
  EXPECT_EQ(Lines(*base, 78),
            (std::vector<std::string>{seventy, seventy, seventy, seventy, "abcdefghi abcdefghi "}));
}

TEST_F(HudsonReadingTest, LineReaderRules) {
  struct Case {
    const char* what;
    std::string text;
    std::uint16_t width;
    std::vector<std::string> lines;
  };
  // A line is complete as soon as it has width characters, before the next one is looked at. With
  // width 6, "abcdef" is full before its carriage return is read, and that return then ends an
  // empty line of its own. With width 7, "abc def" is full in the same way and is cut back to its
  // blank, giving "abc " and "def".
  const std::vector<Case> cases = {
      {"NUL is kept", std::string("ab\0cd\r", 6), 78, {std::string("ab\0cd", 5)}},
      {"LF and 141 skipped", "one\r\ntwo\x8d\r\nthree", 78, {"one", "two", "three"}},
      {"word longer than the width", std::string(100, 'w') + "\r", 78, {std::string(78, 'w'), std::string(22, 'w')}},
      {"one leading blank dropped after a cut line", "abcdef  xyz\r", 6, {"abcdef", " xyz"}},
      {"line of exactly the width", "abcdef\rnext\r", 6, {"abcdef", "", "next"}},
      {"exact width wraps at its blank", "abc def\r", 7, {"abc ", "def"}},
      {"empty lines", "\r\rx\r", 78, {"", "", "x"}},
      {"empty text", "", 78, {}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all("msgbase");
    auto base = OneMessage({.text = c.text});
    EXPECT_EQ(Lines(*base, c.width), c.lines) << c.what;
  }
}

TEST_F(HudsonReadingTest, LinesRunAcrossBlockBoundaries) {
  // The 250 letters and the carriage return leave four places in the first block, so "hell" ends
  // that block and "o world" comes from the second.
  const std::string first(250, 'a');
  auto base = OneMessage({.text = first + "\rhello world\r"});
  EXPECT_EQ(Lines(*base, 255), (std::vector<std::string>{first, "hello world"}));
}

TEST_F(HudsonReadingTest, LastLineIsDeliveredBeforeTheEndIsMarked) {
  auto base = OneMessage({.text = "only line"});
  base->BeginTextRead();
  EXPECT_EQ(base->NextTextLine(78), "only line");
  EXPECT_FALSE(base->AtTextEnd());
  // True here because the line ended without a carriage return, though it was shorter than the
  // width.
  EXPECT_TRUE(base->LastLineWrapped());
  EXPECT_EQ(base->NextTextLine(78), "");
  EXPECT_TRUE(base->AtTextEnd());
  EXPECT_EQ(base->NextTextLine(78), "");
  EXPECT_TRUE(base->AtTextEnd());
}

TEST_F(HudsonReadingTest, TextLongerThan64BlocksIsReadWhole) {
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < 350; ++i) {  // 350 lines of 51 characters: 70 blocks
    std::string line = "line " + std::to_string(i);
    line.resize(50, '.');
    expected.push_back(line);
    text += line + "\r";
  }
  auto base = OneMessage({.text = text});
  // Five lines fill a block exactly, so a reader that stopped after 64 blocks would return 320
  // lines instead of 350.
  EXPECT_EQ(Lines(*base, 78), expected);
  EXPECT_EQ(base->LastError(), 0);
}

TEST_F(HudsonReadingTest, HeaderNamingBlocksPastTheFileGivesWhatExists) {
  // The header names six blocks and the file has one. The existing block is still delivered, and
  // the shortage shows only in LastError.
  auto base = OneMessage({.text = "short\r", .extraBlocks = 5});
  EXPECT_EQ(Lines(*base, 78), (std::vector<std::string>{"short"}));
  EXPECT_EQ(base->LastError(), kHudsonTextShort);
}

TEST_F(HudsonReadingTest, HeaderNamingBlocksFarBeyondTheFileGivesAnEmptyText) {
  fx::Base files;
  files.Add({.number = 1, .text = "lost\r"});
  // The first block already lies past the one-block file, and 60000 + 65535 = 125535 is more than
  // 16 bits can hold.
  fx::PutWord(files.headers(), 8, 60000);   // firstBlock
  fx::PutWord(files.headers(), 10, 65535);  // blockCount
  files.Write();
  auto base = Opened(1);
  base->ScanFrom(1);
  base->LoadHeader();
  EXPECT_EQ(Lines(*base, 78), (std::vector<std::string>{}));
  EXPECT_EQ(base->LastError(), kHudsonTextShort);
}

// Another program cut MSGHDR.BBS short after the open: the index still
// names the second record.
TEST_F(HudsonReadingTest, AHeaderThatCannotBeReadLeavesAnEmptyHeaderNotThePreviousOne) {
  fx::Base files;
  files.Add({.number = 1, .from = "First Caller", .text = "first letter\r"});
  files.Add({.number = 2});
  files.Write();
  auto base = Opened(1);
  // Exactly the first record remains. It is loaded first so that there are old values, the sender
  // and the text, which the failed second load must clear.
  std::filesystem::resize_file(fx::BaseFilePath("MSGHDR.BBS"), 187);
  base->ScanFrom(1);
  base->LoadHeader();
  ASSERT_EQ(base->MessageNumber(), 1);
  base->ScanNext();
  ASSERT_TRUE(base->ScanFound());
  base->LoadHeader();
  EXPECT_NE(base->LastError(), 0);
  EXPECT_EQ(base->MessageNumber(), 0);
  EXPECT_EQ(base->SenderName(), "");
  EXPECT_EQ(Lines(*base, 78), (std::vector<std::string>{}));
}

TEST_F(HudsonReadingTest, CharactersOneByOneAndTheTextCursor) {
  auto base = OneMessage({.text = "ab\rcd\r"});
  base->BeginTextRead();
  EXPECT_EQ(base->NextTextChar(), 'a');
  // The cursor is kept after one character, so the line read next returns only the rest of that
  // line, "b".
  const std::int32_t afterA = base->TextPosition();
  EXPECT_EQ(base->NextTextLine(78), "b");
  EXPECT_EQ(base->NextTextLine(78), "cd");
  base->SetTextPosition(afterA);
  EXPECT_EQ(base->NextTextChar(), 'b');
  EXPECT_EQ(base->NextTextChar(), '\r');
  EXPECT_EQ(base->NextTextChar(), 'c');
  EXPECT_EQ(base->NextTextChar(), 'd');
  EXPECT_EQ(base->NextTextChar(), '\r');
  EXPECT_FALSE(base->AtTextEnd());
  // The line reader keeps a NUL as text, so AtTextEnd, not the returned character, tells that the
  // text is over.
  EXPECT_EQ(base->NextTextChar(), '\0');
  EXPECT_TRUE(base->AtTextEnd());
}

TEST_F(HudsonReadingTest, LastReadPointers) {
  std::filesystem::create_directory("msgbase");
  auto board1 = Opened(1);
  auto board7 = Opened(7);
  EXPECT_EQ(board7->ReadLastRead(3), 0);  // no file yet

  // The stored pointer is a 16-bit word, so only the low half of the value, 1234, is kept.
  board7->WriteLastRead(3, 0x10000 + 1234);
  const Bytes file = fx::ReadBaseFile("LASTREAD.BBS");
  ASSERT_EQ(file.size(), 1600u);
  Bytes expected(1600, 0);
  // Each user has 400 bytes, one word per board: user 3 starts at 3 * 400 = 1200 and board 7 is
  // the seventh word. The write fills everything before it with zeros and completes the user's
  // block, hence 1600 bytes.
  fx::PutWord(expected, 1200 + 2 * 6, 1234);
  EXPECT_EQ(file, expected);
  EXPECT_TRUE(std::filesystem::exists("msgbase/lastread.bbs"));

  EXPECT_EQ(board7->ReadLastRead(3), 1234);
  // User 4 would start at byte 1600, just where the file ends, and reads as 0.
  EXPECT_EQ(board7->ReadLastRead(4), 0);  // beyond the end
  EXPECT_EQ(board7->ReadLastRead(-1), 0);
  // This write lands at 2 * 400 = 800 inside the existing file and must leave the pointer of board
  // 7 as it was.
  board1->WriteLastRead(2, 77);
  EXPECT_EQ(fx::WordAt(fx::ReadBaseFile("LASTREAD.BBS"), 800), 77);
  EXPECT_EQ(board1->ReadLastRead(2), 77);
  EXPECT_EQ(board7->ReadLastRead(3), 1234);
}

}  // namespace
}  // namespace tv::msgbase
