// Reading Fido areas built byte by byte: scans over the file names, header
// fields, the date forms, the control-line scan, the text reader, deletion
// and the last-read file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include "msgbase/fido/fido_msg_base.h"
#include "msgbase/fido/msg_fixture.h"
#include "platform/dos_error.h"
#include "platform/fault_injection.h"
#include "support/heap_peak.h"
#include "support/temp_dir.h"

namespace tv::msgbase {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::Bytes;
using testing::ReadBytes;
using testing::WriteBytes;
using testing::fido::MsgFixture;
using testing::fido::WriteMsg;

// Fixture whose tests each start with an empty "area" directory and an unused base. The base is
// bound before a test writes its messages, so the tests rely on scans and loads looking at the
// directory when they are called, not when it is bound.
class FidoReadingTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directory("area");
    base.BindArea("area");
  }
  void TearDown() override {
    // The hook is set through a free function and outlives the fixture object. Clearing it here,
    // before the directory is removed, keeps a test that stops early from leaving its fault in
    // force for cleanup or for the next test.
    platform::SetFaultHook(nullptr);
    TempDirTest::TearDown();
  }

  void Write(std::string_view name, const MsgFixture& m) { WriteMsg(fs::path("area") / name, m); }

  // Loads message 1 built from the fixture.
  void Load(const MsgFixture& m) {
    // The name is the same on each call, so a test can load several fixtures in turn through one
    // base, the later file replacing the earlier.
    Write("1.msg", m);
    base.GoToPosition(1);
    base.LoadHeader();
    // A failed ASSERT leaves only this helper. The failure is recorded, but the calling test runs
    // on.
    ASSERT_EQ(base.LoadStatus(), 0);
  }

  std::vector<std::int32_t> ScanForward() {
    std::vector<std::int32_t> numbers;
    // The scan starts at 1, so files with a number below 1 are not in the result. There is no
    // limit on the steps: a scan that never ended would hang the test.
    for (base.ScanFrom(1); base.ScanFound(); base.ScanNext()) numbers.push_back(base.MessageNumber());
    return numbers;
  }

  std::vector<std::string> AllLines(std::uint16_t width, int maxLines = 1000) {
    std::vector<std::string> lines;
    base.BeginTextRead();
    // The guard stops a reader that never reports the end. A text with more lines than maxLines
    // comes back shortened and without a failure, so long texts need a larger limit.
    for (int guard = 0; guard < maxLines; ++guard) {
      const std::string line = base.NextTextLine(width);
      if (base.AtTextEnd()) {
        // The end can arrive with a last line that has no CR, which is kept, or with an empty
        // string after a final CR, which is not a line. Blank lines before the end are kept.
        if (!line.empty()) lines.push_back(line);
        break;
      }
      lines.push_back(line);
    }
    return lines;
  }

  FidoMsgBase base;
};

TEST_F(FidoReadingTest, OnlyNumberedMsgFilesAreMessagesInNumericOrder) {
  // "$" marks a hexadecimal number, so $1F is 16 + 15 = 31. NOTES and 3x are not whole numbers,
  // and 7.TXT has the wrong extension.
  for (const char* name : {"5.MSG", "12.msg", "NOTES.MSG", "7.TXT", "$1F.MSG", "70000.Msg", "3x.MSG"}) {
    Write(name, MsgFixture{});
  }
  fs::create_directory("area/9.msg");  // a directory is not a message
  // The order is by value: as text, "12" would come before "5". The scan gives 70000 in full,
  // unlike HighestNumber below.
  EXPECT_EQ(ScanForward(), (std::vector<std::int32_t>{5, 12, 31, 70000}));
  EXPECT_EQ(base.MessageCount(), 4);
  // Numbers count with their low 16 bits: 70000 is 4464 here.
  EXPECT_EQ(base.HighestNumber(), 4464);
}

TEST_F(FidoReadingTest, NamesWithSignsAndBlanksReadAsNumbers) {
  Write("+8.MSG", MsgFixture{});
  Write("-2.MSG", MsgFixture{});
  Write(" 4.MSG", MsgFixture{});
  // -2 lies below the start of the scan and is not visited, yet MessageCount includes it.
  EXPECT_EQ(ScanForward(), (std::vector<std::int32_t>{4, 8}));
  EXPECT_EQ(base.MessageCount(), 3);
  // No file has the number 100. The backward scan needs only a position and stops at the nearest
  // lower number, here 8.
  base.GoToPosition(100);
  base.ScanPrevious();
  EXPECT_EQ(base.MessageNumber(), 8);
  // -2 is 65534 in its low 16 bits.
  EXPECT_EQ(base.HighestNumber(), 65534);
}

