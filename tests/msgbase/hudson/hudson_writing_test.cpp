// Composing and saving Hudson messages, the export lists, and rewriting a
// header in place.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hudson_fixture.h"
#include "msgbase/hudson/hudson_msg_base.h"
#include "platform/fault_injection.h"

namespace tv::msgbase {
namespace {

namespace fx = tv::testing::hudson_fixture;
using fx::HudsonTest;
using tv::testing::Bytes;

// Writes messages through the public calls and compares the resulting files byte by byte or
// through a fresh reader. A message starts with BeginNewMessage, is filled by the Put, Flag and
// Add calls in memory, and reaches the disk in SaveMessage, which numbers it and appends to the
// header, index, addressee and text files. Outside an explicit lock the save takes and releases
// the lock itself; under LockArea the counters wait until the lock ends. The failure tests compare
// all base files before and after, as a broken save must leave no trace. RewriteHeader changes a
// loaded record in place.
class HudsonWritingTest : public HudsonTest {
 protected:
  std::unique_ptr<HudsonMsgBase> EmptyBase(int board) {
    // Only the directory is made here; opening the area creates the files of the empty base.
    std::filesystem::create_directory("msgbase");
    return Opened(board);
  }

  static std::vector<std::string> Lines(MsgBase& base) {
    std::vector<std::string> lines;
    base.BeginTextRead();
    // As with single characters, the end is known only after a read past the last line, so that
    // last result is dropped.
    for (std::string line = base.NextTextLine(255); !base.AtTextEnd(); line = base.NextTextLine(255))
      lines.push_back(line);
    return lines;
  }

  // The used counts of the text blocks the header of record r names.
  static std::vector<int> BlockUse(std::size_t r) {
    const Bytes headers = fx::ReadBaseFile("MSGHDR.BBS");
    const Bytes text = fx::ReadBaseFile("MSGTXT.BBS");
    std::vector<int> used;
    const std::size_t first = fx::WordAt(headers, r * 187 + 8);
    const std::size_t count = fx::WordAt(headers, r * 187 + 10);
    // A block is 256 bytes and starts with its used count. at() throws if the header names a block
    // beyond the end of the file.
    for (std::size_t b = first; b < first + count; ++b) used.push_back(text.at(b * 256));
    return used;
  }

