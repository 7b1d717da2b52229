// Reading Ezycom messages from files built byte by byte: header fields,
// attributes, text, deletion in the middle of a scan, the header rewrite and
// the combined last-read pointers.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "msgbase/ezycom/ezycom_fixture.h"
#include "msgbase/ezycom/ezycom_msg_base.h"
#include "platform/dos_error.h"
#include "platform/fault_injection.h"

namespace tv::msgbase {
namespace {

namespace fs = std::filesystem;
namespace fx = testing::ezycom_fixture;
using testing::Bytes;
using testing::ReadBytes;
using Lines = std::vector<std::string>;
using namespace std::string_literals;

// Fixture for reading. A test adds messages to area, which keeps the bytes of the files in memory;
// WriteAndOpen puts them on disk and opens base on them; LoadMessage moves base to one message and
// loads its header. Bytes changed by hand must be changed before WriteAndOpen; afterwards
// area.headers() serves as the expected content of the file.
class EzycomReadingTest : public testing::TempDirTest {
 protected:
  // The fault hook and the settings are shared by the whole process, not held by one base, so a
  // value left behind would reach the next test. Resetting them here also covers a test that a
  // failed ASSERT ended early.
  void TearDown() override {
    platform::SetFaultHook(nullptr);
    EzycomMsgBase::Settings() = EzycomSettings{};
    TempDirTest::TearDown();
  }

  // Area 17 of the base "base": base/AREA1/MSGH017.BBS.
  fx::Area area{"base", 17};
  EzycomMsgBase base;

  // BindArea takes the area number as four digits with the base directory directly behind it, so
  // the string must agree with area. A failed ASSERT in here returns from this helper, not from
  // the test that called it.
  void WriteAndOpen() {
    area.Write();
    base.BindArea("0017base\\");
    ASSERT_EQ(base.OpenArea(), 0);
  }

  // The number is compared because a successful scan alone does not show which message it stopped
  // at. Loading the header does not touch the text: IoStatus is 0 here even for a message whose
  // text lies outside the text file, and that error comes with BeginTextRead.
  void LoadMessage(std::int32_t number) {
    base.ScanFrom(number);
    ASSERT_TRUE(base.ScanFound());
    ASSERT_EQ(base.MessageNumber(), number);
    base.LoadHeader();
    ASSERT_EQ(base.IoStatus(), 0);
  }