TEST_F(FidoReadingTest, ScansStepForwardBackwardAndSurviveDeletion) {
  Write("1.MSG", MsgFixture{});
  Write("3.MSG", MsgFixture{});
  base.ScanFrom(1);
  EXPECT_EQ(base.MessageNumber(), 1);
  base.ScanNext();
  EXPECT_EQ(base.MessageNumber(), 3);
  base.ScanNext();
  // Number 0 together with ScanFound false marks the end of a scan, in either direction.
  EXPECT_EQ(base.MessageNumber(), 0);
  EXPECT_FALSE(base.ScanFound());

  // ScanFrom takes the first message at or above its argument: there is no 2, so it lands on 3.
  base.ScanFrom(2);
  EXPECT_EQ(base.MessageNumber(), 3);
  base.ScanPrevious();
  EXPECT_EQ(base.MessageNumber(), 1);
  base.ScanPrevious();
  EXPECT_FALSE(base.ScanFound());

  base.ScanFrom(1);
  base.LoadHeader();
  EXPECT_EQ(base.DeleteMessage(), 0);
  EXPECT_FALSE(fs::exists("area/1.MSG"));
  EXPECT_TRUE(base.HasDeleted());
  // The scan continues from the number of the erased message. HasDeleted tells of the message the
  // base stands on, so the step to 3 clears it.
  base.ScanNext();
  EXPECT_EQ(base.MessageNumber(), 3);
  EXPECT_FALSE(base.HasDeleted());
  EXPECT_EQ(base.DisplayNumber(), 3);
  EXPECT_EQ(base.CurrentPosition(), 3);
}

TEST_F(FidoReadingTest, ScanPassesOverFilesErasedAndReachesFilesSavedWhileItRuns) {
  for (const char* name : {"1.MSG", "2.MSG", "3.MSG", "5.MSG"}) Write(name, MsgFixture{});
  base.ScanFrom(1);
  ASSERT_EQ(base.MessageNumber(), 1);
  // Another program erases 2 and saves 9 while the scan stands on 1.
  fs::remove("area/2.MSG");
  Write("9.MSG", MsgFixture{});
  std::vector<std::int32_t> numbers;
  // A list of names taken once at ScanFrom would still offer 2 and would miss 9. Each step has to
  // look at the directory as it is now.
  for (base.ScanNext(); base.ScanFound(); base.ScanNext()) numbers.push_back(base.MessageNumber());
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{3, 5, 9}));

  fs::remove("area/3.MSG");
  // The jump to 9 starts the backward scan there. With 3 and 2 both gone, it steps from 9 to 5 and
  // then straight to 1.
  base.GoToPosition(9);
  base.ScanPrevious();
  EXPECT_EQ(base.MessageNumber(), 5);
  base.ScanPrevious();
  EXPECT_EQ(base.MessageNumber(), 1);
}

TEST_F(FidoReadingTest, DeletingAMissingMessageReportsFileNotFound) {
  // Nothing is loaded here: the position alone names the message to delete.
  base.GoToPosition(42);
  EXPECT_EQ(base.DeleteMessage(), platform::kFileNotFound);
  EXPECT_EQ(platform::TakeIoResult(), 0);  // the result was the error; nothing stays pending
}

TEST_F(FidoReadingTest, EmptyOrAbsentDirectoryIsAnEmptyArea) {
  // "nowhere" is not created, and opening and closing it must still return 0, just as for the
  // empty directory.
  for (const char* dir : {"area", "nowhere"}) {
    FidoMsgBase area;
    area.BindArea(dir);
    EXPECT_EQ(area.OpenArea(), 0) << dir;
    area.ScanFrom(1);
    EXPECT_FALSE(area.ScanFound()) << dir;
    // The highest number of an empty area is 1, not 0, so a caller must use MessageCount to tell
    // an empty area from one that holds message 1.
    EXPECT_EQ(area.HighestNumber(), 1) << dir;
    EXPECT_EQ(area.MessageCount(), 0) << dir;
    EXPECT_EQ(area.CloseArea(), 0) << dir;
  }
}

TEST_F(FidoReadingTest, BindingKeepsADirectoryWithATrailingBackslash) {
  fs::create_directories("deep/er");
  WriteMsg("deep/er/6.msg", MsgFixture{});
  // The three forms name the same directory with backslashes, with a trailing one, and in
  // capitals. The last must match even where the file system tells letter case apart.
  for (const char* designation : {"deep\\er", "deep\\er\\", "DEEP/ER"}) {
    FidoMsgBase area;
    area.BindArea(designation);
    area.ScanFrom(1);
    EXPECT_EQ(area.MessageNumber(), 6) << designation;
  }
}

