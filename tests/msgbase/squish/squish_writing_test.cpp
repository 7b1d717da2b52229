// Writing a Squish area: creation, the exact bytes of a saved message, reading
// it back, frame reuse after deletion, purging by the limits, header rewrites
// and the failures that must leave the area as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "msgbase/squish/squish_msg_base.h"
#include "platform/dos_clock.h"
#include "platform/fault_injection.h"
#include "squish_fixture.h"
#include "support/temp_dir.h"

namespace tv::msgbase {
namespace {

using namespace tv::squish_test;
using tv::testing::ReadBytes;

// The clock at saving: 20 December 2026, 04:30:10.
constexpr std::uint16_t kArrivedDate = DosDate(2026, 12, 20);
// DOS time counts seconds in steps of two; 10 is even and so is stored without loss.
constexpr std::uint16_t kArrivedTime = DosTime(4, 30, 10);

// Saving stamps a message with the time of arrival, so the clock is held still and whole files can
// be compared byte for byte. As in the reading tests, the temporary directory is the current one
// and the shared size settings start from their defaults.
class SquishWritingTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    squish::Settings() = squish::SizeSettings{};
    platform::LocalDateTime now;
    now.year = 2026, now.month = 12, now.day = 20, now.hour = 4, now.minute = 30, now.second = 10;
    platform::SetClockForTesting(&now);
  }

  // The clock, the delay and the fault hook belong to the whole process. They are put back here
  // and not only in the tests, because a failed ASSERT leaves a test before its last lines.
  void TearDown() override {
    platform::SetClockForTesting(nullptr);
    platform::SetDelayForTesting(nullptr);
    platform::SetFaultHook(nullptr);
    TempDirTest::TearDown();
  }

  static std::unique_ptr<SquishMsgBase> Opened(std::string_view area = "fax") {
    auto base = std::make_unique<SquishMsgBase>();
    base->BindArea(area);
    EXPECT_EQ(base->OpenArea(), 0);
    return base;
  }

  // Creating does not open the area, so both steps are needed. A maximum of 0 means that no number
  // of messages is too many.
  static std::unique_ptr<SquishMsgBase> Created(std::uint16_t maxMessages = 0, std::uint16_t days = 0) {
    auto base = std::make_unique<SquishMsgBase>();
    base->BindArea("fax");
    EXPECT_EQ(base->CreateArea(maxMessages, days), 0);
    EXPECT_EQ(base->OpenArea(), 0);
    return base;
  }

  // Only text and recipient vary. The result is returned unchecked, so tests of failures can
  // compare the code.
  static ErrorCode Save(MsgBase& base, std::string_view text, std::string_view to = "Aunt May") {
    base.BeginNewMessage();
    base.PutSenderName("Joe Caller");
    base.PutRecipientName(to);
    base.PutSubject("555-1212 / Hi");
    base.PutDateText("12-19-26");
    base.PutTimeText("06:05");
    base.AddText(text);
    return base.SaveMessage();
  }

  // The text has neither CR nor NUL, so the frame length is easy to work out: 238 for the message
  // header and one for each character, 338 for a length of 100.
  static FixtureMessage TextOf(std::size_t length) {
    FixtureMessage m;
    m.text = std::string(length, 't');
    return m;
  }

  // Starts a scan of its own and leaves it past the last message, so the caller's place in the
  // area is lost.
  static std::vector<std::int32_t> Numbers(MsgBase& base) {
    std::vector<std::int32_t> numbers;
    for (base.ScanFrom(1); base.ScanFound(); base.ScanNext()) numbers.push_back(base.MessageNumber());
    return numbers;
  }

  // The base header of a new area for this test directory.
  Bytes CreatedHeader(std::uint32_t maxMessages, std::uint16_t days) const {
    // The fields not set here, among them the count, the list ends and the free list, must be 0 in
    // a new area. The path is stored without an extension.
    Bytes header(kHeaderLength, 0);
    PutWord(header, kBhLength, 256);
    PutDword(header, kBhNextId, 1);
    PutText(header, kBhPath, (Dir() / "fax").string());
    PutDword(header, kBhEnd, 256);
    PutDword(header, kBhMax, maxMessages);
    PutWord(header, kBhDays, days);
    PutWord(header, kBhFrameSize, 28);
    return header;
  }
};

// ---- Creating --------------------------------------------------------------