  // Every line of the loaded message's text as the fax run reads it.
  Lines TextLines(std::uint16_t width = 78) {
    // Starts again at the first character, so the helper also works after the text has been read
    // before.
    base.BeginTextRead();
    Lines lines;
    while (!base.AtTextEnd()) {
      std::string line = base.NextTextLine(width);
      // The read that reaches the end can return an empty string that is no line of the text, so
      // an empty result counts only while the end is not yet reached.
      if (!base.AtTextEnd() || !line.empty()) lines.push_back(std::move(line));
    }
    return lines;
  }
};

// textOffset and textLength keep their defaults; a test that needs a wrong place or length sets it
// afterwards.
fx::Message WithText(std::string text) {
  fx::Message m;
  m.text = std::move(text);
  return m;
}

TEST_F(EzycomReadingTest, HeaderFieldsComeFromTheirOffsets) {
  fx::Message m;
  m.to = "Aunt May";
  m.from = "Joe Caller";
  m.subject = "555-1212 / Happy Birthday";
  m.postDate = fx::Stamp(2003, 1, 7, 9, 5, 58);
  m.recvDate = fx::Stamp(2010, 2, 3, 4, 5, 6);
  // A word above 0x7FFF would come back negative if it were read as signed; 0xFFFF in the address
  // below checks the same.
  m.replyTo = 0xFEDC;
  m.seeAlso = 7;
  m.cost = 250;
  m.dest = {2, 250, 14, 3};
  m.orig = {1, 100, 0xFFFF, 0};
  // The default message in front puts the one under test in record 2, so a read that ignored the
  // record number would fail.
  area.Add(fx::Message{});
  area.Add(m);
  WriteAndOpen();

  LoadMessage(2);
  EXPECT_EQ(base.RecipientName(), "Aunt May");
  EXPECT_EQ(base.SenderName(), "Joe Caller");
  EXPECT_EQ(base.SubjectText(), "555-1212 / Happy Birthday");
  EXPECT_EQ(base.DateText(), "01-07-03");
  EXPECT_EQ(base.TimeText(), "09:05");
  EXPECT_EQ(base.ReplyToNumber(), 0xFEDC);
  // The seeAlso word of the record is handed out as the next reply; SeeAlsoNumber gives 0 although
  // that word is 7.
  EXPECT_EQ(base.NextReplyNumber(), 7);
  EXPECT_EQ(base.SeeAlsoNumber(), 0);
  EXPECT_EQ(base.CostValue(), 250);
  NetAddress dest, orig;
  base.GetDestAddress(dest);
  base.GetOrigAddress(orig);
  EXPECT_EQ(dest, (NetAddress{2, 250, 14, 3}));
  EXPECT_EQ(orig, (NetAddress{1, 100, 0xFFFF, 0}));
  EXPECT_EQ(base.SubAreaNumber(), 17);

  // Off the messages the loaded header stays.
  base.GoToPosition(3);
  // With two records, 3 is the first number past the end.
  base.LoadHeader();
  EXPECT_EQ(base.RecipientName(), "Aunt May");
  base.GoToPosition(0);
  base.LoadHeader();
  EXPECT_EQ(base.RecipientName(), "Aunt May");
}

// Message i carries the bit of case i alone and is put to the tests of the whole table, so a test
// that looked at a neighbouring bit would answer true on the wrong message.
TEST_F(EzycomReadingTest, EachAttributeBitAnswersItsOwnTest) {
  using Test = std::function<bool(EzycomMsgBase&)>;
  struct Case {
    std::uint8_t msgAttr, netAttr;
    const char* name;
    Test test;
  };
  const std::vector<Case> cases = {
      {0x01, 0, "deleted", [](EzycomMsgBase& b) { return b.HasDeleted(); }},
      {0x08, 0, "private", [](EzycomMsgBase& b) { return b.HasPrivate(); }},
      {0x10, 0, "received", [](EzycomMsgBase& b) { return b.HasReceived(); }},
      {0x40, 0, "local", [](EzycomMsgBase& b) { return b.HasLocal(); }},
      {0, 0x01, "kill sent", [](EzycomMsgBase& b) { return b.HasKillSent(); }},
      {0, 0x02, "sent", [](EzycomMsgBase& b) { return b.HasSent(); }},
      {0, 0x04, "file attach", [](EzycomMsgBase& b) { return b.HasFileAttach(); }},
      {0, 0x08, "crash", [](EzycomMsgBase& b) { return b.HasCrash(); }},
      {0, 0x10, "file request", [](EzycomMsgBase& b) { return b.HasFileRequest(); }},
      {0, 0x20, "receipt request", [](EzycomMsgBase& b) { return b.HasReceiptRequest(); }},
      {0, 0x80, "is receipt", [](EzycomMsgBase& b) { return b.HasIsReceipt(); }},
      {0, 0, "audit request", [](EzycomMsgBase& b) { return b.HasAuditRequest(); }},
  };
  // Messages are numbered in the order they are added: the 12 cases become messages 1 to 12, the
  // one with the unused bits is 13 and the one with both bytes full is 14.
  for (const Case& c : cases) {
    fx::Message m;
    m.msgAttr = c.msgAttr;
    m.netAttr = c.netAttr;
    area.Add(m);
  }
  fx::Message unused;  // the bits no test looks at, and the audit slot of other formats
  unused.msgAttr = 0x84;
  unused.netAttr = 0x40;
  area.Add(unused);
  fx::Message all;
  all.msgAttr = 0xFF;
  all.netAttr = 0xFF;
  area.Add(all);
  WriteAndOpen();

  for (std::size_t i = 0; i < cases.size(); ++i) {
    LoadMessage(static_cast<std::int32_t>(i + 1));
    for (std::size_t j = 0; j < cases.size(); ++j) {
      // The audit request case has no bit in either byte, so the second condition keeps it false
      // even on its own message.
      const bool expected = i == j && (cases[i].msgAttr | cases[i].netAttr) != 0;
      EXPECT_EQ(cases[j].test(base), expected) << "message with " << cases[i].name << ", test " << cases[j].name;
    }
  }
  LoadMessage(static_cast<std::int32_t>(cases.size() + 1));
  for (const Case& c : cases) EXPECT_FALSE(c.test(base)) << c.name;
  LoadMessage(static_cast<std::int32_t>(cases.size() + 2));
  // With both bytes at 0xFF, audit request is the one test that must still answer false.
  for (const Case& c : cases) EXPECT_EQ(c.test(base), c.msgAttr != 0 || c.netAttr != 0) << c.name;
}

// The two records stay the same while the kind set on base changes. Bit 0x20 counts only for echo
// mail and 0x02 only for net mail, so a record can be pending under one kind and not under
// another; local mail has no such bit.
TEST_F(EzycomReadingTest, ExportPendingIsTheBitOfTheMailKind) {
  fx::Message echo, net;
  echo.msgAttr = 0x20;
  net.msgAttr = 0x02;
  area.Add(echo);
  area.Add(net);
  WriteAndOpen();
  struct Case {
    MailKind kind;
    bool echoPending, netPending;
  };
  for (const Case& c : {Case{MailKind::Local, false, false}, Case{MailKind::Echo, true, false},
                        Case{MailKind::Net, false, true}}) {
    base.PutMailKind(c.kind);
    LoadMessage(1);
    EXPECT_EQ(base.HasExportPending(), c.echoPending) << static_cast<int>(c.kind);
    LoadMessage(2);
    EXPECT_EQ(base.HasExportPending(), c.netPending) << static_cast<int>(c.kind);
  }
}

TEST_F(EzycomReadingTest, TextLinesSkipLineFeedsAndSoftReturnsAndEndAtNulOrLength) {
  area.Add(WithText("Dear May,\r\nHappy\x8D birthday!\r\x01PID: x\r"));
  // The s suffix keeps the NUL inside the string; a plain literal would end there when converted.
  area.Add(WithText("before\rnul\0after\r"s));
  fx::Message cut = WithText("one\rtwo\rthree\r");
  cut.textLength = 8;  // "one\rtwo\r"
  area.Add(cut);
  area.Add(WithText("no final return"));
  area.Add(WithText(""));
  WriteAndOpen();

  LoadMessage(1);
  EXPECT_EQ(TextLines(), (Lines{"Dear May,", "Happy birthday!", "\x01PID: x"}));
  LoadMessage(2);
  EXPECT_EQ(TextLines(), (Lines{"before", "nul"}));
  LoadMessage(3);
  EXPECT_EQ(TextLines(), (Lines{"one", "two"}));
  LoadMessage(4);
  EXPECT_EQ(TextLines(), (Lines{"no final return"}));
  // A line that stops at the end of the text, without a carriage return, is reported as wrapped.
  EXPECT_TRUE(base.LastLineWrapped());
  LoadMessage(5);
  EXPECT_EQ(TextLines(), Lines{});
  // Reading on at the end is allowed and gives an empty line.
  EXPECT_EQ(base.NextTextLine(78), "");
  EXPECT_TRUE(base.AtTextEnd());
}

TEST_F(EzycomReadingTest, LongLinesWrapAtTheLastSpaceOrAtTheWidth) {
  // Without a space the cut falls at the width: 100 characters become 78 and 22.
  area.Add(WithText(std::string(100, 'x') + "\r"));
  // The first 78 characters are 70 a, the space and 7 b. The cut goes back to just after the
  // space, which stays on the first line, and the other 23 characters fit on the second.
  area.Add(WithText(std::string(70, 'a') + " " + std::string(20, 'b') + "  c\r"));
  WriteAndOpen();
  LoadMessage(1);
  EXPECT_EQ(TextLines(), (Lines{std::string(78, 'x'), std::string(22, 'x')}));
  LoadMessage(2);
  EXPECT_EQ(TextLines(), (Lines{std::string(70, 'a') + " ", std::string(20, 'b') + "  c"}));
}

// A long letter is read to its end, however long, and never past the text
// file: a length beyond the file gives what the file holds and a read error.
TEST_F(EzycomReadingTest, LongTextsAreReadWholeUpToTheEndOfTheTextFile) {
  std::string text(40000, 'y');
  // Every hundredth character becomes a carriage return, the last one at index 39999, so the text
  // is 400 full lines and ends with a line end.
  for (std::size_t i = 99; i < text.size(); i += 100) text[i] = '\r';
  area.Add(WithText(text));
  // Added last, so that no other text follows its 100 bytes and a length of 1000 runs past the end
  // of the file.
  fx::Message beyondFile = WithText(std::string(99, 'z') + "\r");
  beyondFile.textLength = 1000;
  area.Add(beyondFile);
  WriteAndOpen();

  LoadMessage(1);
  base.BeginTextRead();
  std::size_t count = 0;
  while (base.NextTextChar() != 0) ++count;
  // The carriage returns are counted too: NextTextChar hands them out as characters and gives 0
  // only at the end.
  EXPECT_EQ(count, 40000u);
  EXPECT_TRUE(base.AtTextEnd());
  // The width of 100 keeps the 99-character lines whole; the default of 78 would split them.
  EXPECT_EQ(TextLines(100).size(), 400u);  // 400 lines of 99 characters
  EXPECT_EQ(base.LastReadError(), 0);

  LoadMessage(2);
  EXPECT_EQ(TextLines(100), Lines{std::string(99, 'z')});
  EXPECT_EQ(base.LastReadError(), kEzycomTextOutside);
}

TEST_F(EzycomReadingTest, TextPositionReturnsToAPlaceInTheText) {
  area.Add(WithText("abc\rdef\r"));
  WriteAndOpen();
  LoadMessage(1);
  base.BeginTextRead();
  EXPECT_EQ(base.NextTextChar(), 'a');
  // Taken after the a has been read, the position stands before b, so going back to it gives "bc"
  // and not "abc".
  const std::int32_t mark = base.TextPosition();
  EXPECT_EQ(base.NextTextLine(78), "bc");
  EXPECT_EQ(base.NextTextLine(78), "def");
  base.SetTextPosition(mark);
  EXPECT_EQ(base.NextTextLine(78), "bc");
  base.SetTextPosition(-7);  // outside the text: its end
  EXPECT_EQ(base.NextTextChar(), 0);
  EXPECT_TRUE(base.AtTextEnd());
}

// A header whose text lies outside the text file reads as an empty text
// with ioStatus 400; the text of the message read before never shows through.
TEST_F(EzycomReadingTest, TextOutsideTheTextFileIsEmptyAndReported) {
  // The only text in the file, so the offsets below are all measured against these 14 characters.
  area.Add(WithText("first message\r"));
  fx::Message beyond = WithText("");
  beyond.textOffset = 1000;
  beyond.textLength = 10;
  area.Add(beyond);
  fx::Message negative = WithText("");
  negative.textOffset = -1;
  negative.textLength = 10;
  area.Add(negative);
  fx::Message negativeLength = WithText("");
  // The offset is valid here and only the length is negative; that counts as an empty text, not as
  // an error.
  negativeLength.textOffset = 0;
  negativeLength.textLength = -100;
  area.Add(negativeLength);
  fx::Message pastEnd = WithText("");
  pastEnd.textOffset = 6;  // "message\r" is what the file holds from there
  // Offset 6 plus this length is more than a signed 32-bit number holds, so a check for the end of
  // the file must not simply add the two.
  pastEnd.textLength = 0x7FFFFFFF;
  area.Add(pastEnd);
  WriteAndOpen();

  // Message 1 is read before each bad one so that its text is in memory and would show if
  // BeginTextRead left it there.
  for (std::int32_t number : {2, 3}) {
    LoadMessage(1);
    EXPECT_EQ(TextLines(), Lines{"first message"});
    LoadMessage(number);
    base.BeginTextRead();
    EXPECT_EQ(base.IoStatus(), kEzycomTextOutside) << number;
    EXPECT_EQ(base.NextTextLine(78), "") << number;
    EXPECT_TRUE(base.AtTextEnd()) << number;
  }
  LoadMessage(4);
  EXPECT_EQ(TextLines(), Lines{});
  EXPECT_EQ(base.IoStatus(), 0);
  LoadMessage(5);
  EXPECT_EQ(TextLines(), Lines{"message"});
  // A text cut off at the end of the file leaves IoStatus at 0; LastReadError is where the
  // shortfall is reported, as the test of long texts shows.
  EXPECT_EQ(base.IoStatus(), 0);
}

// A header that cannot be read leaves an empty header: the previous
// message's names and text must not be reported (and exported) again for
// this one, nor this record be marked or overwritten on their account.
TEST_F(EzycomReadingTest, AHeaderThatCannotBeReadLeavesAnEmptyHeaderAndItsRecordAlone) {
  fx::Message first = WithText("first message\r");
  first.to = "Aunt May";
  area.Add(first);
  area.Add(WithText("second message\r"));
  WriteAndOpen();
  LoadMessage(1);
  EXPECT_EQ(TextLines(), Lines{"first message"});

  // Moves on before the hook is set, so that the failure hits the loading of the header and not
  // the scan.
  base.ScanNext();
  // The hook is asked before file operations: an error makes the operation fail with it, nullopt
  // lets it go ahead. Here reads alone fail.
  platform::SetFaultHook([](platform::FileOp op) -> std::optional<platform::DosError> {
    if (op == platform::FileOp::Read) return platform::kDiskRead;
    return std::nullopt;
  });
  base.LoadHeader();
  platform::SetFaultHook(nullptr);
  EXPECT_EQ(base.IoStatus(), platform::kDiskRead);
  EXPECT_EQ(base.RecipientName(), "");
  EXPECT_EQ(TextLines(), Lines{});
  // The disk works again by now, yet the delete returns the error of the failed load. Until a
  // header has been read for this record, DeleteMessage and RewriteHeader refuse and pass that
  // error on.
  EXPECT_EQ(base.DeleteMessage(), platform::kDiskRead);
  base.RewriteHeader();
  EXPECT_EQ(base.IoStatus(), platform::kDiskRead);
  EXPECT_EQ(ReadBytes(area.HeaderFile()), area.headers());

  base.LoadHeader();  // read again, the message can be deleted
  EXPECT_EQ(base.IoStatus(), 0);
  EXPECT_EQ(base.DeleteMessage(), 0);
  EXPECT_TRUE(base.HasDeleted());
}

TEST_F(EzycomReadingTest, DeletingEachMessageMidScanVisitsEveryMessageOnceAndOnlyMarksIt) {
  for (const char* name : {"One", "Two", "Three"}) {
    fx::Message m = WithText(std::string(name) + "\r");
    m.to = name;
    // A reserved byte and attribute bits that a mark must carry over: 0x48 becomes 0x49 and
    // nothing else in the record changes.
    m.reserved = 0x5C;
    m.msgAttr = 0x48;
    area.Add(m);
  }
  // Field whoTo of the third record starts at 41 with its length byte, and "Three" fills 42 to 46,
  // so 61 lies in the unused rest. The byte would be lost if deletion encoded the record anew
  // instead of changing the attribute byte.
  area.headers()[2 * fx::kHeaderRecord + 41 + 20] = 0xAB;  // a byte after whoTo's text
  WriteAndOpen();
  const Bytes headersBefore = area.headers();

  std::vector<std::string> seen;
  for (base.ScanFrom(1); base.ScanFound(); base.ScanNext()) {
    base.LoadHeader();
    seen.push_back(base.RecipientName());
    EXPECT_EQ(TextLines(), Lines{base.RecipientName()});
    EXPECT_EQ(base.DeleteMessage(), 0);
    EXPECT_TRUE(base.HasDeleted());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"One", "Two", "Three"}));