  // Covers the five files of the base proper. The export lists ECHOMAIL.BBS and NETMAIL.BBS are
  // not included.
  static std::vector<Bytes> AllFiles() {
    std::vector<Bytes> files;
    for (const char* name : {"MSGINFO.BBS", "MSGHDR.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGTXT.BBS"})
      files.push_back(fx::ReadBaseFile(name));
    return files;
  }
};

TEST_F(HudsonWritingTest, SavedEchoMessageReadsBackThroughTheScan) {
  auto base = EmptyBase(12);
  base->BeginNewMessage();
  // The four parts are zone, net, node and point.
  base->PutOrigAddress({2, 250, 14, 3});
  base->PutDestAddress({1, 100, 5, 7});
  base->PutSenderName("Some Caller");
  base->PutRecipientName("Fax Person");
  base->PutSubject("5551234/Letter");
  // The date comes back with dashes and the time below with a leading zero, as both are brought
  // into a fixed form.
  base->PutDateText("03/05/94");
  base->PutTimeText("9:05");
  base->FlagLocal(true);
  base->FlagPrivate(true);
  base->PutMailKind(MailKind::Echo);
  base->FlagExportPending(true);
  std::vector<std::string> body;
  for (int i = 0; i < 12; ++i) {
    body.push_back("Line " + std::to_string(i) + " " + std::string(50, 'a' + i));
    base->AddLine(body.back());
  }
  ASSERT_EQ(base->SaveMessage(), 0);
  // Saving leaves the base standing on the new record, which is record 0 in an empty base.
  EXPECT_EQ(base->CurrentPosition(), 0);
  EXPECT_EQ(base->HighestNumber(), 1);

  HudsonMsgBase reader;  // a second object: the base on disk is consistent
  reader.BindArea(AreaText(12));
  ASSERT_EQ(reader.OpenArea(), 0);
  reader.ScanFrom(1);
  ASSERT_TRUE(reader.ScanFound());
  reader.LoadHeader();
  EXPECT_EQ(reader.MessageNumber(), 1);
  EXPECT_EQ(reader.SubAreaNumber(), 12);
  EXPECT_EQ(reader.SenderName(), "Some Caller");
  EXPECT_EQ(reader.RecipientName(), "Fax Person");
  EXPECT_EQ(reader.SubjectText(), "5551234/Letter");
  EXPECT_EQ(reader.DateText(), "03-05-94");
  EXPECT_EQ(reader.TimeText(), "09:05");
  EXPECT_TRUE(reader.HasLocal());
  EXPECT_TRUE(reader.HasPrivate());
  NetAddress orig, dest;
  reader.GetOrigAddress(orig);
  reader.GetDestAddress(dest);
  EXPECT_EQ(orig, (NetAddress{2, 250, 14, 0}));  // points travel in the text
  EXPECT_EQ(dest, (NetAddress{1, 100, 5, 0}));
  // The literal is split because F is a hexadecimal digit: written in one piece, the escape would
  // swallow it and give a different character.
  std::vector<std::string> expected = {"\x01" "FMPT 3", "\x01" "TOPT 7"};
  expected.insert(expected.end(), body.begin(), body.end());
  EXPECT_EQ(Lines(reader), expected);
  EXPECT_EQ(BlockUse(0), (std::vector<int>{255, 255, 204}));

  EXPECT_EQ(fx::ReadBaseFile("MSGHDR.BBS")[24], 0x40 | 0x08 | 0x20);  // local, private, echo export
  // The list holds header record numbers as words, so these two bytes name record 0.
  EXPECT_EQ(fx::ReadBaseFile("ECHOMAIL.BBS"), (Bytes{0, 0}));
  EXPECT_FALSE(fx::BaseFileExists("NETMAIL.BBS"));
  EXPECT_EQ(reader.MessageCount(), 1);
}

TEST_F(HudsonWritingTest, RecordsOfOneSavedMessageByteForByte) {
  auto base = EmptyBase(3);
  base->BeginNewMessage();
  base->PutDestAddress({2, 250, 14, 0});
  base->PutOrigAddress({258, 301, 7, 0});  // zone kept to its low 8 bits
  base->PutSenderName("Some Caller");
  base->PutRecipientName("Fax Person");
  base->PutSubject("5551234/Hi");
  base->PutDateText("12-31-99");
  base->PutTimeText("23:59");
  // The field is a 16-bit word: 0x10005 loses its upper part and is stored as 5.
  base->PutReplyTo(0x10005);
  base->PutNextReply(6);
  base->PutCost(25);
  base->FlagCrash(true);
  base->FlagFileRequest(true);
  base->FlagReceived(true);
  base->AddText("Hi");
  ASSERT_EQ(base->SaveMessage(), 0);

  // Starts as zeros, so fields the test never set, such as the read count at offset 6, are checked
  // to be 0.
  Bytes header(187, 0);
  fx::PutWord(header, 0, 1);   // msgNumber
  fx::PutWord(header, 2, 5);   // repliesTo
  fx::PutWord(header, 4, 6);   // nextReply
  fx::PutWord(header, 8, 0);   // firstBlock
  fx::PutWord(header, 10, 1);  // blockCount
  fx::PutWord(header, 12, 250);
  fx::PutWord(header, 14, 14);
  fx::PutWord(header, 16, 301);
  fx::PutWord(header, 18, 7);
  header[20] = 2;
  header[21] = 2;
  fx::PutWord(header, 22, 25);
  header[24] = 0x10;         // received
  header[25] = 0x08 | 0x80;  // crash, file request
  header[26] = 3;
  fx::Text(header, 27, 6, "23:59");
  fx::Text(header, 33, 9, "12-31-99");
  fx::Text(header, 42, 36, "Fax Person");
  fx::Text(header, 78, 36, "Some Caller");
  fx::Text(header, 114, 73, "5551234/Hi");
  EXPECT_EQ(fx::ReadBaseFile("MSGHDR.BBS"), header);

  EXPECT_EQ(fx::ReadBaseFile("MSGIDX.BBS"), (Bytes{1, 0, 3}));
  Bytes to(36, 0);
  // A save puts the name in the list whatever the flags say. Rewriting a received header puts a
  // mark there instead.
  fx::Text(to, 0, 36, "Fax Person");  // the name, though marked received
  EXPECT_EQ(fx::ReadBaseFile("MSGTOIDX.BBS"), to);
  Bytes text(256, 0);
  // Two letters and the carriage return.
  text[0] = 3;
  text[1] = 'H';
  text[2] = 'i';
  text[3] = 13;  // the closing carriage return added by the save
  EXPECT_EQ(fx::ReadBaseFile("MSGTXT.BBS"), text);
  Bytes info(406, 0);
  fx::PutWord(info, 0, 1);          // lowNumber
  fx::PutWord(info, 2, 1);          // highNumber
  fx::PutWord(info, 4, 1);          // messageTotal
  fx::PutWord(info, 4 + 2 * 3, 1);  // board 3
  EXPECT_EQ(fx::ReadBaseFile("MSGINFO.BBS"), info);
  // No mail kind was chosen, so the message must not get into the echo export list.
  EXPECT_FALSE(fx::BaseFileExists("ECHOMAIL.BBS"));
}

TEST_F(HudsonWritingTest, TextIsStoredInBlocksOf255Characters) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<int> blocks;
  };
  // A carriage return is added only where the text does not end with one already, and a line feed
  // behind it does not count as missing. 600 characters become 601, which is 255 + 255 + 91, while
  // 255 characters with their own return stay at 256, which is 255 + 1. An empty text gets no
  // return but still takes one block, with a used count of 0.
  const std::vector<Case> cases = {
      {"no text at all", "", {0}},
      {"two lines in one block", "first\rsecond\r", {13}},
      {"600 characters, carriage return added", std::string(600, 'x'), {255, 255, 91}},
      {"255 characters and a carriage return", std::string(255, 'x') + "\r", {255, 1}},
      {"LF after the last carriage return", "a\r\n", {3}},
  };
  for (const Case& c : cases) {
    // The base of the previous round has gone out of scope, so its files can be removed.
    std::filesystem::remove_all("msgbase");
    auto base = EmptyBase(1);
    base->BeginNewMessage();
    base->AddText(c.text);
    ASSERT_EQ(base->SaveMessage(), 0) << c.what;
    EXPECT_EQ(BlockUse(0), c.blocks) << c.what;
  }
}