TEST_F(SquishWritingTest, CreateAreaWritesAnEmptyBaseHeaderAndTheOtherFiles) {
  auto base = std::make_unique<SquishMsgBase>();
  base->BindArea("FAX");
  // Binding alone makes no files; the area exists only after CreateArea.
  EXPECT_FALSE(base->AreaExists());
  ASSERT_EQ(base->CreateArea(100, 14), 0);
  EXPECT_TRUE(base->AreaExists());

  Bytes expected = CreatedHeader(100, 14);
  // The path keeps the capitals of the binding although the file names are in small letters. The
  // field is cleared first, so nothing of the earlier text can remain behind the new one.
  PutText(expected, kBhPath, std::string(80, '\0'));
  PutText(expected, kBhPath, (Dir() / "FAX").string());
  EXPECT_EQ(ReadBytes("fax.sqd"), expected);
  EXPECT_EQ(std::filesystem::file_size("fax.sqi"), 0u);
  EXPECT_EQ(std::filesystem::file_size("fax.sql"), 0u);

  ASSERT_EQ(base->OpenArea(), 0);
  // While the area is open, creating it is refused before anything is written: neither the limits
  // of 1 nor an empty header may reach the file.
  EXPECT_EQ(base->CreateArea(1, 1), kSquishAreaOpen);
  EXPECT_EQ(ReadBytes("fax.sqd"), expected);
}

TEST_F(SquishWritingTest, CreateAreaOverAnExistingAreaRewritesOnlyTheBaseHeader) {
  SquishArea area;
  area.Add(TextOf(10));
  area.Add(TextOf(20));
  area.Write("fax");
  tv::testing::WriteBytes("fax.SQL", Bytes{1, 0, 0, 0});
  auto base = std::make_unique<SquishMsgBase>();
  base->BindArea("fax");
  ASSERT_EQ(base->CreateArea(5, 0), 0);

  // Only the first 256 bytes are replaced. The frames, the index and the last-read file stay,
  // although the new header counts no messages.
  Bytes expected = area.data;
  const Bytes header = CreatedHeader(5, 0);
  std::copy(header.begin(), header.end(), expected.begin());
  EXPECT_EQ(ReadBytes("fax.SQD"), expected);
  EXPECT_EQ(ReadBytes("fax.SQI"), area.index);
  EXPECT_EQ(ReadBytes("fax.SQL"), (Bytes{1, 0, 0, 0}));
}

// ---- Saving ----------------------------------------------------------------