  Bytes expected = headersBefore;
  // Byte 30 of a record is msgAttr, and 0x01 in it is the deleted bit.
  for (std::size_t record = 0; record < 3; ++record) expected[record * fx::kHeaderRecord + 30] |= 0x01;
  EXPECT_EQ(ReadBytes(area.HeaderFile()), expected);
  EXPECT_EQ(ReadBytes(area.TextFile()), area.texts());
  // Deleting leaves the texts and the shared files alone: no index entry is added, and the export
  // map and count table keep their zeros.
  EXPECT_EQ(ReadBytes(area.FastIndex()), Bytes{});
  EXPECT_EQ(ReadBytes(area.ExportMap()), Bytes(1024, 0));
  EXPECT_EQ(ReadBytes(area.CountTable()), Bytes(2048, 0));

  // A new scan still visits the marked messages.
  std::int32_t visited = 0;
  for (base.ScanFrom(1); base.ScanFound(); base.ScanNext()) {
    base.LoadHeader();
    EXPECT_TRUE(base.HasDeleted());
    ++visited;
  }
  EXPECT_EQ(visited, 3);
}

// Deletion marks the record of the current message as it is on disk, even
// when the header loaded last belongs to another message.
TEST_F(EzycomReadingTest, DeletionMarksTheCurrentRecordNotTheLoadedHeader) {
  area.Add(WithText("a\r"));
  area.Add(WithText("b\r"));
  WriteAndOpen();
  LoadMessage(1);
  // Moves without loading, so base stands on message 2 while the header in memory is still that of
  // message 1.
  base.GoToPosition(2);
  EXPECT_EQ(base.DeleteMessage(), 0);
  Bytes expected = area.headers();
  expected[fx::kHeaderRecord + 30] |= 0x01;
  EXPECT_EQ(ReadBytes(area.HeaderFile()), expected);

  base.GoToPosition(3);
  EXPECT_EQ(base.DeleteMessage(), kEzycomNoMessage);
  base.GoToPosition(0);
  EXPECT_EQ(base.DeleteMessage(), kEzycomNoMessage);
  EXPECT_EQ(ReadBytes(area.HeaderFile()), expected);
}