TEST_F(FidoReadingTest, HeaderFieldsComeFromTheirOffsets) {
  MsgFixture m;
  m.from = "Sender Name";
  m.to = "Recipient Name";
  m.subject = "555-1234/Quarterly report";
  // The numbers all differ, so two fields read from each other's offsets would show up.
  m.destNode = 14, m.origNode = 6, m.cost = 321, m.origNet = 105, m.destNet = 250;
  // 40000 is above 32767: read as a signed 16-bit word it would come out as -25536.
  m.replyTo = 40000, m.nextReply = 9;
  m.text = "Body\r";
  Load(m);

  EXPECT_EQ(base.SenderName(), "Sender Name");
  EXPECT_EQ(base.RecipientName(), "Recipient Name");
  EXPECT_EQ(base.SubjectText(), "555-1234/Quarterly report");
  EXPECT_EQ(base.CostValue(), 321);
  EXPECT_EQ(base.ReplyToNumber(), 40000);
  EXPECT_EQ(base.NextReplyNumber(), 9);
  EXPECT_EQ(base.MessageNumber(), 1);
  EXPECT_EQ(base.SubAreaNumber(), 0);
  EXPECT_TRUE(base.HasExportPending());

  NetAddress orig, dest;
  base.GetOrigAddress(orig);
  base.GetDestAddress(dest);
  // Without INTL both zones are the default zone 1.
  EXPECT_EQ(orig, (NetAddress{1, 105, 6, 0}));
  EXPECT_EQ(dest, (NetAddress{1, 250, 14, 0}));
}

TEST_F(FidoReadingTest, FullFieldsWithoutNulAreCutToTheirLimits) {
  MsgFixture m;
  // The fields are 36, 36 and 72 bytes wide and their last byte is meant for the NUL. A field
  // filled to the end therefore gives 35, 35 and 71 characters. Load also requires LoadStatus to
  // be 0, so a missing NUL does not count as a failed load there.
  m.from = std::string(36, 'F');
  m.to = std::string(36, 'T');
  m.subject = std::string(72, 'S');
  Load(m);
  EXPECT_EQ(base.SenderName(), std::string(35, 'F'));
  EXPECT_EQ(base.RecipientName(), std::string(35, 'T'));
  EXPECT_EQ(base.SubjectText(), std::string(71, 'S'));
}

TEST_F(FidoReadingTest, EachAttributeBitAnswersItsOwnTest) {
  struct Case {
    std::uint16_t mask;
    bool (FidoMsgBase::*test)();
  };
  const std::vector<Case> cases = {
      {0x0001, &FidoMsgBase::HasPrivate},       {0x0002, &FidoMsgBase::HasCrash},
      {0x0004, &FidoMsgBase::HasReceived},      {0x0008, &FidoMsgBase::HasSent},
      {0x0010, &FidoMsgBase::HasFileAttach},    {0x0080, &FidoMsgBase::HasKillSent},
      {0x0100, &FidoMsgBase::HasLocal},         {0x0800, &FidoMsgBase::HasFileRequest},
      {0x1000, &FidoMsgBase::HasReceiptRequest}, {0x2000, &FidoMsgBase::HasIsReceipt},
      {0x4000, &FidoMsgBase::HasAuditRequest},
  };
  for (const Case& c : cases) {
    MsgFixture m;
    m.attribute = c.mask;
    Load(m);
    // Each mask is stored alone and put to all eleven tests, so a test that looks at a wrong or an
    // additional bit fails as well as one that misses its own.
    for (const Case& other : cases) {
      EXPECT_EQ((base.*other.test)(), other.mask == c.mask) << std::hex << c.mask << " tested " << other.mask;
    }
  }
  // The bits nobody tests do not leak into the others.
  MsgFixture m;
  // 0x8660 is the complement of the eleven masks: together they make 0x799F, and the two add up to
  // 0xFFFF.
  m.attribute = 0x8660;
  Load(m);
  for (const Case& c : cases) EXPECT_FALSE((base.*c.test)()) << std::hex << c.mask;
}

TEST_F(FidoReadingTest, DateTimeFormsGiveDateAndTimeTexts) {
  struct Case {
    std::string stored;
    std::string date, time;
  };
  // Dates come out as month-day-year, so "06-09-1989", day 6 of month 9, gives 09-06-89. An
  // unknown month name gives month 00. A text that fits no form gives the fixed pair 09-06-89 and
  // 19:76, not what the message before it left. In the blank case the zero in the middle of
  // "00000" stands where the colon would be.
  const std::vector<Case> cases = {
      {"01 Jan 86  02:34:56", "01-01-86", "02:34"},  // the written form
      {"24 dec 99 23:59", "12-24-99", "23:59"},     // one blank before the time
      {"Mon  1 Jan 86 02:34", "01-01-86", "02:34"},  // weekday form, blank day digit
      {"Tue 17 Oct 95 10:05", "10-17-95", "10:05"},
      {"06-09-1989 19:30", "09-06-89", "19:30"},     // day-month-year with "-"
      {"15 Foo 93  10:00:00", "00-15-93", "10:00"},  // an unknown month name
      {"1 Jan 86  02:34:56", "09-06-89", "19:76"},  // a one-digit day fits no form
      {"", "00-00-00", "00000"},                    // all blanks: the written form, blanks become zeros
      {"19860101T023456", "09-06-89", "19:76"},
  };
  for (const Case& c : cases) {
    MsgFixture m;
    m.dateTime = c.stored;
    Load(m);
    EXPECT_EQ(base.DateText(), c.date) << c.stored;
    EXPECT_EQ(base.TimeText(), c.time) << c.stored;
  }
}