TEST_F(SquishWritingTest, TheFirstSavedMessageHasExactlyTheseBytes) {
  auto base = Created();
  base->BeginNewMessage();
  base->PutSenderName("Joe Caller");
  base->PutRecipientName("Aunt May");
  base->PutSubject("555-1212 / Hi");
  base->PutOrigAddress(NetAddress{1, 2, 3, 4});
  base->PutDestAddress(NetAddress{5, 6, 7, 8});
  base->PutReplyTo(7);
  base->PutNextReply(9);
  // The expected bytes below have no place for the cost, so the 99 must leave no trace.
  base->PutCost(99);
  base->PutDateText("12-19-26");
  base->PutTimeText("06:05");
  base->FlagPrivate(true);
  base->FlagLocal(true);
  // Setting and then clearing the flag must leave its bit 0, so the attributes come to 0x1 for
  // private and 0x100 for local.
  base->FlagCrash(true);
  base->FlagCrash(false);
  base->FlagExportPending(true);
  // AddLine ends its text with a CR and AddText adds nothing; the save appends the NUL.
  base->AddLine("Hello");
  base->AddText("Bye");
  ASSERT_EQ(base->SaveMessage(), 0);
  EXPECT_EQ(base->MessageNumber(), 1);

  const std::uint32_t text = 10;  // "Hello" CR "Bye" NUL
  Bytes expected = CreatedHeader(0, 0);
  PutDword(expected, kBhCount, 1);
  PutDword(expected, kBhHighest, 1);
  PutDword(expected, kBhNextId, 2);
  PutDword(expected, kBhFirst, 256);
  PutDword(expected, kBhLast, 256);
  // The end is 256 + 28 + 238 + 10 = 532, which is also the length of the file.
  PutDword(expected, kBhEnd, 256 + 28 + 238 + text);
  Bytes frame(28 + 238, 0);
  PutDword(frame, kFhSignature, 0xAFAE4453);
  // A new frame is cut to fit, so its length equals the message length, 248. The two differ only
  // when a longer freed frame is reused.
  PutDword(frame, kFhFrameLength, 238 + text);
  PutDword(frame, kFhMessageLength, 238 + text);
  const std::size_t h = 28;
  PutDword(frame, h + kMhAttributes, 0x101);
  PutText(frame, h + kMhFrom, "Joe Caller");
  PutText(frame, h + kMhTo, "Aunt May");
  PutText(frame, h + kMhSubject, "555-1212 / Hi");
  for (std::uint16_t i = 0; i < 4; ++i) {
    PutWord(frame, h + kMhOrig + 2 * i, static_cast<std::uint16_t>(1 + i));
    PutWord(frame, h + kMhDest + 2 * i, static_cast<std::uint16_t>(5 + i));
  }
  // The time was given without seconds, so it packs to 6 * 2048 + 5 * 32 = 12448, and the written
  // form of the date below ends in ":00".
  PutWord(frame, h + kMhDate, 23955);
  PutWord(frame, h + kMhTime, 12448);
  PutWord(frame, h + kMhArrivedDate, kArrivedDate);
  PutWord(frame, h + kMhArrivedTime, kArrivedTime);
  PutDword(frame, h + kMhReplyTo, 7);
  PutDword(frame, h + kMhReplies, 9);
  PutText(frame, h + kMhTextDate, "19 Dec 26  06:05:00");
  expected.insert(expected.end(), frame.begin(), frame.end());
  // The NUL is appended separately below, so the string is limited to its nine characters.
  for (char c : std::string("Hello\rBye", 9)) expected.push_back(static_cast<std::uint8_t>(c));
  expected.push_back(0);
  EXPECT_EQ(ReadBytes("fax.sqd"), expected);

  Bytes index(12, 0);
  PutDword(index, 0, 256);
  PutDword(index, 4, 1);
  PutDword(index, 8, HashOf("Aunt May"));
  EXPECT_EQ(ReadBytes("fax.sqi"), index);
}

TEST_F(SquishWritingTest, ASavedMessageReadsBackThroughAFreshObject) {
  auto writer = Created();
  writer->BeginNewMessage();
  // One character fewer than a reader would take from the 36-byte field, so a NUL always follows
  // the stored name. The 72-byte subject is treated the same way.
  writer->PutSenderName(std::string(40, 's'));  // 34 characters are stored
  writer->PutRecipientName("Aunt May");
  writer->PutSubject(std::string(80, 'j'));     // 71 characters are stored
  writer->PutOrigAddress(NetAddress{2, 250, 14, 3});
  writer->PutDateText("01-07-03");
  writer->PutTimeText("23:59");
  for (auto flag : {&MsgBase::FlagKillSent, &MsgBase::FlagFileRequest, &MsgBase::FlagAuditRequest})
    (writer.get()->*flag)(true);
  writer->AddLine("Dear May,");
  // The control line goes into the text, in the order of the calls, and not into the separate
  // control information, which the reader would skip.
  writer->AddControlLine("\x01PID: tarvelin");
  writer->AddLine("Happy birthday!");
  ASSERT_EQ(writer->SaveMessage(), 0);
  // Closes the area first, so what is read below can only come from the files.
  writer.reset();

  auto reader = Opened();
  reader->ScanFrom(1);
  ASSERT_TRUE(reader->ScanFound());
  reader->LoadHeader();
  EXPECT_EQ(reader->SenderName(), std::string(34, 's'));
  EXPECT_EQ(reader->RecipientName(), "Aunt May");
  EXPECT_EQ(reader->SubjectText(), std::string(71, 'j'));
  EXPECT_EQ(reader->DateText(), "01-07-03");
  EXPECT_EQ(reader->TimeText(), "23:59:00");
  NetAddress orig;
  reader->GetOrigAddress(orig);
  EXPECT_EQ(orig, (NetAddress{2, 250, 14, 3}));
  EXPECT_TRUE(reader->HasKillSent());
  EXPECT_TRUE(reader->HasFileRequest());
  EXPECT_TRUE(reader->HasAuditRequest());
  EXPECT_FALSE(reader->HasPrivate());
  // No export flag was set by the writer: a new message waits for export unless told otherwise.
  EXPECT_TRUE(reader->HasExportPending());
  reader->BeginTextRead();
  std::vector<std::string> lines;
  while (!reader->AtTextEnd()) lines.push_back(reader->NextTextLine(78));
  EXPECT_EQ(lines, (std::vector<std::string>{"Dear May,", "\x01PID: tarvelin", "Happy birthday!", ""}));
  EXPECT_EQ(reader->HighestNumber(), 1);
  EXPECT_EQ(reader->MessageCount(), 1);
}

