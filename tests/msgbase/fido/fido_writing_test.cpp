// Writing Fido messages through the interface, checked against the bytes of
// the stored-message layout written out by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "msgbase/fido/fido_msg_base.h"
#include "msgbase/fido/msg_fixture.h"
#include "platform/dos_clock.h"
#include "platform/dos_error.h"
#include "platform/fault_injection.h"
#include "support/temp_dir.h"

namespace tv::msgbase {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::Bytes;
using testing::FilesIn;
using testing::ReadBytes;
using testing::fido::MsgBytes;
using testing::fido::MsgFixture;
using testing::fido::WordAt;
using testing::fido::WriteMsg;

std::string TextOf(const Bytes& file) { return std::string(file.begin() + 190, file.end()); }

class FidoWritingTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directory("area");
    base.BindArea("area");
    platform::LocalDateTime fixed;
    fixed.year = 2026, fixed.month = 12, fixed.day = 20;
    fixed.hour = 5, fixed.minute = 6, fixed.second = 8;
    platform::SetClockForTesting(&fixed);
  }
  void TearDown() override {
    platform::SetFaultHook(nullptr);
    platform::SetClockForTesting(nullptr);
    TempDirTest::TearDown();
  }

  FidoMsgBase base;
};

TEST_F(FidoWritingTest, AWrittenMessageHasExactlyTheStoredMessageBytes) {
  base.BeginNewMessage();
  base.PutSenderName("Ann Caller");
  base.PutRecipientName("Fax Desk");
  base.PutSubject("555-0101/Test");
  base.PutDateText("01-02-03");
  base.PutTimeText("04:05");
  base.PutCost(7);
  base.PutReplyTo(70001);
  base.PutNextReply(3);
  base.FlagPrivate(true);
  base.FlagCrash(true);
  base.FlagKillSent(true);
  base.FlagLocal(true);
  base.FlagCrash(false);
  base.PutDestAddress({1, 2, 3, 4});
  base.PutOrigAddress({2, 5, 6, 7});
  base.AddLine("First line");
  base.AddText("Second");
  base.AddChar('\r');
  base.AddLine("");
  EXPECT_EQ(base.SaveMessage(), 0);
  EXPECT_EQ(base.MessageNumber(), 2);

  // New files get lower-case names; the temporary file is gone.
  ASSERT_EQ(FilesIn("area"), (std::vector<std::string>{"2.msg"}));
  // Saved once: a second save has no file left to save.
  EXPECT_EQ(base.SaveMessage(), platform::kFileNotOpen);
  ASSERT_EQ(FilesIn("area"), (std::vector<std::string>{"2.msg"}));

  MsgFixture expected;
  expected.from = "Ann Caller";
  expected.to = "Fax Desk";
  expected.subject = "555-0101/Test";
  expected.dateTime = "02 Jan 03  04:05:00";
  expected.destNode = 3, expected.origNode = 6, expected.cost = 7;
  expected.origNet = 5, expected.destNet = 2;
  // Time word first, then date word: 2003-01-02 04:05:00 and the clock.
  const std::uint32_t writtenTime = 4 << 11 | 5 << 5, writtenDate = (2003 - 1980) << 9 | 1 << 5 | 2;
  const std::uint32_t arrivedTime = 5 << 11 | 6 << 5 | 8 / 2, arrivedDate = (2026 - 1980) << 9 | 12 << 5 | 20;
  expected.dateWritten = writtenDate << 16 | writtenTime;
  expected.dateArrived = arrivedDate << 16 | arrivedTime;
  expected.replyTo = 70001 - 65536;
  expected.attribute = 0x0001 | 0x0080 | 0x0100;
  expected.nextReply = 3;
  // The text ends with its NUL terminator.
  expected.text = "\001TOPT 4\r\001FMPT 7\r\001INTL 1:2/3.4 2:5/6.7\rFirst line\rSecond\r\r\0"s;
  EXPECT_EQ(ReadBytes("area/2.msg"), MsgBytes(expected));
}

