// Writing Ezycom messages through the interface, checked against the bytes of
// the record layouts written out by hand: the header and text appended, the
// name index entry, the export map and the count table, and the deny-write
// open of the text file that keeps two savers apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "msgbase/ezycom/ezycom_fixture.h"
#include "msgbase/ezycom/ezycom_msg_base.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/fault_injection.h"

namespace tv::msgbase {
namespace {

namespace fs = std::filesystem;
namespace fx = testing::ezycom_fixture;
using namespace std::string_literals;
using platform::FileOp;
using testing::Bytes;
using testing::ReadBytes;

// The CRC-32 register over the bytes, started at FFFFFFFF hex and not
// inverted at the end, computed bit by bit.
std::uint32_t RegisterCrc(std::string_view text) {
  // Worked out separately from NameCrc, so the expected index entries do not depend on the code
  // under test. Unlike NameCrc it does not change the case of letters.
  std::uint32_t crc = 0xFFFFFFFF;
  // Taken as unsigned, a character above 7F hex does not spread its sign over the upper bits of
  // the register.
  for (unsigned char c : text) {
    crc ^= c;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xEDB88320u : 0u);
  }
  return crc;
}

// The eight bytes of one name index entry: CRC, area, message number. The name must be given in
// upper case already.
Bytes FastEntry(std::string_view upperName, std::uint16_t area, std::uint16_t number) {
  Bytes entry(8, 0);
  fx::PutDword(entry, 0, RegisterCrc(upperName));
  fx::PutWord(entry, 4, area);
  fx::PutWord(entry, 6, number);
  return entry;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Fixture for writing. A test prepares the files, fills a message in base and saves it, then
// compares the whole files with bytes it puts together itself. A second EzycomMsgBase opened on
// the same area serves as a reader or a rival saver.
class EzycomWritingTest : public testing::TempDirTest {
 protected:
  // Removes the hook also when a failed ASSERT left a test early; the hooks set here refer to
  // local variables of the test and must not outlive it.
  void TearDown() override {
    platform::SetFaultHook(nullptr);
    TempDirTest::TearDown();
  }

  // Area 12 of the base "base": base/AREA1/MSGH012.BBS.
  fx::Area area{"base", 12};
  EzycomMsgBase base;

  // Writes nothing itself, despite the name: it binds and opens. Tests that prepare files by hand
  // call this one, since the version without a parameter would write the fixture's files over
  // them.
  void WriteAndOpen(EzycomMsgBase& into) {
    into.BindArea("0012base\\");
    ASSERT_EQ(into.OpenArea(), 0);
  }
  void WriteAndOpen() {
    area.Write();
    WriteAndOpen(base);
  }

  // Fills in a new message but does not save it. Flags are put after this call, because it begins
  // the message. The mail kind may be put before it, since BeginNewMessage leaves that as it is.
  void Compose(EzycomMsgBase& b, std::string_view to, std::string_view text) {
    b.BeginNewMessage();
    b.PutRecipientName(to);
    b.PutSenderName("Joe Caller");
    b.PutSubject("555-1212/Hello");
    b.PutDateText("12-20-26");
    b.PutTimeText("05:06");
    b.AddText(text);
  }
};

TEST_F(EzycomWritingTest, ASavedMessageIsReadBackWithEveryField) {
  // The directory is the only thing made here, and in lower case. area.Write() is not called, so
  // the files of the area come from base itself.
  fs::create_directories("base/area1");
  WriteAndOpen(base);
  base.BeginNewMessage();
  base.PutSenderName("Joe Caller");
  base.PutRecipientName("Aunt May");
  base.PutSubject("555-1212 / Happy Birthday");
  base.PutDateText("03-05-94");
  base.PutTimeText("12:34");
  base.PutCost(12);
  // More than a word holds: the record keeps the low 16 bits, 70001 - 65536 = 4465.
  base.PutReplyTo(70001);
  base.PutNextReply(3);
  base.PutDestAddress({2, 250, 14, 3});
  base.PutOrigAddress({1, 100, 7, 0});
  base.FlagPrivate(true);
  base.FlagLocal(true);
  base.FlagCrash(true);
  base.FlagFileRequest(true);
  // The record has no bit for an audit request, so this is lost in the save and reads back as
  // false.
  base.FlagAuditRequest(true);
  base.FlagSent(true);
  // Clearing the flag must take away its own bit and leave crash and file request, which share the
  // byte.
  base.FlagSent(false);
  base.AddLine("Dear May,");
  // Without a carriage return of its own; the save adds the line end.
  base.AddText("Happy birthday!");
  ASSERT_EQ(base.SaveMessage(), 0);
  EXPECT_EQ(base.MessageNumber(), 1);

  // A separate object, so the values below can come only from the files and not from what base
  // still holds in memory.
  EzycomMsgBase reader;
  WriteAndOpen(reader);
  reader.ScanFrom(1);
  ASSERT_TRUE(reader.ScanFound());
  reader.LoadHeader();
  EXPECT_EQ(reader.SenderName(), "Joe Caller");
  EXPECT_EQ(reader.RecipientName(), "Aunt May");
  EXPECT_EQ(reader.SubjectText(), "555-1212 / Happy Birthday");
  EXPECT_EQ(reader.DateText(), "03-05-94");
  EXPECT_EQ(reader.TimeText(), "12:34");
  EXPECT_EQ(reader.CostValue(), 12);
  EXPECT_EQ(reader.ReplyToNumber(), 70001 & 0xFFFF);
  EXPECT_EQ(reader.NextReplyNumber(), 3);
  NetAddress dest, orig;
  reader.GetDestAddress(dest);
  reader.GetOrigAddress(orig);
  EXPECT_EQ(dest, (NetAddress{2, 250, 14, 3}));
  EXPECT_EQ(orig, (NetAddress{1, 100, 7, 0}));
  EXPECT_TRUE(reader.HasPrivate());
  EXPECT_TRUE(reader.HasLocal());
  EXPECT_TRUE(reader.HasCrash());
  EXPECT_TRUE(reader.HasFileRequest());
  EXPECT_FALSE(reader.HasSent());
  EXPECT_FALSE(reader.HasAuditRequest());
  EXPECT_FALSE(reader.HasReceived());
  reader.BeginTextRead();
  EXPECT_EQ(reader.NextTextLine(78), "Dear May,");
  EXPECT_EQ(reader.NextTextLine(78), "Happy birthday!");
  EXPECT_EQ(reader.NextTextLine(78), "");
  EXPECT_TRUE(reader.AtTextEnd());
}

TEST_F(EzycomWritingTest, SavedRecordsHaveExactlyTheLayoutBytes) {
  for (int i = 0; i < 7; ++i) area.Add(fx::Message{});
  area.Write();
  Bytes counts(2048, 0);
  // The word of area 12 is the twelfth, at byte 22. It starts at 5 although there are 7 messages,
  // which shows that a save adds one to the stored count and does not count the headers.
  fx::PutWord(counts, 2 * 11, 5);
  testing::WriteBytes(area.CountTable(), counts);
  // An entry of another area, which has to stay in front of the new one.
  const Bytes fastBefore = FastEntry("SOMEONE", 3, 9);
  testing::WriteBytes(area.FastIndex(), fastBefore);
  WriteAndOpen(base);
  // The new text is appended, so the old size of the text file is the offset that the new header
  // must hold.
  const auto oldTextSize = static_cast<std::int32_t>(area.texts().size());

  base.BeginNewMessage();
  base.PutSenderName("Joe Caller");
  base.PutRecipientName("Aunt May");
  base.PutSubject("555-1212/Hi");
  base.PutDateText("12-20-26");
  base.PutTimeText("05:06");
  base.PutCost(3);
  base.PutReplyTo(0x12345);
  base.PutNextReply(6);
  base.PutDestAddress({2, 250, 14, 3});
  base.PutOrigAddress({1, 100, 7, 1});
  base.FlagLocal(true);
  base.FlagPrivate(true);
  base.FlagKillSent(true);
  base.FlagIsReceipt(true);
  base.FlagReceiptRequest(true);
  base.FlagFileAttach(true);
  base.AddLine("A");
  base.AddText("B");
  ASSERT_EQ(base.SaveMessage(), 0);
  EXPECT_EQ(base.MessageNumber(), 8);

  fx::Message m;
  m.to = "Aunt May";
  m.from = "Joe Caller";
  m.subject = "555-1212/Hi";
  // The date and time put into the message fill both stamps of the record.
  m.postDate = m.recvDate = fx::Stamp(2026, 12, 20, 5, 6, 0);
  m.cost = 3;
  // 0x12345 cut to 16 bits.
  m.replyTo = 0x2345;
  m.seeAlso = 6;
  m.dest = {2, 250, 14, 3};
  m.orig = {1, 100, 7, 1};
  m.msgAttr = 0x40 | 0x08;
  m.netAttr = 0x01 | 0x80 | 0x20 | 0x04;
  // The text length is 5: two letters, two carriage returns and the closing NUL, which is counted
  // as part of the text.
  EXPECT_EQ(ReadBytes(area.HeaderFile()), Concat(area.headers(), fx::HeaderBytes(m, oldTextSize, 5)));
  EXPECT_EQ(ReadBytes(area.TextFile()), Concat(area.texts(), Bytes{'A', '\r', 'B', '\r', 0}));
  EXPECT_EQ(ReadBytes(area.FastIndex()), Concat(fastBefore, FastEntry("AUNT MAY", 12, 8)));
  EXPECT_EQ(ReadBytes(area.ExportMap()), Bytes(1024, 0));
  fx::PutWord(counts, 2 * 11, 6);
  EXPECT_EQ(ReadBytes(area.CountTable()), counts);
}

// The export bit depends on the mail kind, as in reading: 0x20 for echo and 0x02 for net. A save
// that sets it also puts 1 in the area's byte of the map. Received adds 0x10 and keeps the message
// out of the name index, whether or not it is pending.
TEST_F(EzycomWritingTest, ExportMarksReachTheMapAndReceivedMessagesStayOutOfTheNameIndex) {
  WriteAndOpen();
  struct Case {
    MailKind kind;
    bool pending, received;
    std::uint8_t msgAttr;
    std::uint8_t mapByte;
    bool indexed;
  };
  const std::vector<Case> cases = {
      {MailKind::Local, true, false, 0x00, 0, true},  // local mail has no export bit
      {MailKind::Echo, true, false, 0x20, 1, true},
      {MailKind::Net, true, true, 0x12, 1, false},
      {MailKind::Echo, false, true, 0x10, 0, false},
  };
  for (const Case& c : cases) {
    // Cleared for each case, as a 1 left by the case before would hide a mark that was not made.
    testing::WriteBytes(area.ExportMap(), Bytes(1024, 0));
    const Bytes indexBefore = ReadBytes(area.FastIndex());
    base.PutMailKind(c.kind);
    Compose(base, "Aunt May", "x\r");
    base.FlagExportPending(c.pending);
    base.FlagReceived(c.received);
    ASSERT_EQ(base.SaveMessage(), 0);
    const Bytes headers = ReadBytes(area.HeaderFile());
    // Message numbers start at 1, records at 0.
    const std::size_t record = static_cast<std::size_t>(base.MessageNumber() - 1);
    EXPECT_EQ(headers[record * fx::kHeaderRecord + 30], c.msgAttr) << record;
    Bytes map(1024, 0);
    // The map has one byte for each area, starting with area 1.
    map[11] = c.mapByte;
    EXPECT_EQ(ReadBytes(area.ExportMap()), map) << record;
    const Bytes indexAfter = ReadBytes(area.FastIndex());
    EXPECT_EQ(indexAfter.size(), indexBefore.size() + (c.indexed ? 8 : 0)) << record;
  }
  // The count goes up with each of the four saves, received or not.
  EXPECT_EQ(fx::WordAt(ReadBytes(area.CountTable()), 22), cases.size());
}

TEST_F(EzycomWritingTest, TheTextEndsWithOneCarriageReturnAndANul) {
  struct Case {
    std::string given;
    std::string stored;
  };
  // The text buffer holds 16001 bytes. 16000 characters leave room for the carriage return but not
  // for the NUL; 16001 leave room for neither, and of 16005 the last four are dropped.
  const std::vector<Case> cases = {
      {"A\rB", "A\rB\r\0"s},
      {"A\rB\r", "A\rB\r\0"s},
      {"A\r\n", "A\r\n\0"s},  // a line feed after the CR leaves it the last line end
      {std::string(16000, 'z'), std::string(16000, 'z') + "\r"},
      {std::string(16001, 'z'), std::string(16001, 'z')},
      {std::string(16005, 'z'), std::string(16001, 'z')},
  };
  WriteAndOpen();
  // Where the text file ended before the current save, and so where the next text must begin.
  std::size_t end = 0;
  for (const Case& c : cases) {
    Compose(base, "Aunt May", c.given);
    ASSERT_EQ(base.SaveMessage(), 0);
    const Bytes text = ReadBytes(area.TextFile());
    ASSERT_EQ(text.size(), end + c.stored.size()) << c.given.substr(0, 5);
    EXPECT_EQ(std::string(text.begin() + static_cast<std::ptrdiff_t>(end), text.end()), c.stored);
    const Bytes headers = ReadBytes(area.HeaderFile());
    const std::size_t record = static_cast<std::size_t>(base.MessageNumber() - 1);
    // Bytes 4 and 8 of a record hold the offset and the length of its text.
    EXPECT_EQ(fx::DwordAt(headers, record * fx::kHeaderRecord + 4), end);
    EXPECT_EQ(fx::DwordAt(headers, record * fx::kHeaderRecord + 8), c.stored.size());
    end = text.size();
  }
}

// A text cursor moved outside the buffer (by SetTextPosition) is taken back
// into it: a save never writes bytes from beyond the text buffer.
TEST_F(EzycomWritingTest, ATextCursorOutsideTheBufferSavesOnlyBufferBytes) {
  WriteAndOpen();
  struct Case {
    std::int32_t position;
    std::size_t stored;
  };
  std::size_t end = 0;
  // A cursor of -7 is taken to the start, where the save adds a carriage return and a NUL: 2
  // bytes. One of 20000 is taken to the end of the buffer, 16001, where nothing more fits.
  for (const Case& c : {Case{-7, 2}, Case{20000, 16001}}) {
    Compose(base, "Aunt May", "");
    base.SetTextPosition(c.position);
    ASSERT_EQ(base.SaveMessage(), 0) << c.position;
    const Bytes headers = ReadBytes(area.HeaderFile());
    const std::size_t record = static_cast<std::size_t>(base.MessageNumber() - 1);
    EXPECT_EQ(fx::DwordAt(headers, record * fx::kHeaderRecord + 8), c.stored) << c.position;
    end += c.stored;
    EXPECT_EQ(ReadBytes(area.TextFile()).size(), end) << c.position;
  }
}

TEST_F(EzycomWritingTest, NamesAndSubjectAreCutToTheirFields) {
  WriteAndOpen();
  base.BeginNewMessage();
  base.PutRecipientName(std::string(40, 't'));
  base.PutSenderName(std::string(36, 'f'));
  base.PutSubject(std::string(80, 's'));
  ASSERT_EQ(base.SaveMessage(), 0);
  // Saving leaves base on the new message, so this reads the stored record back, in place of the
  // header that was composed.
  base.LoadHeader();
  EXPECT_EQ(base.RecipientName(), std::string(35, 't'));
  EXPECT_EQ(base.SenderName(), std::string(35, 'f'));
  EXPECT_EQ(base.SubjectText(), std::string(72, 's'));
}

// While one save holds the text file deny-write, a second saver of the
// same area is refused (after its retries) and writes nothing; it saves
// its message unchanged once the first is done.
TEST_F(EzycomWritingTest, TwoSaversAreKeptApartByTheDenyWriteOpen) {
  WriteAndOpen();
  EzycomMsgBase second;
  WriteAndOpen(second);
  Compose(base, "First", "first text\r");
  Compose(second, "Second", "second\r");

  // Stays empty until the second save has run inside the first; the hook also uses it to start
  // that save once only.
  std::optional<ErrorCode> secondResult;
  Bytes textSeenBySecond;
  int openAttempts = 0;
  bool inside = false;
  platform::SetFaultHook([&](FileOp op) -> std::optional<platform::DosError> {
    // The second save runs through the same hook. While it does, the hook counts its opens and
    // lets them through; without this flag it could start further saves from within itself.
    if (inside) {
      if (op == FileOp::Open) ++openAttempts;
      return std::nullopt;
    }
    // The first write of a save is the text, so at this moment base holds the text file open and
    // has put nothing in it yet.
    if (op == FileOp::Write && !secondResult) {
      inside = true;
      secondResult = second.SaveMessage();
      textSeenBySecond = ReadBytes(area.TextFile());
      inside = false;
    }
    return std::nullopt;
  });
  ASSERT_EQ(base.SaveMessage(), 0);
  platform::SetFaultHook(nullptr);

  ASSERT_TRUE(secondResult.has_value());
  EXPECT_EQ(*secondResult, kEzycomSaveOpenFailed);
  // Each retry is another open, so a refused save makes 150 attempts before it gives up.
  EXPECT_EQ(openAttempts, 150);
  EXPECT_EQ(textSeenBySecond, Bytes{});
  EXPECT_EQ(ReadBytes(area.HeaderFile()).size(), fx::kHeaderRecord);
  EXPECT_EQ(ReadBytes(area.FastIndex()).size(), 8u);

  // Saved without composing it again: the refusal left the message in second as it was, and the
  // number is taken from the header file as it now stands.
  ASSERT_EQ(second.SaveMessage(), 0);
  EXPECT_EQ(second.MessageNumber(), 2);
  const std::string text = "first text\r\0second\r\0"s;
  EXPECT_EQ(ReadBytes(area.TextFile()), Bytes(text.begin(), text.end()));
  const Bytes headers = ReadBytes(area.HeaderFile());
  // "first text", its carriage return and the NUL make 12 bytes, so the second text starts at 12;
  // it is 8 bytes long.
  EXPECT_EQ(fx::DwordAt(headers, fx::kHeaderRecord + 4), 12u);
  EXPECT_EQ(fx::DwordAt(headers, fx::kHeaderRecord + 8), 8u);
  EXPECT_EQ(fx::WordAt(ReadBytes(area.CountTable()), 22), 2);
}

TEST_F(EzycomWritingTest, ATextFileHeldByAnotherWriterRefusesTheSave) {
  WriteAndOpen();
  platform::DosFile other;
  // This open denies others nothing, but it has write access, and an open that denies writing is
  // refused while such a handle exists.
  ASSERT_EQ(other.Open(area.TextFile().string(), platform::kReadWriteDenyNone), 0);
  Compose(base, "Aunt May", "text\r");
  EXPECT_EQ(base.SaveMessage(), kEzycomSaveOpenFailed);
  EXPECT_EQ(ReadBytes(area.TextFile()), Bytes{});
  EXPECT_EQ(ReadBytes(area.HeaderFile()), Bytes{});
  EXPECT_EQ(ReadBytes(area.CountTable()), Bytes(2048, 0));
  other.Close();
  // The message survived the refusal and goes out as soon as the other handle is closed.
  EXPECT_EQ(base.SaveMessage(), 0);
  EXPECT_EQ(ReadBytes(area.TextFile()), (Bytes{'t', 'e', 'x', 't', '\r', 0}));
}

// The count table is opened deny-none: another program that has it open for
// writing does not cost the area its count.
TEST_F(EzycomWritingTest, TheCountGoesUpWhileAnotherProgramHasTheTableOpen) {
  WriteAndOpen();
  platform::DosFile other;
  ASSERT_EQ(other.Open(area.CountTable().string(), platform::kReadWriteDenyNone), 0);
  Compose(base, "Aunt May", "text\r");
  base.FlagReceived(true);  // no name index entry either
  ASSERT_EQ(base.SaveMessage(), 0);
  EXPECT_EQ(fx::WordAt(ReadBytes(area.CountTable()), 22), 1);
}

// A header that cannot be written takes the text file back to its length
// and leaves it open to the board's writers again.
TEST_F(EzycomWritingTest, AFailedSaveLeavesTheFilesAsTheyWereAndUnlocked) {
  area.Add(fx::Message{});
  WriteAndOpen();
  Compose(base, "Aunt May", "text\r");
  int writes = 0;
  platform::SetFaultHook([&](FileOp op) -> std::optional<platform::DosError> {
    // Writes alone are counted, since the comparison comes first. The text is write 1 and the
    // header write 2, so the failure comes when the text is already in the file.
    if (op == FileOp::Write && ++writes == 2) return platform::kDiskWrite;
    return std::nullopt;
  });
  EXPECT_EQ(base.SaveMessage(), platform::kDiskWrite);
  platform::SetFaultHook(nullptr);
  EXPECT_EQ(base.IoStatus(), platform::kDiskWrite);
  // The text that had been written is cut off again, and the index and the count, which come after
  // the header, have not been reached.
  EXPECT_EQ(ReadBytes(area.TextFile()), area.texts());
  EXPECT_EQ(ReadBytes(area.HeaderFile()), area.headers());
  EXPECT_EQ(ReadBytes(area.FastIndex()), Bytes{});
  EXPECT_EQ(ReadBytes(area.CountTable()), Bytes(2048, 0));

  platform::DosFile other;
  // Opening with write access and denying writes to others succeeds only if the failed save has
  // let go of its own handle.
  EXPECT_EQ(other.Open(area.TextFile().string(), platform::kReadWriteDenyWrite), 0);
  // Must come before the next save, which this handle would otherwise keep out.
  other.Close();

  ASSERT_EQ(base.SaveMessage(), 0);
  EXPECT_EQ(base.MessageNumber(), 2);
  EXPECT_EQ(ReadBytes(area.TextFile()), Concat(area.texts(), Bytes{'t', 'e', 'x', 't', '\r', 0}));
}

TEST_F(EzycomWritingTest, NothingIsSavedIntoAnAreaThatIsNotOpen) {
  area.Write();
  // The area is bound but OpenArea is left out; the files exist, so the refusal comes from the
  // area not being open.
  base.BindArea("0012base\\");
  Compose(base, "Aunt May", "text\r");
  EXPECT_EQ(base.SaveMessage(), kEzycomSaveOpenFailed);
  EXPECT_EQ(ReadBytes(area.TextFile()), Bytes{});
  EXPECT_EQ(ReadBytes(area.HeaderFile()), Bytes{});
}

TEST_F(EzycomWritingTest, MissingSharedFilesAreNotCreatedBySaving) {
  area.Write();
  // Removed after Write and before the area is opened, so that the header and text files are the
  // only ones left.
  for (const fs::path& file : {area.FastIndex(), area.ExportMap(), area.CountTable()}) fs::remove(file);
  WriteAndOpen(base);  // the header file exists: nothing is created
  Compose(base, "Aunt May", "text\r");
  base.PutMailKind(MailKind::Echo);
  base.FlagExportPending(true);
  ASSERT_EQ(base.SaveMessage(), 0);
  EXPECT_EQ(base.MessageNumber(), 1);
  for (const fs::path& file : {area.FastIndex(), area.ExportMap(), area.CountTable()})
    EXPECT_FALSE(fs::exists(file)) << file;
  // Looks at the directory itself, since the checks above would not notice a file created with
  // other letter case.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator("base"), fs::directory_iterator()),
            std::vector<fs::path>{"base/AREA1"});
}

// The export map and count table have a place for areas 1 to 1024 only.
TEST_F(EzycomWritingTest, AnAreaBeyondTheTablesLeavesThemAlone) {
  // The tables have 1024 places, so area 1025 is the first number they cannot hold.
  fx::Area far("base", 1025);
  far.Write();
  EzycomMsgBase farBase;
  farBase.BindArea("1025base");
  ASSERT_EQ(farBase.OpenArea(), 0);
  farBase.PutMailKind(MailKind::Net);
  Compose(farBase, "Aunt May", "text\r");
  farBase.FlagExportPending(true);
  ASSERT_EQ(farBase.SaveMessage(), 0);
  EXPECT_EQ(ReadBytes(far.ExportMap()), Bytes(1024, 0));
  EXPECT_EQ(ReadBytes(far.CountTable()), Bytes(2048, 0));
  // An index entry carries its area number with it and needs no place in a table, so it is written
  // for this area too.
  EXPECT_EQ(ReadBytes(far.FastIndex()), FastEntry("AUNT MAY", 1025, 1));
  // Directory (1025 - 1) / 100 + 1 = 11, and a file name from the first three digits, 102.
  EXPECT_EQ(ReadBytes("base/AREA11/MSGH102.BBS").size(), fx::kHeaderRecord);
}

// Shared tables too short to hold the area's entry are damaged: a save
// leaves them as they are instead of lengthening them.
TEST_F(EzycomWritingTest, TablesTooShortForTheAreaAreNotLengthened) {
  area.Write();
  // One entry short in both: area 12 needs byte 11 of the map and bytes 22 and 23 of the count
  // table.
  testing::WriteBytes(area.ExportMap(), Bytes(11, 0));
  testing::WriteBytes(area.CountTable(), Bytes(22, 0));
  WriteAndOpen(base);
  base.PutMailKind(MailKind::Echo);
  Compose(base, "Aunt May", "text\r");
  base.FlagExportPending(true);
  ASSERT_EQ(base.SaveMessage(), 0);
  EXPECT_EQ(ReadBytes(area.ExportMap()), Bytes(11, 0));
  EXPECT_EQ(ReadBytes(area.CountTable()), Bytes(22, 0));
  // The message itself is saved all the same, and SaveMessage reports success.
  EXPECT_EQ(ReadBytes(area.HeaderFile()).size(), fx::kHeaderRecord);
}

// A header file that ends in part of a record (a write torn by a crash)
// gets the new record in that place, and the area is sound again.
TEST_F(EzycomWritingTest, ASaveReplacesATornLastRecord) {
  area.Add(fx::Message{});
  area.Write();
  Bytes torn = area.headers();
  torn.resize(fx::kHeaderRecord + 100, 0xEE);
  testing::WriteBytes(area.HeaderFile(), torn);
  WriteAndOpen(base);
  // The part record is the one thing CheckArea reports before the save.
  ASSERT_EQ(base.CheckArea().size(), 1u);
  Compose(base, "Aunt May", "text\r");
  ASSERT_EQ(base.SaveMessage(), 0);
  // The 100 loose bytes do not count as a message, so the new one gets number 2 and starts right
  // after the whole record.
  EXPECT_EQ(base.MessageNumber(), 2);
  const Bytes headers = ReadBytes(area.HeaderFile());
  ASSERT_EQ(headers.size(), 2 * fx::kHeaderRecord);
  EXPECT_EQ(Bytes(headers.begin(), headers.begin() + fx::kHeaderRecord), area.headers());
  EXPECT_EQ(fx::DwordAt(headers, fx::kHeaderRecord + 4), area.texts().size());
  EXPECT_EQ(base.CheckArea(), AreaReport{});
}

// A header write that fails part-way leaves no part record behind.
TEST_F(EzycomWritingTest, AFailedHeaderWriteLeavesWholeRecordsOnly) {
  area.Add(fx::Message{});
  WriteAndOpen();
  Compose(base, "Aunt May", "text\r");
  int writes = 0;
  platform::SetFaultHook([&](FileOp op) -> std::optional<platform::DosError> {
    if (op != FileOp::Write || ++writes != 2) return std::nullopt;
    // Goes past the platform layer, so the hook is not called again. The stream is a temporary and
    // is closed at the end of the statement, which puts the four bytes in the file before the
    // failure is returned.
    std::ofstream(area.HeaderFile(), std::ios::binary | std::ios::app).write("torn", 4);  // what the disk took
    return platform::kDiskWrite;
  });
  EXPECT_EQ(base.SaveMessage(), platform::kDiskWrite);
  platform::SetFaultHook(nullptr);
  // The save has to cut the header file back to whole records as well as undo the text.
  EXPECT_EQ(ReadBytes(area.HeaderFile()), area.headers());
  EXPECT_EQ(ReadBytes(area.TextFile()), area.texts());
  EXPECT_EQ(base.CheckArea(), AreaReport{});
}

}  // namespace
}  // namespace tv::msgbase
