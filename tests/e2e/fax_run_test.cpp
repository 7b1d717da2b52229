// Whole unattended runs of the tarvelin binary over a Hudson base built
// byte by byte: the exported files, the work list, the log, the batch, the
// rejected files and the base afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fax_run_e2e_fixture.h"
#include "hudson_fixture.h"

namespace tv::e2e {
namespace {

using tv::testing::FaxRunSettings;

// Drives the tarvelin binary over small Hudson bases and compares what it leaves behind with
// values worked out in the test. A test builds a HudsonBase in memory, writes it under base, adds
// the configuration and lists, and starts a run. The base expected afterwards is a copy of the one
// in memory, with MarkDeleted applied to the records the run took, and ExpectBase compares it with
// the disk. Records count from 0 in the order of Add, so they differ from the message numbers:
// message 12 can be record 0.
class FaxRunE2eTest : public FaxRunE2eFixture {
 protected:
  void SetUp() override {
    FaxRunE2eFixture::SetUp();
  }

  // The base on disk equals `expected`; the addressee entries of the records
  // listed are "* Deleted *", the others unchanged.
  static void ExpectBase(const HudsonBase& expected, const std::vector<std::size_t>& deletedRecords) {
    // These four files must match byte for byte, so a changed counter, flag or text block outside
    // the expected deletions fails here.
    EXPECT_EQ(ReadBytes("base/MSGINFO.BBS"), expected.info);
    EXPECT_EQ(ReadBytes("base/MSGHDR.BBS"), expected.headers);
    EXPECT_EQ(ReadBytes("base/MSGIDX.BBS"), expected.index);
    EXPECT_EQ(ReadBytes("base/MSGTXT.BBS"), expected.texts);
    const Bytes toIndex = ReadBytes("base/MSGTOIDX.BBS");
    // The sizes must agree before the loop: it takes its record count from the file on disk and
    // reads expected.toIndex at the same offsets, which would run past the end if that were
    // shorter.
    ASSERT_EQ(toIndex.size(), expected.toIndex.size());
    for (std::size_t record = 0; record < toIndex.size() / kToRecord; ++record) {
      const bool deleted = std::find(deletedRecords.begin(), deletedRecords.end(), record) != deletedRecords.end();
      if (deleted) {
        // For a deleted record the text of the entry is compared, not its raw bytes, and
        // expected.toIndex is not consulted. This is why the caller has to list such records,
        // including those already deleted before the run.
        EXPECT_EQ(ToEntryText(toIndex, record), "* Deleted *") << "record " << record;
      } else {
        // An entry that is not listed must keep all its kToRecord bytes, including whatever lies
        // behind its text.
        EXPECT_TRUE(std::equal(toIndex.begin() + record * kToRecord, toIndex.begin() + (record + 1) * kToRecord,
                               expected.toIndex.begin() + record * kToRecord))
            << "record " << record;
      }
    }
  }
};

// Builds a message from the fields these tests vary. The rest of HudsonMessage keeps its defaults,
// so a test that needs another state, such as deleted, sets it on the result before Add.
HudsonMessage Message(std::uint16_t number, std::uint8_t board, std::string from, std::string to, std::string subject,
                      std::string text) {
  HudsonMessage m;
  m.number = number;
  m.board = board;
  m.from = std::move(from);
  m.to = std::move(to);
  m.subject = std::move(subject);
  m.text = std::move(text);
  return m;
}

// Seven records take different ways through one run: message 2 lies on board 1 and message 4 is
// already deleted, so neither is exported. The other five are exported, then vetted: 1 and 6 reach
// the batch, while 3, 5 and 7 go to the bad directory.
TEST_F(FaxRunE2eTest, DefaultRunExportsVetsBatchesAndDeletes) {
  HudsonBase base;
  base.Add(Message(1, 2, "Joe Caller", "Aunt May", "555-1212 / Happy Birthday",
                   "Hi there\r\x01MSGID: 1:100/7 12345678\rDear May,\rHappy birthday!\r\x01PID: Editor 1\r"));
  base.Add(Message(2, 1, "Other Board", "Somebody", "555-3333 / not ours", "x\ry\r"));
  base.Add(Message(3, 2, "Joe Caller", "Uncle Bob", "1-312-555-1212 / Far away", "hello\rCall me.\r"));
  // Already deleted when the base is written, so it must yield no file and no log lines. It is
  // record 3, which ExpectBase still has to be told about below.
  HudsonMessage gone = Message(4, 2, "Old Caller", "Nobody", "555-4444 / gone", "old\rtext\r");
  gone.deleted = true;
  base.Add(gone);
  // The number is everything before the slash, here "1-800-555-1212 & del *.*". It must be
  // rejected for its format, because an accepted number is written into a command line of the
  // batch.
  base.Add(Message(5, 2, "Mallory", "Victim", "1-800-555-1212 & del *.* / x", "a\rb\r"));
  // An empty message text is still a request: it is exported with no text lines and batched. Its
  // 1-312 number passes because Secure.lst names the sender, whereas the same kind of number from
  // Joe Caller in message 3 is refused.
  base.Add(Message(6, 2, "Trusted Caller", "Cousin", "1-312-555-7777 / Long", ""));
  base.Add(Message(7, 2, "Joe Caller", "Barred", "555-9999 / barred", "hi\rno\r"));
  base.Write("base");
  WriteConfig("h002base\\");
  WriteVettingLists("NUMBERS.BAD");
  // Occupies the name message 1 would get. The run must leave this file alone and take the next
  // free name, 2.txt.
  WriteText("work/1.txt", "an export of an earlier run");

  EXPECT_EQ(RunUnattended(), 0);

  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"1.txt", "2.txt", "6.txt"}));
  EXPECT_EQ(FilesIn("bad"), (std::vector<std::string>{"3.txt", "5.txt", "7.txt"}));
  EXPECT_EQ(ReadText("work/1.txt"), "an export of an earlier run");
  // The file is called 2.txt, but its contents still carry message number 1. The first text line,
  // "Hi there", and the two lines starting with \x01 are left out, and the empty last element
  // stands for what follows the final \r.
  EXPECT_EQ(ReadText("work/2.txt"),
            ExportedFile(1, "Joe Caller", "Aunt May", "Happy Birthday", {"Dear May,", "Happy birthday!", ""}));
  EXPECT_EQ(ReadText("bad/3.txt"), ExportedFile(3, "Joe Caller", "Uncle Bob", "Far away", {"Call me.", ""}));
  EXPECT_EQ(ReadText("bad/5.txt"), ExportedFile(5, "Mallory", "Victim", "x", {"b", ""}));
  EXPECT_EQ(ReadText("work/6.txt"), ExportedFile(6, "Trusted Caller", "Cousin", "Long", {}));
  EXPECT_EQ(ReadText("bad/7.txt"), ExportedFile(7, "Joe Caller", "Barred", "barred", {"no", ""}));
  // Every entry was handled, so the work list and its journal are retired.
  EXPECT_FALSE(std::filesystem::exists("work/rared.tmp"));
  EXPECT_FALSE(std::filesystem::exists("work/rared.jnl"));
  // This run rejected requests, and rared.lck and rared.rej stay beside the batch. The next test
  // rejects nothing, and its fax directory holds the batch alone.
  EXPECT_EQ(FilesIn("fax"), (std::vector<std::string>{"rared.bat", "rared.lck", "rared.rej"}));
  EXPECT_EQ(ReadText("fax/rared.bat"),
            "FAXSEND 555-1212 WORK\\2.txt /Q\r\nIf errorlevel 1 del WORK\\2.txt\r\n\r\n"
            "FAXSEND 1-312-555-7777 WORK\\6.txt /Q\r\nIf errorlevel 1 del WORK\\6.txt\r\n\r\n");

  // The log comes in two parts: first the lines of every exported message in base order, then the
  // vetting results in the same order. Appending the results message by message would give the
  // wrong sequence.
  Lines expectedLog = LogOf({MessageLogLines(1, "Joe Caller", "Aunt May", "555-1212"),
                             MessageLogLines(3, "Joe Caller", "Uncle Bob", "1-312-555-1212"),
                             MessageLogLines(5, "Mallory", "Victim", "1-800-555-1212 & del *.*"),
                             MessageLogLines(6, "Trusted Caller", "Cousin", "1-312-555-7777"),
                             MessageLogLines(7, "Joe Caller", "Barred", "555-9999")});
  for (const char* line : {"Joe Caller not authorized to send to 1-312-555-1212", "     3.txt moved to BAD\\",
                           "Mallory attempted to send message #5.txt", "       with bad format of 1-800-555-1212 & del *.*",
                           "     5.txt moved to BAD\\", "Joe Caller attempted to send message to 555-9999",
                           "     7.txt moved to BAD\\"})
    expectedLog.push_back(line);
  EXPECT_EQ(RunLogLines(), expectedLog);

  HudsonBase after = base;
  // Record 3 is missing here because it was deleted from the start, so marking it again would not
  // describe this run. It does appear in the ExpectBase list, whose entries are about the
  // addressee index.
  for (std::size_t record : {0, 2, 4, 5, 6}) after.MarkDeleted(record);
  // One live message remains, number 2 on board 1. The total and the counter of each board must
  // both follow the deletions: board 2 drops to 0 while board 1 keeps 1.
  EXPECT_EQ(WordAt(after.info, kInfoTotal), 1);
  EXPECT_EQ(WordAt(after.info, BoardCountOffset(2)), 0);
  EXPECT_EQ(WordAt(after.info, BoardCountOffset(1)), 1);
  ExpectBase(after, {0, 2, 3, 4, 5, 6});
}