TEST_F(FidoWritingTest, OurReaderReadsWhatWasWritten) {
  base.BeginNewMessage();
  base.PutSenderName("Ann Caller");
  base.PutRecipientName("Fax Desk");
  base.PutSubject("555-0101/Test");
  base.PutDateText("12-31-99");
  base.PutTimeText("23:59");
  base.PutDestAddress({2, 250, 14, 0});
  base.PutOrigAddress({2, 250, 1, 3});
  base.AddLine("Please fax this.");
  base.AddLine("Thanks");
  ASSERT_EQ(base.SaveMessage(), 0);

  FidoMsgBase reader;
  reader.BindArea("area");
  reader.ScanFrom(1);
  ASSERT_EQ(reader.MessageNumber(), 2);
  reader.LoadHeader();
  EXPECT_EQ(reader.SenderName(), "Ann Caller");
  EXPECT_EQ(reader.RecipientName(), "Fax Desk");
  EXPECT_EQ(reader.SubjectText(), "555-0101/Test");
  EXPECT_EQ(reader.DateText(), "12-31-99");
  EXPECT_EQ(reader.TimeText(), "23:59");
  NetAddress orig, dest;
  reader.GetOrigAddress(orig);
  reader.GetDestAddress(dest);
  // FMPT is the first line, INTL the second: both are examined.
  EXPECT_EQ(dest, (NetAddress{2, 250, 14, 0}));
  EXPECT_EQ(orig, (NetAddress{2, 250, 1, 3}));
  reader.BeginTextRead();
  EXPECT_EQ(reader.NextTextLine(78), "\001FMPT 3");
  EXPECT_EQ(reader.NextTextLine(78), "\001INTL 2:250/14 2:250/1.3");
  EXPECT_EQ(reader.NextTextLine(78), "Please fax this.");
  EXPECT_EQ(reader.NextTextLine(78), "Thanks");
  EXPECT_EQ(reader.NextTextLine(78), "");
  EXPECT_TRUE(reader.AtTextEnd());
}

TEST_F(FidoWritingTest, DateAndTimeTextsFillTheTwentyByteField) {
  struct Case {
    std::string date, time;
    std::string stored;  // bytes 144 to 163
  };
  const std::vector<Case> cases = {
      {"01-02-03", "04:05", "02 Jan 03  04:05:00\0"s},
      {"13-28-95", "23:59", "28 ??? 95  23:59:00\0"s},
      {"00-01-80", "00:00", "01 ??? 80  00:00:00\0"s},
      {"12-31-99", "9:30", "31 Dec 99  9:30:00\0\0"s},  // a short time is written as given
  };
  for (const Case& c : cases) {
    base.BeginNewMessage();
    base.PutDateText(c.date);
    base.PutTimeText(c.time);
    ASSERT_EQ(base.SaveMessage(), 0);
    const Bytes file = ReadBytes("area/" + std::to_string(base.MessageNumber()) + ".msg");
    EXPECT_EQ(std::string(file.begin() + 144, file.begin() + 164), c.stored) << c.date;
  }
}

TEST_F(FidoWritingTest, ATwoDigitYearAbove79IsOfTheNineteenHundreds) {
  struct Case {
    std::string date;
    std::uint16_t dateWord;
  };
  const std::vector<Case> cases = {
      {"06-15-80", (1980 - 1980) << 9 | 6 << 5 | 15},
      {"06-15-79", (2079 - 1980) << 9 | 6 << 5 | 15},
      {"06-15-xx", (2000 - 1980) << 9 | 6 << 5 | 15},
  };
  for (const Case& c : cases) {
    base.BeginNewMessage();
    base.PutDateText(c.date);
    base.PutTimeText("10:20");
    ASSERT_EQ(base.SaveMessage(), 0);
    const Bytes file = ReadBytes("area/" + std::to_string(base.MessageNumber()) + ".msg");
    EXPECT_EQ(WordAt(file, 176), 10 << 11 | 20 << 5) << c.date;
    EXPECT_EQ(WordAt(file, 178), c.dateWord) << c.date;
  }
}

TEST_F(FidoWritingTest, NamesAndSubjectAreCutToTheirFields) {
  base.BeginNewMessage();
  base.PutSenderName(std::string(40, 'a'));
  base.PutRecipientName(std::string(36, 'b'));
  base.PutSubject(std::string(80, 'c'));
  ASSERT_EQ(base.SaveMessage(), 0);
  const Bytes file = ReadBytes("area/2.msg");
  EXPECT_EQ(std::string(file.begin(), file.begin() + 36), std::string(35, 'a') + '\0');
  EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 72), std::string(35, 'b') + '\0');
  EXPECT_EQ(std::string(file.begin() + 72, file.begin() + 144), std::string(71, 'c') + '\0');
  EXPECT_EQ(file.size(), 191u);  // no text, only its terminator
  EXPECT_EQ(file.back(), 0);
}