// A header file that ends in part of a record holds no message there: the
// loaded header stays, and nothing is marked or written.
TEST_F(EzycomReadingTest, ARecordTornAtTheEndOfTheHeaderFileIsNoMessage) {
  fx::Message first = WithText("a\r");
  first.to = "Aunt May";
  area.Add(first);
  area.Write();
  Bytes torn = area.headers();
  // One whole record and 100 bytes of a second. The file has to be replaced between Write and
  // OpenArea, which is why this test does not use WriteAndOpen.
  torn.resize(fx::kHeaderRecord + 100, 0xEE);
  testing::WriteBytes(area.HeaderFile(), torn);
  base.BindArea("0017base\\");
  ASSERT_EQ(base.OpenArea(), 0);
  LoadMessage(1);
  base.GoToPosition(2);
  base.LoadHeader();
  EXPECT_EQ(base.LastReadError(), kEzycomNoMessage);
  EXPECT_EQ(base.RecipientName(), "Aunt May");
  EXPECT_EQ(base.DeleteMessage(), kEzycomNoMessage);
  EXPECT_EQ(ReadBytes(area.HeaderFile()), torn);
}

TEST_F(EzycomReadingTest, RewriteHeaderWritesTheLoadedHeaderInPlace) {
  area.Add(WithText("a\r"));
  area.Add(WithText("b\r"));
  WriteAndOpen();
  LoadMessage(2);
  base.FlagReceived(true);
  base.PutSubject("changed");
  base.RewriteHeader();
  EXPECT_EQ(base.IoStatus(), 0);

  fx::Message changed = WithText("b\r");
  changed.msgAttr = 0x10;
  changed.subject = "changed";
  Bytes expected(area.headers().begin(), area.headers().begin() + fx::kHeaderRecord);
  // The text of message 2 starts at offset 2, behind "a\r", and is 2 bytes long; the rewrite must
  // keep both values.
  const Bytes second = fx::HeaderBytes(changed, 2, 2);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(ReadBytes(area.HeaderFile()), expected);

  base.GoToPosition(9);
  base.RewriteHeader();
  EXPECT_EQ(base.IoStatus(), kEzycomNoMessage);
  EXPECT_EQ(ReadBytes(area.HeaderFile()), expected);
}