TEST_F(FidoReadingTest, IntlGivesZonesAndTheNetAndNodeStayFromTheHeader) {
  MsgFixture m;
  m.destNet = 250, m.destNode = 1, m.origNet = 105, m.origNode = 6;
  // INTL names the destination first and the origin second, so zone 2 belongs to dest and zone 1
  // to orig.
  m.text = "\001INTL 2:250/1 1:105/6\rHello\r";
  Load(m);
  NetAddress orig, dest;
  base.GetOrigAddress(orig);
  base.GetDestAddress(dest);
  EXPECT_EQ(dest, (NetAddress{2, 250, 1, 0}));
  EXPECT_EQ(orig, (NetAddress{1, 105, 6, 0}));
}

TEST_F(FidoReadingTest, ControlLineScanExaminesEveryLine) {
  struct Case {
    std::string text;
    NetAddress dest, orig;
  };
  const std::vector<Case> cases = {
      // Crashmail netmail: FMPT first, INTL second.
      {"\001FMPT 7\r\001INTL 2:250/1 3:105/6\rHello\r", {2, 0, 0, 0}, {3, 0, 0, 7}},
      {"\001INTL 3:1/2 4:5/6\r\001FMPT 7\r\001TOPT 8\rText\r", {3, 0, 0, 8}, {4, 0, 0, 7}},
      {"\001INTL 3:1/2 4:5/6\r\r\001FMPT 7\r\001TOPT 8\r", {3, 0, 0, 8}, {4, 0, 0, 7}},
      // A line is examined from its first byte: "XTOPT 5" is no control line.
      {"A\rB\r\rXTOPT 5\r\r\001FMPT 6\r", {1, 0, 0, 0}, {1, 0, 0, 6}},
      // Keywords in any letter case, after a LF.
      {"\001intl 9:1/1 8:1/1\r\r\001fmpt 12\r\n\001topt 13\r", {9, 0, 0, 13}, {8, 0, 0, 12}},
      // Without the 01 hex byte a line is the letter's, whatever it begins with.
      {"intl 9:1/1 8:1/1\r\rfmpt 12\r\ntopt 13\r", {1, 0, 0, 0}, {1, 0, 0, 0}},
      {"Intl. calls: ask first\rFMPT 5 is the code\r\001TOPT 2\r", {1, 0, 0, 2}, {1, 0, 0, 0}},
      // Invalid numbers: zone 0 for a word without ":" or a number before it,
      // a point that is not a number is not taken.
      {"\001INTL 2/1 x:1/1\rskip\r\001TOPT x\r\001FMPT 5\r", {0, 0, 0, 0}, {0, 0, 0, 5}},
      // The rest of a line longer than the scan's 128 characters is not a
      // line of its own.
      {std::string(128, 'w') + "TOPT 4\r\001FMPT 5\r", {1, 0, 0, 0}, {1, 0, 0, 5}},
      // Control lines after a NUL are no longer text.
      {"First\rSecond\r\001TOPT 4\r\0\001FMPT 5\r"s, {1, 0, 0, 4}, {1, 0, 0, 0}},
      {"Only\r\0\001TOPT 4\r"s, {1, 0, 0, 0}, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    MsgFixture m;
    m.text = c.text;
    Load(m);
    NetAddress orig, dest;
    base.GetOrigAddress(orig);
    base.GetDestAddress(dest);
    EXPECT_EQ(dest, c.dest) << c.text;
    EXPECT_EQ(orig, c.orig) << c.text;
  }
}

TEST_F(FidoReadingTest, TextLinesSkipLineFeedsAndSoftReturnsAndEndAtNul) {
  MsgFixture m;
  // The s suffix keeps the bytes after the NUL in the string, so the file really holds text that
  // the reader must not return. The 8D byte vanishes from within its line without breaking it.
  m.text = "Dear operator,\r\nplease fax\x8D this.\r\n\001PID: x\r\0after the end\r"s;
  Load(m);
  EXPECT_EQ(AllLines(78), (std::vector<std::string>{"Dear operator,", "please fax this.", "\001PID: x"}));
  // Past the end: empty lines and the end mark stays.
  EXPECT_EQ(base.NextTextLine(78), "");
  EXPECT_TRUE(base.AtTextEnd());
}

TEST_F(FidoReadingTest, TextWithoutTerminatorEndsAtTheEndOfTheFile) {
  MsgFixture m;
  m.text = "one\rtwo";
  Load(m);
  // "two" is returned by the same call that sets the end mark. AllLines keeps it because it is not
  // empty.
  EXPECT_EQ(AllLines(78), (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(base.LastLineWrapped());  // "two" ended with the text, not a CR
}

TEST_F(FidoReadingTest, LongLinesWrapAtTheLastSpace) {
  MsgFixture m;
  m.text = "hello world again\r";
  Load(m);
  base.BeginTextRead();
  // The first ten characters are "hello worl". The line is cut after its last space, which stays
  // on it, and "worl" is carried over to begin the next line.
  EXPECT_EQ(base.NextTextLine(10), "hello ");
  EXPECT_TRUE(base.LastLineWrapped());
  EXPECT_EQ(base.NextTextLine(10), "world ");
  EXPECT_TRUE(base.LastLineWrapped());
  EXPECT_EQ(base.NextTextLine(10), "again");
  EXPECT_FALSE(base.LastLineWrapped());
  // The CR ends "again" but not the text: the end mark is set only by the next call, which finds
  // nothing more.
  EXPECT_FALSE(base.AtTextEnd());
  EXPECT_EQ(base.NextTextLine(10), "");
  EXPECT_TRUE(base.AtTextEnd());
}

TEST_F(FidoReadingTest, FullLinesWithoutSpacesAreCutAndContinued) {
  MsgFixture m;
  m.text = std::string(78, 'x') + "\r" + std::string(100, 'y') + "\rab  cd\r";
  Load(m);
  base.BeginTextRead();
  EXPECT_EQ(base.NextTextLine(78), std::string(78, 'x'));
  // The line is full at 78 characters before its CR is seen, so it counts as wrapped. The CR then
  // ends an empty continuation, which is the next line returned.
  EXPECT_TRUE(base.LastLineWrapped());
  EXPECT_EQ(base.NextTextLine(78), "");
  EXPECT_FALSE(base.LastLineWrapped());
  EXPECT_EQ(base.NextTextLine(78), std::string(78, 'y'));
  // 100 characters are cut into 78 and 22.
  EXPECT_EQ(base.NextTextLine(78), std::string(22, 'y'));
  EXPECT_EQ(base.NextTextLine(78), "ab  cd");
}

TEST_F(FidoReadingTest, AContinuedLineLosesOneLeadingSpace) {
  MsgFixture m;
  m.text = "abcd   efgh\r";
  Load(m);
  base.BeginTextRead();
  EXPECT_EQ(base.NextTextLine(4), "abcd");
  // Three blanks after the cut: the first is dropped, the line is cut after
  // the last blank that fits.
  EXPECT_EQ(base.NextTextLine(4), "  ");
  // "ef" was carried over and "gh" fills the line to its width of 4 before the CR is seen, so the
  // CR again gives an empty line of its own.
  EXPECT_EQ(base.NextTextLine(4), "efgh");
  EXPECT_EQ(base.NextTextLine(4), "");
  EXPECT_FALSE(base.LastLineWrapped());
}

TEST_F(FidoReadingTest, TextPositionReturnsToAPlaceInTheText) {
  MsgFixture m;
  m.text = "abc\rdef\r";
  Load(m);
  base.BeginTextRead();
  EXPECT_EQ(base.NextTextLine(78), "abc");
  const std::int32_t mark = base.TextPosition();
  // Positions count from the start of the file: 190 header bytes and the four bytes of "abc" with
  // its CR make 194.
  EXPECT_EQ(mark, 194);
  // Reading a character moves the position on. Without the return to the mark the next line would
  // be "ef".
  EXPECT_EQ(base.NextTextChar(), 'd');
  base.SetTextPosition(mark);
  EXPECT_EQ(base.NextTextLine(78), "def");
}

TEST_F(FidoReadingTest, AMessageThatVanishedLoadsAsEmpty) {
  MsgFixture m;
  m.dateTime = "02 Feb 02  02:02:00";
  Load(m);
  EXPECT_EQ(base.DateText(), "02-02-02");
  base.GoToPosition(7);
  base.LoadHeader();
  EXPECT_EQ(base.LoadStatus(), FidoMsgBase::kMessageMissing);
  EXPECT_EQ(base.SenderName(), "");
  EXPECT_EQ(base.CostValue(), 0);
  EXPECT_EQ(base.DateText(), "02-02-02");  // kept from the message before
  base.BeginTextRead();
  EXPECT_EQ(base.NextTextLine(78), "");
  EXPECT_TRUE(base.AtTextEnd());
  // HasDeleted also answers true for a message whose file is missing, though this base deleted
  // nothing.
  EXPECT_TRUE(base.HasDeleted());
  EXPECT_FALSE(fs::exists("area/7.msg"));
}

TEST_F(FidoReadingTest, TruncatedFilesGiveWhatTheyHoldAndNoText) {
  MsgFixture m;
  m.from = "Short File";
  const Bytes whole = testing::fido::MsgBytes(m);
  // The sizes are an empty file, cuts within the sender, within the subject and one byte before
  // the end of the header, and a whole header without text.
  for (std::size_t size : {0u, 20u, 100u, 189u, 190u}) {
    Bytes bytes = whole;
    bytes.resize(size);
    WriteBytes("area/1.msg", bytes);
    base.GoToPosition(1);
    base.LoadHeader();
    // LoadStatus stays 0 even for an empty file. Damage is reported by LastReadError, so a caller
    // must ask for both.
    EXPECT_EQ(base.LoadStatus(), 0) << size;
    // "Short File" and its NUL take 11 bytes, so of these sizes only 0 loses the name.
    EXPECT_EQ(base.SenderName(), size >= 11 ? "Short File" : std::string(m.from.substr(0, size))) << size;
    // The subject starts at byte 72, so a file of 87 bytes holds its first 15.
    EXPECT_EQ(base.SubjectText(), size >= 87 ? m.subject : "") << size;
    EXPECT_EQ(base.ReplyToNumber(), 0) << size;
    base.BeginTextRead();
    EXPECT_EQ(base.NextTextLine(78), "") << size;
    EXPECT_TRUE(base.AtTextEnd()) << size;
  }
}

// A damaged message between two sound ones: its LoadHeader reports an
// error, the ones around it read as 0, and each damage names its own cause.
TEST_F(FidoReadingTest, ADamagedMessageBetweenSoundOnesReportsALastReadError) {
  const auto cutTo = [](std::size_t size) {
    return [size](Bytes& bytes) { bytes.resize(size); };
  };
  const auto fill = [](std::size_t offset, std::size_t width) {
    return [offset, width](Bytes& bytes) { std::fill_n(bytes.begin() + offset, width, 'x'); };
  };
  struct Case {
    std::string what;
    std::function<void(Bytes&)> damage;
    ErrorCode error;
  };
  const std::vector<Case> cases = {
      {"empty file", cutTo(0), FidoMsgBase::kHeaderTooShort},
      {"cut in the header", cutTo(100), FidoMsgBase::kHeaderTooShort},
      {"one byte short", cutTo(189), FidoMsgBase::kHeaderTooShort},
      // Fields that fill their bytes without a NUL are no damage.
      {"sender without NUL", fill(0, 36), 0},
      {"recipient without NUL", fill(36, 36), 0},
      {"subject without NUL", fill(72, 72), 0},
  };
  MsgFixture sound;
  sound.text = "Hello\r\0"s;
  for (const Case& c : cases) {
    Write("1.msg", sound);
    Write("3.msg", sound);
    Bytes damaged = testing::fido::MsgBytes(sound);
    c.damage(damaged);
    WriteBytes("area/2.msg", damaged);

    std::vector<ErrorCode> errors;
    for (base.ScanFrom(1); base.ScanFound(); base.ScanNext()) {
      base.LoadHeader();
      errors.push_back(base.LastReadError());
    }
    EXPECT_EQ(errors, (std::vector<ErrorCode>{0, c.error, 0})) << c.what;
  }
}

// A header text field that fills its bytes without a NUL, as some programs
// write a full-length name or subject, is read to its limit, and the message
// reads like any other.
TEST_F(FidoReadingTest, AFieldThatFillsItsBytesWithoutANulIsReadToItsLimit) {
  MsgFixture m;
  m.from = std::string(36, 'F');
  m.to = std::string(36, 'T');
  m.subject = "555-1212/" + std::string(63, 'S');
  m.dateTime = "01 Jan 86  02:34:56Z";
  m.text = "Hello\r\0"s;
  Load(m);
  EXPECT_EQ(base.LastReadError(), 0);
  EXPECT_EQ(base.SenderName(), std::string(35, 'F'));
  EXPECT_EQ(base.RecipientName(), std::string(35, 'T'));
  EXPECT_EQ(base.SubjectText(), m.subject.substr(0, 71));
  EXPECT_EQ(base.DateText(), "01-01-86");
  EXPECT_EQ(base.TimeText(), "02:34");
  EXPECT_EQ(AllLines(78), std::vector<std::string>{"Hello"});
  EXPECT_EQ(base.LastReadError(), 0);
}

TEST_F(FidoReadingTest, AFullHeaderWithAnEmptyTextIsSound) {
  MsgFixture m;
  Load(m);  // exactly 190 bytes
  // 190 bytes is the smallest sound file: at 189 the header is too short.
  EXPECT_EQ(base.LastReadError(), 0);
  base.BeginTextRead();
  EXPECT_EQ(base.NextTextLine(78), "");
  EXPECT_TRUE(base.AtTextEnd());
  // Meeting the end of the file where the text would begin is not reported as a cut text.
  EXPECT_EQ(base.LastReadError(), 0);
}

TEST_F(FidoReadingTest, AVanishedOrUnreadableMessageReportsItsError) {
  base.GoToPosition(7);
  base.LoadHeader();
  EXPECT_EQ(base.LastReadError(), platform::kFileNotFound);

  MsgFixture m;
  m.text = "text\r\0"s;
  Write("1.msg", m);
  platform::SetFaultHook([](platform::FileOp op) -> std::optional<platform::DosError> {
    // Only reads fail. The file is found and opened, so the error comes from reading its contents
    // and not from a missing message.
    if (op == platform::FileOp::Read) return platform::kDiskRead;
    return std::nullopt;
  });
  base.GoToPosition(1);
  base.LoadHeader();
  platform::SetFaultHook(nullptr);
  EXPECT_EQ(base.LastReadError(), platform::kDiskRead);

  // LoadHeader starts afresh.
  base.LoadHeader();
  EXPECT_EQ(base.LastReadError(), 0);
  // The fixture sets no sender, so this is its default name, read in full once the fault is gone.
  EXPECT_EQ(base.SenderName(), "Ann Caller");
}

// The file shrinks (another program rewrote it) between LoadHeader and the
// end of the text: what is read is cut, and LastReadError says so.
TEST_F(FidoReadingTest, AFileCutWhileItsTextIsReadReportsTheCut) {
  MsgFixture m;
  m.text = std::string(5000, 'a') + "\r" + std::string(5000, 'b') + "\r\0"s;
  Load(m);
  base.BeginTextRead();
  base.NextTextLine(78);
  // One line has been read while the file had its full 10193 bytes. The new end falls within the
  // run of "b", so the reader comes to it well before the closing NUL.
  fs::resize_file("area/1.msg", 190 + 6000);
  for (int guard = 0; guard < 1000 && !base.AtTextEnd(); ++guard) base.NextTextLine(78);
  EXPECT_TRUE(base.AtTextEnd());
  EXPECT_EQ(base.LastReadError(), FidoMsgBase::kTextCut);
}

// A 100,000-byte letter is read to its last byte, line by line, through one
// window of the file.
TEST_F(FidoReadingTest, ALongTextIsReadWhole) {
  std::string text;
  std::vector<std::string> lines;
  for (int i = 0; text.size() < 100000; ++i) {
    // Each line is shorter than 78 characters, so none wraps and the lines read can be compared
    // one to one with those written.
    lines.push_back("Line " + std::to_string(i) + " of a long letter that goes on and on.");
    text += lines.back() + "\r\n";
  }
  text += "\001TOPT 9\rThe end.\r";
  lines.push_back("\001TOPT 9");
  lines.push_back("The end.");
  MsgFixture m;
  m.text = text + "\0"s;
  Load(m);
  // The text has about 2000 lines, more than the default limit of AllLines.
  EXPECT_EQ(AllLines(78, 10000), lines);
  EXPECT_EQ(base.LastReadError(), 0);
  NetAddress dest;
  base.GetDestAddress(dest);
  EXPECT_EQ(dest.point, 9);  // the control-line scan went to the end too
}

// A name the scan found but that is not the number in decimal ("$1F.MSG",
// "0007.MSG") is the file LoadHeader reads and DeleteMessage erases.
TEST_F(FidoReadingTest, TheFileTheScanFoundIsTheOneReadAndDeleted) {
  for (const char* name : {"$1F.MSG", "0007.msg"}) {
    MsgFixture m;
    // The sender repeats the file name, so the loaded header tells which file was opened.
    m.from = name;
    m.text = "hello\r\0"s;
    Write(name, m);
  }
  std::vector<std::string> senders;
  for (base.ScanFrom(1); base.ScanFound(); base.ScanNext()) {
    base.LoadHeader();
    EXPECT_EQ(base.LastReadError(), 0);
    senders.push_back(base.SenderName());
    // The flag is false again on the second message although the first was just deleted, and the
    // scan goes on from a file that no longer exists.
    EXPECT_FALSE(base.HasDeleted());
    EXPECT_EQ(base.DeleteMessage(), 0) << base.MessageNumber();
    EXPECT_TRUE(base.HasDeleted());
  }
  EXPECT_EQ(senders, (std::vector<std::string>{"0007.msg", "$1F.MSG"}));
  EXPECT_TRUE(testing::FilesIn("area").empty());
}

// Every message of a large area is visited once, in order, and the scan
// ends.
TEST_F(FidoReadingTest, ALargeAreaScansEachMessageOnce) {
  constexpr std::int32_t kMessages = 1000;
  const Bytes message = testing::fido::MsgBytes(MsgFixture{});
  for (std::int32_t number = 1; number <= kMessages; ++number) {
    WriteBytes("area/" + std::to_string(number) + ".msg", message);
  }
  const std::vector<std::int32_t> numbers = ScanForward();
  ASSERT_EQ(numbers.size(), static_cast<std::size_t>(kMessages));
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
  // is_sorted accepts equal neighbours, so a message visited twice in a row would pass it. The
  // search for an equal pair rules that out.
  EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
  EXPECT_EQ(base.MessageCount(), kMessages);
  EXPECT_EQ(base.HighestNumber(), kMessages);
}

// A listing keeps the names boards give as numbers: an area of 20,000
// messages in either letter case costs it some kilobytes.
TEST_F(FidoReadingTest, TheListingOfALargeAreaHoldsItsNumbersInLittleMemory) {
  constexpr std::int32_t kMessages = 20000;
  const Bytes message = testing::fido::MsgBytes(MsgFixture{});
  for (std::int32_t number = 1; number <= kMessages; ++number)
    WriteBytes("area/" + std::to_string(number) + (number % 3 ? ".msg" : ".MSG"), message);
  WriteBytes("area/00500.msg", message);
  tv::testing::ResetHeapPeak();
  std::int32_t count = 0, last = 0;
  bool inOrder = true;
  for (base.ScanFrom(1); base.ScanFound(); base.ScanNext(), ++count) {
    inOrder = inOrder && base.MessageNumber() >= last;
    last = base.MessageNumber();
  }
  EXPECT_LT(tv::testing::HeapPeakSinceReset(), 128u * 1024);
  EXPECT_EQ(count, kMessages);  // 500 once, under the first of its names
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(base.MessageCount(), kMessages + 1);
  base.GoToPosition(kMessages + 1);
  base.ScanPrevious();
  EXPECT_EQ(base.MessageNumber(), kMessages);
}

TEST_F(FidoReadingTest, ScanToNameFindsUnreceivedMessagesToEitherName) {
  const struct {
    const char* name;
    const char* to;
    std::uint16_t attribute;
  } messages[] = {
      {"1.msg", "Fax Desk", 0},       {"2.msg", "someone else", 0}, {"4.msg", "FAX DESK", 0x0004},
      {"6.msg", "the sysop", 0},      {"9.msg", "fax desk", 0},
  };
  for (const auto& msg : messages) {
    MsgFixture m;
    m.to = msg.to;
    m.attribute = msg.attribute;
    Write(msg.name, m);
  }
  std::vector<std::int32_t> found;
  for (base.ScanToNameFirst("Fax Desk", "The Sysop"); base.ScanToNameFound(); base.ScanToNameNext()) {
    found.push_back(base.MessageNumber());
  }
  // Names match in any letter case. Message 2 is addressed to neither name, and 4 matches but has
  // the received bit 0x0004 set.
  EXPECT_EQ(found, (std::vector<std::int32_t>{1, 6, 9}));
}

TEST_F(FidoReadingTest, LastReadWordsPerUserRecord) {
  // Each record is a 16-bit word with its low byte first, at twice the record number: the bytes 34
  // 12 at offset 2 are record 1, 0x1234.
  WriteBytes("area/LastRead", Bytes{0x05, 0x00, 0x34, 0x12, 0xFF, 0xFF});
  EXPECT_EQ(base.ReadLastRead(0), 5);
  EXPECT_EQ(base.ReadLastRead(1), 0x1234);
  EXPECT_EQ(base.ReadLastRead(2), 0xFFFF);
  // Record 3 would start at offset 6, just past the end of the file, and reads as 0.
  EXPECT_EQ(base.ReadLastRead(3), 0);

  base.WriteLastRead(3, 0x12345);  // only the low 16 bits are kept
  EXPECT_EQ(ReadBytes("area/LastRead"), (Bytes{0x05, 0x00, 0x34, 0x12, 0xFF, 0xFF, 0x45, 0x23}));
  // Record 5 starts at offset 10 while the file has 8 bytes, so the gap, record 4, must be filled
  // with zeros.
  base.WriteLastRead(5, 7);
  EXPECT_EQ(ReadBytes("area/LastRead"),
            (Bytes{0x05, 0x00, 0x34, 0x12, 0xFF, 0xFF, 0x45, 0x23, 0, 0, 0x07, 0x00}));
  EXPECT_EQ(base.ReadLastRead(4), 0);
  EXPECT_EQ(base.ReadLastRead(5), 7);
}

TEST_F(FidoReadingTest, LastReadWithoutAFile) {
  EXPECT_EQ(base.ReadLastRead(0), 0);
  base.WriteLastRead(1, 300);
  EXPECT_EQ(base.ReadLastRead(1), 300);
  int files = 0;
  for (const auto& entry : fs::directory_iterator("area")) {
    ++files;
    // 300 is 0x012C, stored as 2C 01 after a zero word for record 0. The loop takes the file under
    // whatever name it was created with.
    EXPECT_EQ(ReadBytes(entry.path()), (Bytes{0, 0, 0x2C, 0x01}));
  }
  EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace tv::msgbase