TEST_F(FaxRunE2eTest, ConversionJobsAreAppendedToAnExistingBatch) {
  HudsonBase base;
  base.Add(Message(12, 1, "Joe Caller", "Aunt May", "555-1212 / Birthday", "Hi\rLove, Joe\r"));
  base.Add(Message(13, 1, "Joe Caller", "Aunt May", "555-1212/No blank", "Hi\rAgain\r"));
  base.Write("base");
  FaxRunSettings settings;
  // The directory is given without a closing backslash, unlike in the other tests, and must still
  // open board 1 of base.
  settings.msgBaseId = "H001BASE";
  settings.convertCommand = "convert ^f ^o";  // the run upper-cases it
  settings.convertedExt = "fax";
  settings.sendCommand = "faxsend -n ^p ^f";
  settings.sentErrorLevel = "";
  WriteConfig(settings);
  WriteText("secure.lst", "");
  WriteText("numbers.bad", "");
  // The existing batch has an upper-case name. The run must find it in that spelling and append to
  // it; on a case-sensitive file system a second rared.bat would otherwise appear beside it, which
  // the listing of fax below would show.
  WriteText("fax/RARED.BAT", "@echo off\r\n");

  EXPECT_EQ(RunUnattended(), 0);

  EXPECT_EQ(FilesIn("fax"), std::vector<std::string>{"RARED.BAT"});
  // Every character before the slash is the number, with or without a blank.
  EXPECT_EQ(ReadText("fax/RARED.BAT"),
            "@echo off\r\nCONVERT 12.txt 12.FAX\r\nfaxsend -n 555-1212 12.FAX\r\n\r\n"
            "CONVERT 13.txt 13.FAX\r\nfaxsend -n 555-1212 13.FAX\r\n\r\n");
  EXPECT_EQ(ReadText("work/12.txt"), ExportedFile(12, "Joe Caller", "Aunt May", "Birthday", {"Love, Joe", ""}));
  EXPECT_EQ(ReadText("work/13.txt"), ExportedFile(13, "Joe Caller", "Aunt May", "No blank", {"Again", ""}));
  // Only the number of lines is checked here, not their wording: two accepted messages make ten
  // lines, and any further line, such as a rejection, would fail.
  EXPECT_EQ(RunLogLines().size(), 10u);

  HudsonBase after = base;
  after.MarkDeleted(0);
  after.MarkDeleted(1);
  ExpectBase(after, {0, 1});
}