TEST_F(FidoWritingTest, AControlLineStartsOnANewLine) {
  base.BeginNewMessage();
  base.AddText("no line end");
  base.PutDestAddress({0, 1, 2, 3});
  ASSERT_EQ(base.SaveMessage(), 0);
  EXPECT_EQ(TextOf(ReadBytes("area/2.msg")), "no line end\r\001TOPT 3\r\0"s);
}

TEST_F(FidoWritingTest, OneIntlLineOnceBothZonesAreKnown) {
  struct Case {
    bool destFirst;
    NetAddress dest, orig;
    std::string text;
  };
  const std::vector<Case> cases = {
      {true, {1, 2, 3, 0}, {2, 4, 5, 0}, "\001INTL 1:2/3 2:4/5\r\0"s},
      {false, {1, 2, 3, 0}, {2, 4, 5, 0}, "\001INTL 1:2/3 2:4/5\r\0"s},
      // The address set first has no zone: no INTL line.
      {true, {0, 2, 3, 0}, {2, 4, 5, 0}, "\0"s},
      {false, {1, 2, 3, 0}, {0, 4, 5, 0}, "\0"s},
      // The address set first has a zone, the second none: "0:" in the line.
      {true, {1, 2, 3, 0}, {0, 4, 5, 0}, "\001INTL 1:2/3 0:4/5\r\0"s},
  };
  for (const Case& c : cases) {
    base.BeginNewMessage();
    if (c.destFirst) {
      base.PutDestAddress(c.dest);
      base.PutOrigAddress(c.orig);
    } else {
      base.PutOrigAddress(c.orig);
      base.PutDestAddress(c.dest);
    }
    ASSERT_EQ(base.SaveMessage(), 0);
    const Bytes file = ReadBytes("area/" + std::to_string(base.MessageNumber()) + ".msg");
    EXPECT_EQ(TextOf(file), c.text) << c.destFirst << " " << c.dest.zone << " " << c.orig.zone;
    EXPECT_EQ(WordAt(file, 174), c.dest.net);
    EXPECT_EQ(WordAt(file, 166), c.dest.node);
    EXPECT_EQ(WordAt(file, 172), c.orig.net);
    EXPECT_EQ(WordAt(file, 168), c.orig.node);
  }
}

TEST_F(FidoWritingTest, NumbersFollowTheHighestPresent) {
  base.BeginNewMessage();
  ASSERT_EQ(base.SaveMessage(), 0);
  EXPECT_EQ(base.MessageNumber(), 2);
  base.BeginNewMessage();
  ASSERT_EQ(base.SaveMessage(), 0);
  EXPECT_EQ(base.MessageNumber(), 3);
  WriteMsg("area/10.MSG", MsgFixture{});
  base.BeginNewMessage();
  ASSERT_EQ(base.SaveMessage(), 0);
  EXPECT_EQ(base.MessageNumber(), 11);
  EXPECT_EQ(FilesIn("area"), (std::vector<std::string>{"10.MSG", "11.msg", "2.msg", "3.msg"}));
}

// Another program saves message 2 between our number choice and the rename.
class RacedFidoMsgBase : public FidoMsgBase {
 public:
  explicit RacedFidoMsgBase(int races) : racesLeft_(races) {}
  std::int32_t HighestNumber() override {
    const std::int32_t highest = FidoMsgBase::HighestNumber();
    if (racesLeft_ > 0) {
      --racesLeft_;
      MsgFixture theirs;
      theirs.from = "Other Tosser";
      WriteMsg("area/" + std::to_string(highest + 1) + ".msg", theirs);
    }
    return highest;
  }

 private:
  int racesLeft_;
};

TEST_F(FidoWritingTest, AMessageSavedMeanwhileUnderTheSameNumberIsKeptAndOursTakesTheNext) {
  RacedFidoMsgBase raced(1);
  raced.BindArea("area");
  raced.BeginNewMessage();
  raced.PutSenderName("Ours");
  EXPECT_EQ(raced.SaveMessage(), 0);
  EXPECT_EQ(raced.MessageNumber(), 3);
  EXPECT_EQ(FilesIn("area"), (std::vector<std::string>{"2.msg", "3.msg"}));
  MsgFixture theirs;
  theirs.from = "Other Tosser";
  EXPECT_EQ(ReadBytes("area/2.msg"), MsgBytes(theirs));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ReadBytes("area/3.msg").data())), "Ours");
}