TEST_F(EzycomReadingTest, LastReadWordsOfTheCombinedFile) {
  WriteAndOpen();
  EXPECT_EQ(base.ReadLastRead(0), 0);
  base.WriteLastRead(0, 7);
  EXPECT_FALSE(fs::exists("lastcomb.bbs"));  // a missing file is not created

  Bytes file(80, 0);
  // Offset 36 is word 18: area 17 opens the second group of sixteen, and each group has an unused
  // word in front. The stored value is one more than the message number, which leaves 0 free to
  // mean no entry.
  fx::PutWord(file, 36, 8);  // area 17: last read message 7
  testing::WriteBytes("LASTCOMB.BBS", file);
  EXPECT_EQ(base.ReadLastRead(0), 7);
  EXPECT_EQ(base.ReadLastRead(5), 7);  // the default record size 0: one record for all users
  base.WriteLastRead(5, 41);
  EXPECT_EQ(base.ReadLastRead(0), 41);
  fx::PutWord(file, 36, 42);
  EXPECT_EQ(ReadBytes("LASTCOMB.BBS"), file);

  fx::PutWord(file, 36, 0);
  testing::WriteBytes("LASTCOMB.BBS", file);
  EXPECT_EQ(base.ReadLastRead(0), 0);  // no entry
  EXPECT_EQ(base.ReadLastRead(-1), 0);
}

TEST_F(EzycomReadingTest, LastReadSettingsChooseTheDirectoryAndTheUserRecord) {
  WriteAndOpen();
  fs::create_directory("users");
  testing::WriteBytes("users/LastComb.Bbs", Bytes(300, 0));
  // The settings are changed after the area was opened and still apply, so the last-read calls
  // look them up when they run.
  EzycomMsgBase::Settings().lastCombDir = "users";
  EzycomMsgBase::Settings().lastCombUserSize = 100;
  base.WriteLastRead(2, 0x1233);
  Bytes expected(300, 0);
  // Records of 100 bytes put user 2 at 200, and area 17 is 36 bytes further. User 3 would be at
  // 336, past the 300 bytes of the file, and reads as 0.
  fx::PutWord(expected, 200 + 36, 0x1234);
  EXPECT_EQ(ReadBytes("users/LastComb.Bbs"), expected);
  EXPECT_EQ(base.ReadLastRead(2), 0x1233);
  EXPECT_EQ(base.ReadLastRead(1), 0);
  EXPECT_EQ(base.ReadLastRead(3), 0);  // beyond the end of the file
}

}  // namespace
}  // namespace tv::msgbase