TEST_F(HudsonWritingTest, TextBeyond64BlocksIsRefusedButTheTextStillEndsWithACarriageReturn) {
  auto base = EmptyBase(1);
  base->BeginNewMessage();
  // 64 blocks hold 64 * 255 = 16320 characters, so most of the last 3700 find no room.
  for (int i = 0; i < 20000; ++i) base->AddChar('x');
  ASSERT_EQ(base->SaveMessage(), 0);
  const std::vector<int> blocks = BlockUse(0);
  ASSERT_EQ(blocks.size(), 64u);
  for (int used : blocks) EXPECT_EQ(used, 255);
  const Bytes text = fx::ReadBaseFile("MSGTXT.BBS");
  EXPECT_EQ(text.size(), 64u * 256);
  // The last byte of block 63. One place is kept for the closing return, which leaves 16319 for
  // the text.
  EXPECT_EQ(text[63 * 256 + 255], 13);

  base->ScanFrom(1);
  base->LoadHeader();
  std::string whole;
  // The text is a single run without line ends, so joining the pieces must give it back with
  // nothing lost or added.
  for (const std::string& line : Lines(*base)) whole += line;
  EXPECT_EQ(whole.size(), 16319u);
  // Compared inside EXPECT_TRUE, so a failure does not print two strings of 16319 characters.
  EXPECT_TRUE(whole == std::string(16319, 'x'));
}

TEST_F(HudsonWritingTest, AddressesWithoutPointsAddNoControlLines) {
  auto base = EmptyBase(1);
  base->BeginNewMessage();
  base->PutOrigAddress({2, 250, 14, 0});
  base->PutDestAddress({2, 250, 15, 0});
  base->AddLine("body");
  ASSERT_EQ(base->SaveMessage(), 0);
  EXPECT_EQ(Lines(*base), (std::vector<std::string>{"body"}));  // the saved text is still in memory
  // Loading the message again makes the second comparison read the text from disk.
  base->ScanFrom(1);
  base->LoadHeader();
  EXPECT_EQ(Lines(*base), (std::vector<std::string>{"body"}));
}