TEST_F(FaxRunE2eTest, ConversionWithErrorLevelDeletesBothFiles) {
  HudsonBase base;
  // A 1-800 number from a sender on no list: the test writes no Secure.lst, yet the request is
  // batched. Compare the 1-312 number of the same caller in the first test, which is refused.
  base.Add(Message(3, 5, "Joe Caller", "Aunt May", "1-800-555-1212 / Order", "Hi\rOne box\r"));
  base.Write("base");
  FaxRunSettings settings;
  settings.msgBaseId = "H005base\\";
  settings.convertCommand = "CONVERT ^F /OUT=^O /Q";
  settings.convertedExt = "G3";
  settings.sentErrorLevel = "3";
  WriteConfig(settings);
  WriteText("numbers.bad", "555-9999\r\n");

  EXPECT_EQ(RunUnattended(), 0);

  // With a conversion two files belong to the job, the exported text and the converted 3.G3, so
  // the batch has a deletion line for each, both with the configured level 3. The fax command is
  // given the converted file.
  EXPECT_EQ(ReadText("fax/rared.bat"),
            "CONVERT 3.txt /OUT=3.G3 /Q\r\nFAXSEND 1-800-555-1212 3.G3 /Q\r\n"
            "If errorlevel 3 del WORK\\3.txt\r\nIf errorlevel 3 del WORK\\3.G3\r\n\r\n");
  EXPECT_EQ(ReadText("work/3.txt"), ExportedFile(3, "Joe Caller", "Aunt May", "Order", {"One box", ""}));
}