TEST_F(SquishWritingTest, TextBeyondTheBufferIsDroppedWithItsNul) {
  auto base = Created();
  // The text buffer holds 34000 characters. The last five are dropped, and no room is left for the
  // NUL, so the message length is 238 + 34000 with nothing added.
  ASSERT_EQ(Save(*base, std::string(34005, 'x')), 0);
  const Bytes data = ReadBytes("fax.sqd");
  EXPECT_EQ(FrameAt(data, 256).messageLength, 238u + 34000u);
  EXPECT_EQ(data.size(), 256u + 28 + 238 + 34000);
}

TEST_F(SquishWritingTest, ExportPendingAndOtherFlagsSetAndClearTheirBits) {
  auto base = Created();
  base->BeginNewMessage();
  // Not pending means already exported, so passing false sets bit 0x00010000. The message needs
  // neither names nor text to be saved.
  base->FlagExportPending(false);
  base->FlagReceived(true);
  base->FlagSent(true);
  base->FlagSent(false);
  base->FlagFileAttach(true);
  base->FlagReceiptRequest(true);
  base->FlagIsReceipt(true);
  ASSERT_EQ(base->SaveMessage(), 0);
  EXPECT_EQ(DwordAt(ReadBytes("fax.sqd"), 256 + 28 + kMhAttributes), 0x00010000u | 0x4 | 0x10 | 0x1000 | 0x2000);
}

// ---- Frame reuse -----------------------------------------------------------

TEST_F(SquishWritingTest, AFreedFrameIsReusedOnlyWhenItIsLongerThanTheNewMessage) {
  // The freed frame has 338 bytes. 98 characters need 238 + 98 + 1 = 337 and fit; 99 need exactly
  // 338, and an equal length is not enough.
  const struct {
    std::size_t textChars;  // a NUL is added by the save
    bool reused;
  } cases[] = {{98, true}, {99, false}, {10, true}};
  for (const auto& c : cases) {
    SquishArea area;
    area.Add(TextOf(100));  // frame length 338
    area.Write("fax");
    auto base = Opened();
    base->ScanFrom(1);
    base->LoadHeader();
    ASSERT_EQ(base->DeleteMessage(), 0);
    ASSERT_EQ(Save(*base, std::string(c.textChars, 'n')), 0);

    const Bytes data = ReadBytes("fax.SQD");
    // A message that does not reuse the frame is written at the old end of the file.
    const std::uint32_t expectedFrame = c.reused ? 256 : static_cast<std::uint32_t>(area.data.size());
    EXPECT_EQ(DwordAt(data, kBhFirst), expectedFrame) << c.textChars;
    EXPECT_EQ(DwordAt(data, kBhLast), expectedFrame);
    EXPECT_EQ(FrameAt(data, expectedFrame).type, 0);
    EXPECT_EQ(FrameAt(data, expectedFrame).messageLength, 238 + c.textChars + 1);
    // A reused frame keeps its length of 338 even if the message is shorter, so none of its space
    // is lost to a later reuse.
    EXPECT_EQ(FrameAt(data, expectedFrame).frameLength, c.reused ? 338u : 238 + c.textChars + 1);
    EXPECT_EQ(DwordAt(data, kBhFirstFree), c.reused ? 0u : 256u);
    EXPECT_EQ(DwordAt(data, kBhLastFree), c.reused ? 0u : 256u);
    EXPECT_EQ(DwordAt(data, kBhEnd), c.reused ? area.data.size() : area.data.size() + 28 + 238 + c.textChars + 1);
    EXPECT_EQ(DwordAt(ReadBytes("fax.SQI"), 0), expectedFrame);
    // The new message gets id 2 although the area was empty: the id of a deleted message is not
    // given out again.
    EXPECT_EQ(DwordAt(ReadBytes("fax.SQI"), 4), 2u);
  }
}