TEST_F(FidoWritingTest, ASaveThatLosesEveryRaceReportsTheErrorAndReplacesNothing) {
  {
    RacedFidoMsgBase raced(1000);
    raced.BindArea("area");
    raced.BeginNewMessage();
    raced.PutSenderName("Ours");
    EXPECT_EQ(raced.SaveMessage(), platform::kAccessDenied);
    EXPECT_EQ(platform::TakeIoResult(), 0);  // the result was the error; nothing stays pending
  }
  for (const std::string& name : FilesIn("area")) {
    ASSERT_TRUE(name.ends_with(".msg")) << name;  // every file is theirs
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ReadBytes("area/" + name).data())), "Other Tosser");
  }
  EXPECT_EQ(FilesIn("area").size(), static_cast<std::size_t>(FidoMsgBase::kSaveAttempts));
}

TEST_F(FidoWritingTest, NoNumberIsLeftAfter65535) {
  WriteMsg("area/65535.msg", MsgFixture{});
  base.BeginNewMessage();
  EXPECT_EQ(base.SaveMessage(), platform::kFileExists);
  EXPECT_EQ(base.MessageNumber(), 0);
  EXPECT_EQ(FilesIn("area").size(), 2u);  // 65535.msg and the unsaved temporary file
  base.LoadHeader();                    // drops the unsaved message
  EXPECT_EQ(FilesIn("area"), (std::vector<std::string>{"65535.msg"}));
}

TEST_F(FidoWritingTest, AnUnsavedMessageIsDroppedByLoadHeaderAndByDestruction) {
  WriteMsg("area/5.msg", MsgFixture{});
  base.BeginNewMessage();
  base.AddLine("never saved");
  EXPECT_EQ(FilesIn("area").size(), 2u);
  base.GoToPosition(5);
  base.LoadHeader();
  EXPECT_EQ(FilesIn("area"), (std::vector<std::string>{"5.msg"}));

  {
    FidoMsgBase other;
    other.BindArea("area");
    other.BeginNewMessage();
    other.AddLine("never saved either");
    EXPECT_EQ(FilesIn("area").size(), 2u);
  }
  EXPECT_EQ(FilesIn("area"), (std::vector<std::string>{"5.msg"}));
}

TEST_F(FidoWritingTest, FlagsAndFieldsChangeALoadedMessageInPlace) {
  MsgFixture m;
  m.attribute = 0x8001;  // private and an untouched high bit
  m.text = "Body\r";
  WriteMsg("area/4.MSG", m);
  base.GoToPosition(4);
  base.LoadHeader();
  base.FlagReceived(true);
  EXPECT_TRUE(base.HasReceived());
  EXPECT_TRUE(base.HasPrivate());
  base.GoToPosition(4);
  base.LoadHeader();  // closing the file writes the window back
  Bytes file = ReadBytes("area/4.MSG");
  EXPECT_EQ(WordAt(file, 186), 0x8005);  // without SaveMessage

  base.FlagPrivate(false);
  base.FlagLocal(true);
  base.FlagAuditRequest(true);
  base.PutSubject("new");
  base.PutCost(99);
  base.GoToPosition(4);
  base.LoadHeader();  // closes and writes back
  file = ReadBytes("area/4.MSG");
  EXPECT_EQ(WordAt(file, 186), 0x8000 | 0x0004 | 0x0100 | 0x4000);
  EXPECT_EQ(base.SubjectText(), "new");
  EXPECT_EQ(base.CostValue(), 99);
  m.subject = "new\0"s + "0101/Hello";  // the rest of the old subject stays behind the NUL
  m.cost = 99;
  m.attribute = 0xC104;
  EXPECT_EQ(file, MsgBytes(m));
}