TEST_F(FaxRunE2eTest, MissingLimitedListStopsAfterTheExport) {
  HudsonBase base;
  base.Add(Message(1, 2, "Joe Caller", "Aunt May", "555-1212 / Hi", "Hi\rText\r"));
  base.Write("base");
  FaxRunSettings settings;
  settings.msgBaseId = "h002base\\";
  // No Limited.lst is written, so vetting cannot start. By then the message has been exported and
  // deleted from the base.
  settings.checkMethod = "limited";
  WriteConfig(settings);

  EXPECT_EQ(RunUnattended(), 31);

  Lines expectedLog = MessageLogLines(1, "Joe Caller", "Aunt May", "555-1212");
  expectedLog.push_back("** Error 31 - LIMITED.LST file Missing");
  expectedLog.push_back("1 request left for the next run");
  EXPECT_EQ(RunLogLines(), expectedLog);
  EXPECT_FALSE(std::filesystem::exists("fax/rared.bat"));
  // The request now exists only as this file, since its message is already marked deleted. If the
  // run removed it on error 31, the request would be lost instead of waiting for the next run.
  EXPECT_TRUE(std::filesystem::exists("work/1.txt"));
  HudsonBase after = base;
  after.MarkDeleted(0);
  ExpectBase(after, {0});
}

TEST_F(FaxRunE2eTest, InvalidBaseTypeStopsBeforeAnythingChanges) {
  HudsonBase base;
  base.Add(Message(1, 2, "Joe Caller", "Aunt May", "555-1212 / Hi", "Hi\rText\r"));
  base.Write("base");
  FaxRunSettings settings;
  // Q in the first position is not a known base type. The run ends with exit code 23 while the log
  // line says ERROR 3, so the two numbers must not be taken for one another.
  settings.msgBaseId = "Q002base\\";
  WriteConfig(settings);

  EXPECT_EQ(RunUnattended(), 23);

  EXPECT_EQ(RunLogLines(), Lines{"ERROR 3 - Invalid message base type"});
  EXPECT_TRUE(FilesIn("work").empty());
  // The empty list demands that every addressee entry is unchanged, and passing base itself
  // demands the same of the other four files.
  ExpectBase(base, {});
}