TEST_F(SquishWritingTest, TheBestFittingFreeFrameIsTakenOutOfTheMiddleOfTheFreeList) {
  SquishArea area;
  const std::uint32_t message = area.Add(TextOf(5));
  // The first free frame in the list would be large enough too. Only a search for the smallest
  // sufficient one, 300 bytes for the 289 needed, passes it by.
  const std::uint32_t big = area.AddFree(500);
  const std::uint32_t fits = area.AddFree(300);
  const std::uint32_t other = area.AddFree(400);
  area.Write("fax");
  auto base = Opened();
  ASSERT_EQ(Save(*base, std::string(50, 'n')), 0);  // 289 bytes needed

  const Bytes data = ReadBytes("fax.SQD");
  EXPECT_EQ(Chain(data, DwordAt(data, kBhFirst)), (std::vector<std::uint32_t>{message, fits}));
  EXPECT_EQ(ReverseChain(data, DwordAt(data, kBhLast)), (std::vector<std::uint32_t>{message, fits}));
  EXPECT_EQ(Chain(data, DwordAt(data, kBhFirstFree)), (std::vector<std::uint32_t>{big, other}));
  EXPECT_EQ(ReverseChain(data, DwordAt(data, kBhLastFree)), (std::vector<std::uint32_t>{big, other}));
  EXPECT_EQ(data.size(), area.data.size());
}

TEST_F(SquishWritingTest, AFreeListEntryThatIsNotAFreeFrameIsNeverReused) {
  // The free list names the message frame itself: reusing it would
  // overwrite the message.
  SquishArea area;
  const std::uint32_t message = area.Add(TextOf(200));
  // The frame has type 0, a message, although the free list names it. Its 438 bytes would be ample
  // for the 238 + 5 + 1 = 244 of the new message, so its size alone would not rule it out.
  area.SetHeader(kBhFirstFree, message);
  area.SetHeader(kBhLastFree, message);
  area.Write("fax");
  auto base = Opened();
  ASSERT_EQ(Save(*base, "short"), 0);

  const Bytes data = ReadBytes("fax.SQD");
  EXPECT_EQ(DwordAt(data, kBhLast), area.data.size());
  // The comparison starts behind the frame header, because the header's link to the next message
  // rightly changes when a message is appended.
  const auto body = static_cast<std::ptrdiff_t>(message + 28);
  EXPECT_TRUE(std::equal(area.data.begin() + body, area.data.end(), data.begin() + body));
  EXPECT_EQ(FrameAt(data, message).type, 0);
  EXPECT_EQ(FrameAt(data, message).frameLength, 238u + 200u);
  base->ScanFrom(1);
  base->LoadHeader();
  base->BeginTextRead();
  EXPECT_EQ(base->NextTextLine(255), std::string(200, 't'));
}

// ---- Purging ---------------------------------------------------------------