TEST_F(HudsonWritingTest, ANewHeaderStartsBlankAndDatesAndTimesAreNormalised) {
  auto base = EmptyBase(1);
  base->BeginNewMessage();
  EXPECT_EQ(base->SenderName(), "* Blank *");
  EXPECT_EQ(base->RecipientName(), "* Blank *");
  EXPECT_EQ(base->SubjectText(), "* Blank *");
  EXPECT_EQ(base->DateText(), "00-00-00");
  EXPECT_EQ(base->TimeText(), "00:00");
  // Six characters are padded to "001/5/94". Places 3 and 6 are then overwritten with dashes,
  // which costs the 1 its place and leaves "00-/5-94".
  base->PutDateText("1/5/94");
  EXPECT_EQ(base->DateText(), "00-/5-94");  // padded in front to 8, separators forced
  // Only the first 8 characters are kept, so a year of four digits is cut to its first two.
  base->PutDateText("01/05/1994");
  EXPECT_EQ(base->DateText(), "01-05-19");
  base->PutTimeText("12:34:56");
  EXPECT_EQ(base->TimeText(), "12:34");
  base->PutSenderName(std::string(40, 's'));
  base->PutSubject(std::string(80, 'j'));
  // The limits are those of the header fields: 36 and 73 bytes, less the length byte.
  EXPECT_EQ(base->SenderName().size(), 35u);
  EXPECT_EQ(base->SubjectText().size(), 72u);
}