// What a caller types into the subject and the sender name reaches the log
// and the batch only as a checked number and as printable text, and a
// damaged entry left by an earlier run holds up nothing.
TEST_F(FaxRunE2eTest, CallerFieldsAreVettedAsLoggedAndPrintedWithoutControlCharacters) {
  HudsonBase base;
  base.Add(Message(1, 2, "Joe Caller", "Aunt May", "555-1212 / ok", "Hi\rText\r"));
  base.Add(Message(2, 2, "Joe Caller", "Aunt May", "/ no number", "Hi\rText\r"));
  base.Add(Message(3, 2, "Joe Caller", "Aunt May", "evil,555-1212 / Hi", "Hi\rText\r"));
  // The length 13 is needed because the subject holds a NUL, at which a plain C string would end:
  // 3 digits, the NUL, 5 characters of "-1212" and 4 of " / x". The sender name holds an escape
  // character. Both control characters are expected as blanks in the log, and the name also in the
  // exported file.
  base.Add(Message(4, 2, "Mal\x1b[2Jlory", "Aunt May", std::string("555\0-1212 / x", 13), "Hi\rText\r"));
  base.Write("base");
  FaxRunSettings settings;
  settings.msgBaseId = "h002base\\";
  settings.checkMethod = "PREFIX";
  WriteConfig(settings);
  // The list admits every number, so the three rejections below come from the format check alone,
  // which must therefore run under this method too.
  WriteText("Prefix.lst", "\r\n");  // every number
  // A leftover entry of the form name, number, file, with a NUL before the file name. The length
  // covers 20 characters up to the second comma, the NUL, and 7 for "9.txt" with its line end, 28
  // in all.
  WriteText("work/rared.tmp", std::string("Old Caller,555-1212,\0" "9.txt\r\n", 28));

  EXPECT_EQ(RunUnattended(), 0);

  EXPECT_EQ(ReadText("fax/rared.bat"), "FAXSEND 555-1212 WORK\\1.txt /Q\r\nIf errorlevel 1 del WORK\\1.txt\r\n\r\n");
  EXPECT_EQ(FilesIn("bad"), (std::vector<std::string>{"2.txt", "3.txt", "4.txt"}));
  EXPECT_EQ(ReadText("bad/4.txt"), ExportedFile(4, "Mal [2Jlory", "Aunt May", "x", {"Text", ""}));
  Lines expectedLog = LogOf({MessageLogLines(1, "Joe Caller", "Aunt May", "555-1212"),
                             MessageLogLines(2, "Joe Caller", "Aunt May", ""),
                             MessageLogLines(3, "Joe Caller", "Aunt May", "evil,555-1212"),
                             MessageLogLines(4, "Mal [2Jlory", "Aunt May", "555 -1212")});
  for (const char* line : {"Rared.tmp line 1 skipped, it names no file of the work directory: Old Caller,555-1212, 9.txt",
                           "Joe Caller attempted to send message #2.txt", "       with bad format of ",
                           "     2.txt moved to BAD\\", "Joe Caller attempted to send message #3.txt",
                           "       with bad format of evil,555-1212", "     3.txt moved to BAD\\",
                           "Mal [2Jlory attempted to send message #4.txt", "       with bad format of 555 -1212",
                           "     4.txt moved to BAD\\"})
    expectedLog.push_back(line);
  EXPECT_EQ(RunLogLines(), expectedLog);
  // The skipped entry must not keep the work list alive, or each later run would meet and log it
  // again.
  EXPECT_FALSE(std::filesystem::exists("work/rared.tmp"));
}