// Writing back a changed message fails (a full disk), so it stays open in
// the buffered file when the next message is loaded or a new one begun: the
// message that could not be opened reads as empty, and what is written then
// never lands in the message that is still open.
TEST_F(FidoWritingTest, AMessageThatCouldNotBeClosedIsNeitherReadNorWrittenAsTheNextOne) {
  MsgFixture four;
  four.from = "Four";
  four.attribute = 0x0100;  // local
  WriteMsg("area/4.msg", four);
  WriteMsg("area/5.msg", MsgFixture{});
  for (const bool loadNext : {true, false}) {
    base.GoToPosition(4);
    base.LoadHeader();
    base.FlagReceived(!loadNext);  // a change that waits in the window
    platform::SetFaultHook([](platform::FileOp op) -> std::optional<platform::DosError> {
      if (op == platform::FileOp::Write) return platform::kDiskWrite;
      return std::nullopt;
    });
    if (loadNext) {
      base.GoToPosition(5);
      base.LoadHeader();
      EXPECT_EQ(base.LoadStatus(), FidoMsgBase::kMessageOpenFailed);
      EXPECT_EQ(base.SenderName(), "");
      EXPECT_FALSE(base.HasLocal());  // message 4's bit, still in the window
    } else {
      base.BeginNewMessage();
      EXPECT_EQ(base.LoadStatus(), FidoMsgBase::kTempOpenFailed);
    }
    base.PutSenderName("Intruder");
    base.FlagPrivate(true);
    platform::SetFaultHook(nullptr);
    platform::TakeIoResult();

    base.GoToPosition(4);
    base.LoadHeader();  // closes the file that stayed open: its own change lands
    four.attribute = loadNext ? 0x0100 : 0x0104;
    EXPECT_EQ(ReadBytes("area/4.msg"), MsgBytes(four)) << loadNext;
  }
}

TEST_F(FidoWritingTest, WithoutATemporaryFileNothingIsWritten) {
  FidoMsgBase nowhere;
  nowhere.BindArea("missing/dir");
  nowhere.BeginNewMessage();
  EXPECT_EQ(nowhere.LoadStatus(), FidoMsgBase::kNoTempName);
  nowhere.PutSenderName("x");
  nowhere.AddLine("y");
  EXPECT_EQ(nowhere.SaveMessage(), platform::kFileNotOpen);
  EXPECT_FALSE(fs::exists("missing"));
}

// Writes fail (a full disk) while the text is added or when the temporary
// file is written back at saving: the save reports the error and leaves no
// message with bytes missing; once the disk has room again the next message
// is saved whole.
// A long text reaches the file in blocks, not one write per character.
TEST_F(FidoWritingTest, ALongTextIsWrittenInBlocks) {
  std::string text;
  for (int line = 0; text.size() < 100000; ++line) text += "Line " + std::to_string(line) + " of a long post\r";
  int writes = 0;
  platform::SetFaultHook([&writes](platform::FileOp op) -> std::optional<platform::DosError> {
    if (op == platform::FileOp::Write) ++writes;
    return std::nullopt;
  });
  base.BeginNewMessage();
  base.PutSenderName("Ann Caller");
  base.AddText(text);
  base.AddLine("--- the end");
  ASSERT_EQ(base.SaveMessage(), 0);
  platform::SetFaultHook(nullptr);

  EXPECT_LT(writes, 60) << writes;
  EXPECT_EQ(TextOf(ReadBytes("area/2.msg")), text + "--- the end\r" + "\0"s);
}

TEST_F(FidoWritingTest, AFailedWriteIsReportedAndNoMessageIsSaved) {
  constexpr platform::DosError kDiskFull = 39;
  const auto failWrites = [] {
    platform::SetFaultHook([](platform::FileOp op) -> std::optional<platform::DosError> {
      if (op == platform::FileOp::Write) return kDiskFull;
      return std::nullopt;
    });
  };
  for (const bool duringText : {true, false}) {
    base.BeginNewMessage();
    base.PutSenderName("Ours");
    if (duringText) failWrites();
    base.AddLine("lost while the disk is full");
    platform::SetFaultHook(nullptr);
    base.AddLine("written again");
    if (!duringText) failWrites();
    EXPECT_EQ(base.SaveMessage(), kDiskFull) << duringText;
    platform::SetFaultHook(nullptr);
    platform::TakeIoResult();
    for (const std::string& name : FilesIn("area")) EXPECT_FALSE(name.ends_with(".msg")) << name;
  }

  base.BeginNewMessage();
  base.AddLine("whole");
  ASSERT_EQ(base.SaveMessage(), 0);
  EXPECT_EQ(FilesIn("area"), (std::vector<std::string>{"2.msg"}));
  EXPECT_EQ(TextOf(ReadBytes("area/2.msg")), "whole\r\0"s);
}

}  // namespace
}  // namespace tv::msgbase