TEST_F(HudsonWritingTest, MailKindSetsTheExportBitsAndLists) {
  struct Case {
    MailKind kind;
    bool exportPending;
    std::uint8_t bits;
    const char* list;
  };
  // Net mail sets 0x04 by itself and adds 0x02 when export is pending; echo mail sets 0x20 only
  // when it is pending. Local mail sets none of these bits, even with the export flag on, and
  // enters no list.
  const std::vector<Case> cases = {
      {MailKind::Local, true, 0x00, nullptr},
      {MailKind::Echo, false, 0x00, nullptr},
      {MailKind::Echo, true, 0x20, "ECHOMAIL.BBS"},
      {MailKind::Net, false, 0x04, nullptr},
      {MailKind::Net, true, 0x06, "NETMAIL.BBS"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all("msgbase");
    fx::Base files;
    files.Add({.number = 1});
    files.Write();
    auto base = Opened(1);
    base->BeginNewMessage();
    base->PutMailKind(c.kind);
    base->FlagExportPending(c.exportPending);
    // The flag answers as it was set even for local mail, where the saved record shows nothing of
    // it.
    EXPECT_EQ(base->HasExportPending(), c.exportPending);
    ASSERT_EQ(base->SaveMessage(), 0);
    const std::string what = "kind " + std::to_string(static_cast<int>(c.kind)) + " export " +
                             std::to_string(c.exportPending);
    // The base already has one message, so the new header is record 1 and starts at byte 187.
    EXPECT_EQ(fx::ReadBaseFile("MSGHDR.BBS")[187 + 24], c.bits) << what;
    for (const char* list : {"ECHOMAIL.BBS", "NETMAIL.BBS"}) {
      // The null check must come first, as a std::string cannot be built from a null pointer.
      if (c.list && std::string(c.list) == list)
        EXPECT_EQ(fx::ReadBaseFile(list), (Bytes{1, 0})) << what;  // header record 1
      else
        EXPECT_FALSE(fx::BaseFileExists(list)) << what << " " << list;
    }
  }
}

TEST_F(HudsonWritingTest, ExportListsGrowAtTheirEnd) {
  auto base = EmptyBase(1);
  for (int i = 0; i < 3; ++i) {
    base->BeginNewMessage();
    base->PutMailKind(MailKind::Net);
    base->FlagExportPending(true);
    ASSERT_EQ(base->SaveMessage(), 0);
  }
  // Record numbers 0, 1 and 2, each a word with the low byte first, in the order of saving.
  EXPECT_EQ(fx::ReadBaseFile("NETMAIL.BBS"), (Bytes{0, 0, 1, 0, 2, 0}));
}

TEST_F(HudsonWritingTest, SaveAppendsToAnExistingBaseWithTheNextNumber) {
  fx::Base files;
  // 300 characters fill one block and part of a second. With the one block of message 11, blocks 0
  // to 2 are in use.
  files.Add({.number = 10, .board = 2, .text = std::string(300, 'a')});
  files.Add({.number = 11, .board = 5});
  files.Write();
  auto base = Opened(5);
  base->BeginNewMessage();
  base->PutRecipientName("New One");
  base->AddLine("new text");
  ASSERT_EQ(base->SaveMessage(), 0);

  const Bytes headers = fx::ReadBaseFile("MSGHDR.BBS");
  ASSERT_EQ(headers.size(), 3u * 187);
  // Numbers run through the whole base, not per board: the highest is 11, so the new message gets
  // 12.
  EXPECT_EQ(fx::WordAt(headers, 2 * 187), 12);     // msgNumber
  EXPECT_EQ(fx::WordAt(headers, 2 * 187 + 8), 3);  // firstBlock after the 3 blocks there
  const Bytes info = fx::ReadBaseFile("MSGINFO.BBS");
  EXPECT_EQ(fx::WordAt(info, 2), 12);
  EXPECT_EQ(fx::WordAt(info, 4), 3);
  EXPECT_EQ(fx::WordAt(info, 4 + 2 * 2), 1);
  EXPECT_EQ(fx::WordAt(info, 4 + 2 * 5), 2);

  std::vector<int> numbers;
  for (base->ScanFrom(1); base->ScanFound(); base->ScanNext()) {
    base->LoadHeader();
    numbers.push_back(base->MessageNumber());
  }
  // Message 10 belongs to board 2 and stays out. The same object that saved message 12 finds it in
  // its own scan.
  EXPECT_EQ(numbers, (std::vector<int>{11, 12}));
  base->ScanToNameFirst("new one", "");
  ASSERT_TRUE(base->ScanToNameFound());
  // The name scan has loaded the header, so the text can be read at once.
  EXPECT_EQ(Lines(*base), (std::vector<std::string>{"new text"}));
}

TEST_F(HudsonWritingTest, SaveThatWouldGiveTheDeletionMarkFailsAndWritesNothing) {
  fx::Base files;
  // The next number is 65534, the last one that can be given. The one after it would be 0xFFFF,
  // which marks a deleted entry in the index.
  files.Add({.number = 65533});
  files.Write();
  auto base = Opened(1);
  base->BeginNewMessage();
  ASSERT_EQ(base->SaveMessage(), 0);
  EXPECT_EQ(base->HighestNumber(), 65534);

  const std::vector<Bytes> before = AllFiles();
  base->BeginNewMessage();
  base->AddLine("one too many");
  EXPECT_EQ(base->SaveMessage(), kHudsonNumbersUsedUp);
  EXPECT_EQ(AllFiles(), before);
  // The refused save must not use up a number in memory either.
  EXPECT_EQ(base->HighestNumber(), 65534);
  EXPECT_FALSE(fx::ClassicLockRefused(fx::BaseFilePath("MSGINFO.BBS"), 406));  // released
}

TEST_F(HudsonWritingTest, FailedWriteLeavesTheBaseAsItWasAndReleasesTheLock) {
  fx::Base files;
  files.Add({.number = 1});
  files.Write();
  auto base = Opened(1);
  const std::vector<Bytes> before = AllFiles();
  int writes = 0;
  platform::SetFaultHook([&](platform::FileOp op) -> std::optional<platform::DosError> {
    // Two writes have already gone through at this point, so the save has to take them back for
    // the files to match.
    if (op == platform::FileOp::Write && ++writes == 3) return platform::kDiskWrite;  // the index entry
    return std::nullopt;
  });
  base->BeginNewMessage();
  base->AddLine("lost");
  const ErrorCode saved = base->SaveMessage();
  platform::SetFaultHook(nullptr);
  EXPECT_EQ(saved, platform::kDiskWrite);
  // Whole files are compared, so records left behind at the end of one would show as well.
  EXPECT_EQ(AllFiles(), before);
  EXPECT_EQ(base->HighestNumber(), 1);
  EXPECT_FALSE(fx::ClassicLockRefused(fx::BaseFilePath("MSGINFO.BBS"), 406));

  // A second object shows that the base can still be opened after the failure.
  HudsonMsgBase again;
  again.BindArea(AreaText(1));
  EXPECT_EQ(again.OpenArea(), 0);
}

// The last writes of a save: the counters (the fifth write), then the echo
// export list (the sixth). Either failing leaves no trace of the message, so
// its number is given again by the next save.
TEST_F(HudsonWritingTest, FailedCounterOrExportListWriteLeavesTheBaseAsItWas) {
  for (int failingWrite : {5, 6}) {
    // Each round needs a fresh base, because the save at the end of the loop adds a message.
    std::filesystem::remove_all("msgbase");
    fx::Base files;
    files.Add({.number = 1});
    files.Write();
    auto base = Opened(1);
    const std::vector<Bytes> before = AllFiles();
    int writes = 0;
    platform::SetFaultHook([&](platform::FileOp op) -> std::optional<platform::DosError> {
      if (op == platform::FileOp::Write && ++writes == failingWrite) return platform::kDiskWrite;
      return std::nullopt;
    });
    base->BeginNewMessage();
    base->PutMailKind(MailKind::Echo);
    base->FlagExportPending(true);
    base->AddLine("lost");
    const ErrorCode saved = base->SaveMessage();
    // From here on writes succeed again, as the save further down needs.
    platform::SetFaultHook(nullptr);
    EXPECT_EQ(saved, platform::kDiskWrite) << failingWrite;
    EXPECT_EQ(AllFiles(), before) << failingWrite;
    // The counters in memory have to go back too, or the next save would skip number 2.
    EXPECT_EQ(base->HighestNumber(), 1) << failingWrite;
    EXPECT_FALSE(fx::ClassicLockRefused(fx::BaseFilePath("MSGINFO.BBS"), 406)) << failingWrite;

    base->BeginNewMessage();
    ASSERT_EQ(base->SaveMessage(), 0) << failingWrite;
    // The new header lies at byte 187, right behind the first, so the failed save has left no gap
    // in the file.
    EXPECT_EQ(fx::WordAt(fx::ReadBaseFile("MSGHDR.BBS"), 187), 2) << failingWrite;
    EXPECT_EQ(fx::WordAt(fx::ReadBaseFile("MSGINFO.BBS"), 2), 2) << failingWrite;
  }
}

TEST_F(HudsonWritingTest, SaveUnderAnExplicitLockKeepsItAndUnlockWritesTheCounters) {
  auto base = EmptyBase(1);
  // Taken before the lock, to show below that the saves leave the counter file alone.
  const Bytes info = fx::ReadBaseFile("MSGINFO.BBS");
  ASSERT_TRUE(base->LockArea());
  for (int i = 0; i < 2; ++i) {
    base->BeginNewMessage();
    ASSERT_EQ(base->SaveMessage(), 0);
  }
  // Both saves ran inside the caller's lock and must not have ended it.
  EXPECT_TRUE(fx::ClassicLockRefused(fx::BaseFilePath("MSGINFO.BBS"), 407));
  // The counters live only in memory until the lock ends, though the messages are already saved.
  EXPECT_EQ(fx::ReadBaseFile("MSGINFO.BBS"), info);
  // Writes the counters of both saves at once and then gives up the lock.
  ASSERT_TRUE(base->UnlockArea());
  EXPECT_EQ(fx::WordAt(fx::ReadBaseFile("MSGINFO.BBS"), 2), 2);
  EXPECT_EQ(fx::WordAt(fx::ReadBaseFile("MSGINFO.BBS"), 4), 2);
  EXPECT_FALSE(fx::ClassicLockRefused(fx::BaseFilePath("MSGINFO.BBS"), 407));
}

// DeleteMessage always ends the lock; a failed deletion must still write the
// counters of a save made under the same explicit lock.
TEST_F(HudsonWritingTest, FailedDeleteUnderAnExplicitLockKeepsTheSavesCounters) {
  auto base = EmptyBase(1);
  ASSERT_TRUE(base->LockArea());
  base->BeginNewMessage();
  ASSERT_EQ(base->SaveMessage(), 0);
  // There is no record 99, so the deletion is bound to fail.
  base->GoToPosition(99);
  EXPECT_NE(base->DeleteMessage(), 0);
  EXPECT_FALSE(fx::ClassicLockRefused(fx::BaseFilePath("MSGINFO.BBS"), 406));
  // The counters of the save had not been written before, so the failed deletion must have put
  // them on disk when it ended the lock.
  EXPECT_EQ(fx::WordAt(fx::ReadBaseFile("MSGINFO.BBS"), 2), 1);
  EXPECT_EQ(fx::WordAt(fx::ReadBaseFile("MSGINFO.BBS"), 4), 1);
}

TEST_F(HudsonWritingTest, CloseAreaReleasesAnExplicitLockWithItsCounters) {
  auto base = EmptyBase(1);
  ASSERT_TRUE(base->LockArea());
  base->BeginNewMessage();
  ASSERT_EQ(base->SaveMessage(), 0);
  // No UnlockArea came before: closing has to write the waiting counters and release the lock by
  // itself.
  ASSERT_EQ(base->CloseArea(), 0);
  EXPECT_EQ(fx::WordAt(fx::ReadBaseFile("MSGINFO.BBS"), 2), 1);
  EXPECT_FALSE(fx::ClassicLockRefused(fx::BaseFilePath("MSGINFO.BBS"), 406));
}

TEST_F(HudsonWritingTest, SaveWaitsForALockHeldByAnotherProcess) {
  auto base = EmptyBase(1);
  fx::ClassicLockHolder other(fx::BaseFilePath("MSGINFO.BBS"), 406);
  ASSERT_TRUE(other.Locked());
  int attempts = 0;
  platform::SetFaultHook([&](platform::FileOp op) -> std::optional<platform::DosError> {
    // The first attempt meets the foreign lock. The lock is given up just before the second, which
    // then succeeds.
    if (op == platform::FileOp::Lock && ++attempts == 2) other.Release();
    return std::nullopt;
  });
  base->BeginNewMessage();
  const ErrorCode saved = base->SaveMessage();
  platform::SetFaultHook(nullptr);
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(base->MessageCount(), 1);
}

TEST_F(HudsonWritingTest, RewriteHeaderMarksReceivedAndDeletedInTheIndexes) {
  fx::Base files;
  files.Add({.number = 1, .to = "Fax Person"});
  files.Add({.number = 2, .to = "Fax Person"});
  files.Write();
  const Bytes info = fx::ReadBaseFile("MSGINFO.BBS");
  auto base = Opened(1);

  base->ScanFrom(1);
  base->LoadHeader();
  // Flag and subject change in memory only and reach the disk with RewriteHeader.
  base->FlagReceived(true);
  base->PutSubject("changed");
  base->RewriteHeader();
  EXPECT_EQ(base->LastError(), 0);
  Bytes to = fx::ReadBaseFile("MSGTOIDX.BBS");
  // The rewrite replaces the name in the addressee list as well, so that later name scans pass the
  // message over.
  EXPECT_EQ(fx::TextAt(to, 0), "* Received *");
  const Bytes headers = fx::ReadBaseFile("MSGHDR.BBS");
  EXPECT_EQ(headers[24] & 0x10, 0x10);
  EXPECT_EQ(fx::TextAt(headers, 114), "changed");
  // Marking a message received changes no counter.
  EXPECT_EQ(fx::ReadBaseFile("MSGINFO.BBS"), info);

  base->ScanNext();
  base->LoadHeader();
  ASSERT_EQ(base->DeleteMessage(), 0);
  // DeleteMessage marked the header in memory too. The rewrite therefore writes the deletion marks
  // again and does not bring the message back.
  base->RewriteHeader();  // the loaded header is marked deleted
  EXPECT_EQ(fx::WordAt(fx::ReadBaseFile("MSGIDX.BBS"), 3), 0xFFFF);
  EXPECT_EQ(fx::TextAt(fx::ReadBaseFile("MSGTOIDX.BBS"), 36), "* Deleted *");

  // Both addressee entries now hold marks instead of the name, so the scan finds neither message.
  base->ScanToNameFirst("Fax Person", "");
  EXPECT_FALSE(base->ScanToNameFound());
}

TEST_F(HudsonWritingTest, RewriteAfterAHeaderThatCouldNotBeReadWritesNothing) {
  fx::Base files;
  files.Add({.number = 1});
  files.Add({.number = 2});
  files.Write();
  auto base = Opened(1);
  base->ScanFrom(1);
  base->LoadHeader();
  const std::vector<Bytes> before = AllFiles();
  platform::SetFaultHook([](platform::FileOp op) -> std::optional<platform::DosError> {
    if (op == platform::FileOp::Read) return platform::kDiskRead;
    return std::nullopt;
  });
  base->ScanNext();  // the index chunk is in memory already
  base->LoadHeader();
  platform::SetFaultHook(nullptr);
  ASSERT_NE(base->LastError(), 0);
  base->FlagReceived(true);
  // The failed load left no valid header in memory. Writing one now would overwrite message 2 with
  // blank fields.
  base->RewriteHeader();
  EXPECT_EQ(AllFiles(), before);

  // The position still names message 2. Once its header has been loaded, the same change goes
  // through to its list entry at byte 36.
  base->LoadHeader();
  base->FlagReceived(true);
  base->RewriteHeader();
  EXPECT_EQ(fx::TextAt(fx::ReadBaseFile("MSGTOIDX.BBS"), 36), "* Received *");
}

}  // namespace
}  // namespace tv::msgbase