TEST_F(SquishWritingTest, PurgingKeepsTheMaximumAndNeverTouchesProtectedMessages) {
  // The fourth message goes over a maximum of 3, and the oldest message not protected has to go:
  // message 1, or message 2 if the first is protected. A maximum of 2 removes two. With 0 there is
  // no limit, and with the first three protected all four stay, since the message just saved is
  // not given up either.
  const struct {
    std::uint32_t maximum, kept;
    std::vector<std::int32_t> remaining;
  } cases[] = {
      {3, 1, {1, 3, 4}},
      {3, 0, {2, 3, 4}},
      {2, 0, {3, 4}},
      {0, 0, {1, 2, 3, 4}},
      {3, 3, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SquishArea area;
    for (int i = 0; i < 3; ++i) area.Add(TextOf(20));
    area.SetHeader(kBhMax, c.maximum);
    area.SetHeader(kBhProtected, c.kept);
    area.Write("fax");
    auto base = Opened();
    ASSERT_EQ(Save(*base, "fourth"), 0);
    // Purging moves the index records down, but the base must still stand on the message it has
    // just saved.
    EXPECT_EQ(base->MessageNumber(), 4) << c.maximum << "/" << c.kept;
    EXPECT_EQ(Numbers(*base), c.remaining) << c.maximum << "/" << c.kept;
    EXPECT_EQ(base->MessageCount(), static_cast<std::int32_t>(c.remaining.size()));
  }
}

// ---- Rewriting a header ----------------------------------------------------

TEST_F(SquishWritingTest, RewriteHeaderWritesTheHeaderInPlaceAndClearsTheHashOnceReceived) {
  SquishArea area;
  const std::uint32_t first = area.Add(TextOf(10));
  area.Add(TextOf(10));
  area.Write("fax");
  auto base = Opened();
  // The addressed scan loads the header of the message it finds, so the changes below start from
  // the stored header.
  base->ScanToNameFirst("Aunt May", "");
  ASSERT_TRUE(base->ScanToNameFound());
  EXPECT_EQ(base->MessageNumber(), 1);
  base->FlagReceived(true);
  base->PutSubject("changed");
  base->RewriteHeader();

  const Bytes data = ReadBytes("fax.SQD");
  Bytes expected = area.data;
  PutDword(expected, first + 28 + kMhAttributes, 0x4);
  std::string subject = "555-1212 / Hello";
  subject.replace(0, 8, std::string("changed\0", 8));  // the bytes after the NUL stay
  PutText(expected, first + 28 + kMhSubject, subject);
  EXPECT_EQ(data, expected);
  const Bytes index = ReadBytes("fax.SQI");
  // A received message should no longer turn up in searches by name. With a hash of 0 its index
  // record does not match the name; the other record keeps its hash.
  EXPECT_EQ(DwordAt(index, 8), 0u);
  EXPECT_EQ(DwordAt(index, 12 + 8), HashOf("Aunt May"));

  std::vector<std::int32_t> found;
  for (base->ScanToNameFirst("aunt may", ""); base->ScanToNameFound(); base->ScanToNameNext())
    found.push_back(base->MessageNumber());
  EXPECT_EQ(found, std::vector<std::int32_t>{2});
}

TEST_F(SquishWritingTest, RewriteHeaderOfAMessageDeletedMeanwhileWritesNothing) {
  SquishArea area;
  area.Add(TextOf(10));
  area.Add(TextOf(10));
  area.Write("fax");
  auto ours = Opened();
  auto theirs = Opened();
  ours->ScanFrom(1);
  ours->LoadHeader();
  theirs->ScanFrom(1);
  theirs->LoadHeader();
  ASSERT_EQ(theirs->DeleteMessage(), 0);
  const Bytes afterTheirs = ReadBytes("fax.SQD");

  ours->PutSubject("changed");
  // The frame is on the free list by now, and writing the old header into it could undo what the
  // other program did. The call returns nothing, so the file itself has to show that it was left
  // alone.
  ours->RewriteHeader();
  EXPECT_EQ(ReadBytes("fax.SQD"), afterTheirs);
}

// ---- Locks and failures ----------------------------------------------------

TEST_F(SquishWritingTest, UnderAnExplicitLockSavesAreWrittenAtOnce) {
  auto base = Created();
  ASSERT_TRUE(base->LockArea());
  ASSERT_EQ(Save(*base, "one"), 0);
  ASSERT_EQ(Save(*base, "two"), 0);
  EXPECT_EQ(base->MessageCount(), 2);
  // Two records of 12 bytes are in the file before the lock is released, and releasing it adds
  // nothing.
  EXPECT_EQ(std::filesystem::file_size("fax.sqi"), 24u);
  EXPECT_TRUE(base->UnlockArea());
  EXPECT_EQ(base->MessageCount(), 2);
  EXPECT_EQ(std::filesystem::file_size("fax.sqi"), 24u);
  EXPECT_EQ(Numbers(*base), (std::vector<std::int32_t>{1, 2}));
}

TEST_F(SquishWritingTest, ASaveThatCannotTakeTheLockWritesNothing) {
  auto base = Created();
  const Bytes before = ReadBytes("fax.sqd");
  // Takes the waiting out of the attempts at the lock; TearDown puts the real delay back.
  platform::SetDelayForTesting([](unsigned) {});
  platform::DosFile other;
  ASSERT_EQ(other.Open("fax.sqd", platform::kReadWriteDenyNone), 0);
  ASSERT_EQ(other.Lock(0, 1), 0);
  EXPECT_EQ(Save(*base, "text"), kSquishLockFailed);
  EXPECT_EQ(ReadBytes("fax.sqd"), before);
  EXPECT_EQ(std::filesystem::file_size("fax.sqi"), 0u);
}

TEST_F(SquishWritingTest, AFailedWriteIsReportedAndLeavesListsAndIndexAsTheyWere) {
  SquishArea area;
  const std::uint32_t first = area.Add(TextOf(10));
  area.Write("fax");
  auto base = Opened();
  int writes = 0;
  // Only writes are counted, and only the third one fails. Writes after it work again, so if the
  // save carried on after the error, the damage would show in the files.
  platform::SetFaultHook([&writes](platform::FileOp op) -> std::optional<platform::DosError> {
    if (op == platform::FileOp::Write && ++writes == 3) return platform::kDiskWrite;  // the message header
    return std::nullopt;
  });
  EXPECT_EQ(Save(*base, "lost"), platform::kDiskWrite);
  platform::SetFaultHook(nullptr);

  const Bytes data = ReadBytes("fax.SQD");
  // Compares just the bytes the file had before, since parts of the failed frame may lie behind
  // them. For the old part to stay the same, the new frame must be written before the base header
  // and the links of its neighbour.
  EXPECT_TRUE(std::equal(area.data.begin(), area.data.end(), data.begin()));
  EXPECT_EQ(FrameAt(data, first).next, 0u);
  EXPECT_EQ(ReadBytes("fax.SQI"), area.index);
  EXPECT_EQ(Numbers(*base), std::vector<std::int32_t>{1});
  // The next save takes the place of the broken one.
  ASSERT_EQ(Save(*base, "kept"), 0);
  // The end in the base header did not move, so the second save starts at the same offset as the
  // failed one.
  EXPECT_EQ(DwordAt(ReadBytes("fax.SQI"), 12), area.data.size());
  EXPECT_EQ(Numbers(*base), (std::vector<std::int32_t>{1, 2}));
}

TEST_F(SquishWritingTest, AFullIndexRefusesTheSave) {
  SquishArea area;
  area.Add(TextOf(1));
  Bytes record(area.index.begin(), area.index.end());
  // Every record is a copy of the first one with another id, so all of them name the same frame.
  // That will do, as the save has to be refused before any frame matters.
  for (std::uint32_t i = 1; i < SquishMsgBase::kMaxIndexRecords; ++i) {
    PutDword(record, 4, i + 1);
    area.index.insert(area.index.end(), record.begin(), record.end());
  }
  // The count has to agree with the index, or the area could be refused at opening.
  area.SetHeader(kBhCount, SquishMsgBase::kMaxIndexRecords);
  area.Write("fax");
  auto base = Opened();
  EXPECT_EQ(Save(*base, "one too many"), kSquishIndexFull);
  EXPECT_EQ(ReadBytes("fax.SQD"), area.data);
  EXPECT_EQ(ReadBytes("fax.SQI"), area.index);
}

// The counters of the base header are dwords that wrap: at their limits
// they go on modulo 2^32, as in the other programs that keep these files.
TEST_F(SquishWritingTest, UniqueIdsAndPositionsWrapAtTheirLimits) {
  SquishArea area;
  area.Add(TextOf(1));
  // The highest number is the next id less one, which gives 0x7FFFFFFE here. It does not come from
  // the other field, set to 0x80000000 just below.
  area.SetHeader(kBhNextId, 0x7FFFFFFF);
  area.SetHeader(kBhHighest, 0x80000000);
  area.Write("fax");
  auto base = Opened();
  EXPECT_EQ(base->HighestNumber(), 0x7FFFFFFE);

  base->ScanFrom(1);
  base->LoadHeader();
  ASSERT_EQ(base->DeleteMessage(), 0);
  // Counting down crosses from a negative to a positive number if the field is taken as signed; as
  // a dword it is simply one less.
  EXPECT_EQ(DwordAt(ReadBytes("fax.SQD"), kBhHighest), 0x7FFFFFFFu);

  ASSERT_EQ(Save(*base, "last id"), 0);
  EXPECT_EQ(DwordAt(ReadBytes("fax.SQI"), 4), 0x7FFFFFFFu);
  EXPECT_EQ(DwordAt(ReadBytes("fax.SQD"), kBhNextId), 0x80000000u);
  // The next id is now 0x80000000, negative as a signed number. One less, worked out on the dword,
  // is again the last id given out, 0x7FFFFFFF.
  EXPECT_EQ(Opened()->HighestNumber(), 0x7FFFFFFF);
}

}  // namespace
}  // namespace tv::msgbase