// An earlier run was killed inside a deletion, after the header was marked
// and before its index entry and the counters were: the run finishes that
// deletion and exports only the two waiting requests.
TEST_F(FaxRunE2eTest, ADeletionCutShortByAnEarlierRunIsFinishedNotExported) {
  HudsonBase base;
  base.Add(Message(1, 2, "Joe Caller", "Aunt May", "555-1212 / One", "Hi\rFirst\r"));
  base.Add(Message(2, 2, "Joe Caller", "Aunt May", "555-1212 / Two", "Hi\rSecond\r"));
  base.Add(Message(3, 2, "Joe Caller", "Aunt May", "555-1212 / Three", "Hi\rThird\r"));
  // Two copies are kept on purpose: written goes to disk with just the deleted flag of record 1
  // set, while base stays whole, so that the expected result can be derived from it with complete
  // deletions.
  HudsonBase written = base;
  written.headers[1 * kHeaderRecord + kHdrMsgFlags] |= kDeletedFlag;
  written.Write("base");
  WriteConfig("h002base\\");
  WriteText("Secure.lst", "Joe Caller\r\n");
  WriteText("NUMBERS.BAD", "555-9999\r\n");

  EXPECT_EQ(RunUnattended(), 0);

  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"1.txt", "3.txt"}));
  EXPECT_EQ(ReadText("work/1.txt"), ExportedFile(1, "Joe Caller", "Aunt May", "One", {"First", ""}));
  EXPECT_EQ(ReadText("work/3.txt"), ExportedFile(3, "Joe Caller", "Aunt May", "Three", {"Third", ""}));
  HudsonBase after = base;
  // Record 1 is marked like the others although this run did not export it. Its index entry and
  // counters must end up as after an uninterrupted deletion, which brings the total to 0.
  for (std::size_t record : {0, 1, 2}) after.MarkDeleted(record);
  EXPECT_EQ(WordAt(after.info, kInfoTotal), 0);
  ExpectBase(after, {0, 1, 2});
}

// The middle request's header names text blocks beyond MSGTXT.BBS: it is
// left in the area as it is, with a line in the log, and the two others go.
TEST_F(FaxRunE2eTest, ADamagedRecordBetweenTwoSoundOnesIsLeftInTheArea) {
  HudsonBase base;
  base.Add(Message(1, 2, "Joe Caller", "Aunt May", "555-1212 / One", "Hi\rFirst\r"));
  base.Add(Message(2, 2, "Joe Caller", "Aunt May", "555-1212 / Two", "Hi\rSecond\r"));
  base.Add(Message(3, 2, "Joe Caller", "Aunt May", "555-1212 / Three", "Hi\rThird\r"));
  // Record 1, message 2, now claims 40 text blocks, far more than these short texts fill. The
  // change is made in base before Write, so the expected base below carries the same damaged
  // header and shows that the run left it as it was.
  PutWord(base.headers, 1 * kHeaderRecord + kHdrBlockCount, 40);
  base.Write("base");
  WriteConfig("h002base\\");
  WriteText("Secure.lst", "Joe Caller\r\n");
  WriteText("NUMBERS.BAD", "555-9999\r\n");

  // A damaged record does not make the run fail: the exit code stays 0, and the log line checked
  // below is what tells of it.
  EXPECT_EQ(RunUnattended(), 0);

  EXPECT_EQ(FilesIn("work"), (std::vector<std::string>{"1.txt", "3.txt"}));
  EXPECT_EQ(ReadText("work/3.txt"), ExportedFile(3, "Joe Caller", "Aunt May", "Three", {"Third", ""}));
  const Lines log = RunLogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "Message 2 left in the area: its header cannot be read (error 5002)"),
            log.end());
  HudsonBase after = base;
  // Record 1 is left out, so its header, its addressee entry and its share of the counters must
  // all still be those of a live message.
  for (std::size_t record : {0, 2}) after.MarkDeleted(record);
  ExpectBase(after, {0, 2});
}

}  // namespace
}  // namespace tv::e2e
