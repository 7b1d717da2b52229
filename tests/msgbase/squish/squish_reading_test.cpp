// Reading a Squish area built byte by byte: binding, opening and its errors,
// scans, header fields, text and control information, deletion during a scan
// and the frame lists it leaves, the addressed scan and last-read pointers.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/squish/squish_msg_base.h"
#include "platform/dos_clock.h"
#include "squish_fixture.h"
#include "support/temp_dir.h"

namespace tv::msgbase {
namespace {

using namespace tv::squish_test;
using tv::testing::ReadBytes;
using tv::testing::WriteBytes;

// Each test builds its area as bytes in a SquishArea, writes it to disk, lets a SquishMsgBase work
// on the files and then compares the object's answers, the file bytes, or both. The image in
// memory stays as it was written, so it also serves as the "before" state.
class SquishReadingTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // OpenArea stores the header sizes it finds in these shared settings. Without the reset, a
    // frame header size of 40 adopted in one test would still apply in the next one run by the
    // same process.
    squish::Settings() = squish::SizeSettings{};
  }

  // Binds without opening, for tests that expect OpenArea to fail with a particular code or that
  // call CreateArea instead.
  static std::unique_ptr<SquishMsgBase> Bound(std::string_view area = "fax") {
    auto base = std::make_unique<SquishMsgBase>();
    base->BindArea(area);
    return base;
  }

  static std::unique_ptr<SquishMsgBase> Opened(std::string_view area = "fax") {
    auto base = Bound(area);
    // A failed open is recorded but does not end the test, and the object is returned all the
    // same, so later failures in a test may merely follow from this one.
    EXPECT_EQ(base->OpenArea(), 0);
    return base;
  }

  // With id 0 SquishArea::Add takes the next id from the base header. A nonzero id is used as
  // given and, if needed, raises the next id to one above it, so ids passed in rising order leave
  // gaps.
  static FixtureMessage Text(std::string text, std::uint32_t id = 0) {
    FixtureMessage m;
    m.text = std::move(text);
    m.uniqueId = id;
    return m;
  }

  // Reads the text of the message whose header is loaded, so LoadHeader must come first. It starts
  // again at the beginning of the text whatever was read before, and stops at 50 lines so that a
  // text end that is never reported fails the test instead of hanging it. A text that ends in CR
  // gives a last empty line: "Hello\r" reads as "Hello" and "".
  static std::vector<std::string> Lines(MsgBase& base, std::uint16_t width) {
    std::vector<std::string> lines;
    base.BeginTextRead();
    while (!base.AtTextEnd() && lines.size() < 50) lines.push_back(base.NextTextLine(width));
    return lines;
  }

  std::string Cwd() const { return Dir().string(); }
};

// ---- Binding and opening ---------------------------------------------------

TEST_F(SquishReadingTest, BindingExpandsThePathAndDropsTheExtensionOfTheBaseName) {
  // At 90 characters this one directory name is already longer than the 80 bytes the base header
  // has for a path, so a cut to that size would show.
  const std::string longDir(90, 'd');
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"C:\\MAIL\\FAX.SQD", "/MAIL/FAX"},
      {"C:\\MAIL\\FAX", "/MAIL/FAX"},
      {"fax", Cwd() + "/fax"},
      {"sub\\fax.sqi", Cwd() + "/sub/fax"},
      // A dot in a directory name and a long path name the area itself, not
      // a shorter path that may be another area.
      {"C:\\MAIL.DIR\\FAX", "/MAIL.DIR/FAX"},
      {"bbs.d/fax.x.y", Cwd() + "/bbs.d/fax"},
      {"/" + longDir + "/fax", "/" + longDir + "/fax"},
  };
  // The drive letter goes, backslashes become slashes, letter case is kept and a relative name is
  // completed from the working directory. The base name ends at its first dot, so "fax.x.y" gives
  // "fax", not "fax.x".
  for (const auto& c : cases) EXPECT_EQ(Bound(c.text)->BasePath(), c.expected) << c.text;
}

TEST_F(SquishReadingTest, AnAreaInADottedDirectoryIsCreatedThere) {
  std::filesystem::create_directory("bbs.d");
  auto base = Bound("bbs.d/fax");
  ASSERT_EQ(base->CreateArea(0, 0), 0);
  EXPECT_TRUE(std::filesystem::exists("bbs.d/fax.sqd"));
  EXPECT_TRUE(std::filesystem::exists("bbs.d/fax.sqi"));
  EXPECT_TRUE(std::filesystem::exists("bbs.d/fax.sql"));
  // Cutting the whole path at its first dot would turn "bbs.d/fax" into "bbs" and create the area
  // beside the directory.
  EXPECT_FALSE(std::filesystem::exists("bbs.sqd"));
  EXPECT_EQ(base->OpenArea(), 0);
}

TEST_F(SquishReadingTest, OpenFindsFilesWhateverTheirCaseAndReportsMissingFiles) {
  SquishArea area;
  area.Add(Text("hi\r"));
  // The files are FAX.SQD and FAX.SQI while the area is bound as "fax", so on a case-sensitive
  // file system an exact name would not find them.
  area.Write("FAX");
  EXPECT_EQ(Bound("fax")->OpenArea(), 0);

  std::filesystem::remove("FAX.SQI");
  auto noIndex = Bound("fax");
  // A missing index has a code of its own, whereas a missing data file is reported below as the
  // plain DOS "file not found".
  EXPECT_EQ(noIndex->OpenArea(), kSquishNoIndexFile);
  // The data file stayed closed: creating over it is not refused as open.
  EXPECT_NE(noIndex->CreateArea(0, 0), kSquishAreaOpen);

  SquishArea().Write("other");
  std::filesystem::remove("other.SQD");
  EXPECT_EQ(Bound("other")->OpenArea(), platform::kFileNotFound);
}

TEST_F(SquishReadingTest, BaseHeaderLengthAndFrameHeaderSizeAreCheckedAndAdopted) {
  const struct {
    std::uint16_t headerLength;
    ErrorCode expected;
  } cases[] = {{0, 0}, {256, 0}, {356, 0}, {357, kSquishBadHeader}, {1000, kSquishBadHeader}, {100, kSquishBadHeader}};
  for (const auto& c : cases) {
    // Starting each case from the defaults shows that the length checked below comes from this
    // open and not from the case before.
    squish::Settings() = squish::SizeSettings{};
    SquishArea area;
    area.Add(Text("hi\r"));
    PutWord(area.data, kBhLength, c.headerLength);
    area.Write("fax");
    EXPECT_EQ(Bound()->OpenArea(), c.expected) << c.headerLength;
    if (c.expected == 0) {
      // A stored length of 0 stands for the default of 256. Other accepted lengths are adopted as
      // they are, up to 356; 357 is already refused.
      EXPECT_EQ(squish::Settings().baseHeaderLength, c.headerLength == 0 ? 256 : c.headerLength);
    }
  }
}

TEST_F(SquishReadingTest, FrameHeaderSizeOfTheBaseHeaderPlacesTheMessageHeaders) {
  // A frame-header size of 40: the message header starts 40 bytes into the
  // frame; the 12 bytes after the 28-byte frame header are padding.
  SquishArea area;
  FixtureMessage m = Text("Hello\r");
  m.from = "Wide Frames";
  const std::uint32_t offset = area.Add(m);
  // The padding goes in at 256 + 28 = 284, which moves the message header to 296. There is a
  // single frame, so no other offset in the index or the links has to move with it. The filler is
  // not zero, so a reader that still used 28 would return visible garbage.
  area.data.insert(area.data.begin() + offset + kFrameHeader, 12, 0xEE);
  PutWord(area.data, kBhFrameSize, 40);
  // Add set the end of data before the 12 bytes went in, so it has to be brought up to the new
  // file size.
  area.SetHeader(kBhEnd, static_cast<std::uint32_t>(area.data.size()));
  area.Write("fax");

  auto base = Opened();
  EXPECT_EQ(squish::Settings().frameHeaderSize, 40);
  base->ScanFrom(1);
  base->LoadHeader();
  EXPECT_EQ(base->SenderName(), "Wide Frames");
  EXPECT_EQ(Lines(*base, 78), (std::vector<std::string>{"Hello", ""}));

  // A later area whose base header says 0 keeps the setting.
  SquishArea zero;
  PutWord(zero.data, kBhFrameSize, 0);
  zero.Write("zero");
  Opened("zero");
  EXPECT_EQ(squish::Settings().frameHeaderSize, 40);

  SquishArea tooSmall;
  // 12 bytes cannot hold the 28-byte frame header, so the open is refused and the size is not
  // adopted.
  PutWord(tooSmall.data, kBhFrameSize, 12);
  tooSmall.Write("small");
  EXPECT_EQ(Bound("small")->OpenArea(), kSquishBadHeader);
}

TEST_F(SquishReadingTest, AreasOpenTogetherKeepTheirOwnHeaderLengths) {
  SquishArea plain;  // a 256-byte header: the first frame at 256
  plain.Add(Text("one\r"));
  const std::uint32_t second = plain.Add(Text("two\r"));
  plain.Write("plain");
  SquishArea wide;  // a 300-byte header
  // The header area has to grow before Add is called: Add places a frame at the current end of the
  // data, and so the first frame lands at 300.
  wide.data.resize(300, 0xAB);
  PutWord(wide.data, kBhLength, 300);
  wide.SetHeader(kBhEnd, 300);
  wide.Add(Text("wide\r"));
  wide.Write("wide");

  auto first = Opened("plain");
  auto later = Opened("wide");
  // The shared setting now holds the length of the area opened last, though the first area is
  // still open and needs 256.
  EXPECT_EQ(squish::Settings().baseHeaderLength, 300);
  first->ScanFrom(1);
  first->LoadHeader();
  // The deletion rewrites the plain area's base header. Written with the shared length of 300, it
  // would run 44 bytes into the frame at 256.
  ASSERT_EQ(first->DeleteMessage(), 0);
  later->ScanFrom(1);
  later->LoadHeader();
  EXPECT_EQ(Lines(*later, 78), (std::vector<std::string>{"wide", ""}));

  // The plain area's header was written with its own 256 bytes: its frames
  // are intact.
  const Bytes data = ReadBytes("plain.SQD");
  EXPECT_EQ(FrameAt(data, 256).type, 1);
  // A freed frame keeps its full length, which a later save needs in order to judge whether a new
  // message fits.
  EXPECT_EQ(FrameAt(data, 256).frameLength, FrameAt(plain.data, 256).frameLength);
  EXPECT_EQ(DwordAt(data, 256 + kFhSignature), kSignature);
  first->ScanFrom(1);
  first->LoadHeader();
  EXPECT_EQ(first->MessageNumber(), 2);
  EXPECT_EQ(Lines(*first, 78), (std::vector<std::string>{"two", ""}));
  // The second frame, at 256 + 270 = 526, has become the start of the message list.
  EXPECT_EQ(DwordAt(data, kBhFirst), second);
}

TEST_F(SquishReadingTest, AnIndexShorterThanTheMessageCountIsRefused) {
  SquishArea area;
  area.Add(Text("one\r"));
  area.Add(Text("two\r"));
  area.index.resize(kIndexRecord);  // one record for a count of two
  area.Write("fax");
  EXPECT_EQ(Bound()->OpenArea(), kSquishIndexMismatch);

  // Read as a signed number this is -1. The one index record is not fewer than that, so a signed
  // comparison of records with count alone would let the area through.
  area.SetHeader(kBhCount, 0xFFFFFFFF);  // a negative count
  area.Write("fax");
  EXPECT_EQ(Bound()->OpenArea(), kSquishIndexMismatch);
}

// ---- Scans -----------------------------------------------------------------

TEST_F(SquishReadingTest, ScansFollowUniqueIdsThatNeedNotBeContiguous) {
  SquishArea area;
  area.Add(Text("a\r", 2));
  area.Add(Text("b\r", 5));
  area.Add(Text("c\r", 9));
  area.Write("fax");
  auto base = Opened();

  base->ScanFrom(1);
  ASSERT_TRUE(base->ScanFound());
  // MessageNumber gives the unique id, DisplayNumber the place in the index counted from 1: id 2
  // is the first message here.
  EXPECT_EQ(base->MessageNumber(), 2);
  EXPECT_EQ(base->DisplayNumber(), 1);
  // No message has id 3, so the scan settles on the next higher id, 5.
  base->ScanFrom(3);
  EXPECT_EQ(base->MessageNumber(), 5);
  EXPECT_EQ(base->CurrentPosition(), 5);
  EXPECT_EQ(base->DisplayNumber(), 2);
  base->ScanNext();
  EXPECT_EQ(base->MessageNumber(), 9);
  // Stepping past the last message leaves the scan just behind the end: nothing is found and the
  // number is -1, yet the step back that follows returns to id 9.
  base->ScanNext();
  EXPECT_FALSE(base->ScanFound());
  EXPECT_EQ(base->MessageNumber(), -1);
  base->ScanPrevious();
  EXPECT_EQ(base->MessageNumber(), 9);
  // A position is a unique id, as CurrentPosition showed above, and not an ordinal; there are just
  // three messages here.
  base->GoToPosition(9);
  EXPECT_EQ(base->MessageNumber(), 9);
  base->ScanFrom(10);
  EXPECT_FALSE(base->ScanFound());
  base->ScanFrom(1);
  base->ScanPrevious();
  EXPECT_FALSE(base->ScanFound());

  // This is the highest unique id. The "highest" field of the base header holds 3, the same as the
  // count, and would be the wrong answer.
  EXPECT_EQ(base->HighestNumber(), 9);
  EXPECT_EQ(base->MessageCount(), 3);
}

TEST_F(SquishReadingTest, AnEmptyAreaHasNothingToScan) {
  SquishArea().Write("fax");
  auto base = Opened();
  base->ScanFrom(1);
  EXPECT_FALSE(base->ScanFound());
  EXPECT_EQ(base->MessageCount(), 0);
  EXPECT_EQ(base->HighestNumber(), 0);
}

TEST_F(SquishReadingTest, ScanFromReloadsTheIndexWrittenByAnotherProgram) {
  SquishArea area;
  area.Add(Text("a\r"));
  area.Write("fax");
  auto base = Opened();
  // The object already holds the index with one record. ScanFrom must read it again from disk, or
  // it would find nothing at id 2.
  area.Add(Text("b\r"));
  area.Write("fax");
  base->ScanFrom(2);
  ASSERT_TRUE(base->ScanFound());
  EXPECT_EQ(base->MessageNumber(), 2);
}

// ---- Header ----------------------------------------------------------------

TEST_F(SquishReadingTest, HeaderFieldsAddressesDatesAndLinks) {
  SquishArea area;
  FixtureMessage m = Text("x\r");
  m.from = "Joe Caller";
  m.to = std::string(36, 'T');  // no NUL in the field: 35 characters are read
  m.subject = std::string(72, 'S');
  m.orig = Address{2, 250, 14, 3};
  m.dest = Address{1, 100, 7, 0};
  m.date = DosDate(2026, 12, 19);
  m.time = DosTime(6, 5, 10);
  m.replyTo = 41;
  m.firstReply = 43;
  area.Add(m);
  area.Write("fax");
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();

  // The packed date is (2026 - 1980) * 512 + 12 * 32 + 19 = 23955, and the packed time 6 * 2048 +
  // 5 * 32 + 10 / 2 = 12453. These two checks pin the fixture's own packing before the reader is
  // tested against it.
  EXPECT_EQ(WordAt(area.data, kHeaderLength + kFrameHeader + kMhDate), 23955);
  EXPECT_EQ(WordAt(area.data, kHeaderLength + kFrameHeader + kMhTime), 12453);
  EXPECT_EQ(base->SenderName(), "Joe Caller");
  EXPECT_EQ(base->RecipientName(), std::string(35, 'T'));
  // The subject may fill its field: all 72 characters come back, unlike the 36-byte name field
  // above, which yields 35.
  EXPECT_EQ(base->SubjectText(), std::string(72, 'S'));
  EXPECT_EQ(base->DateText(), "12-19-26");
  // Seconds are stored halved, so an even value such as 10 survives the round trip while an odd
  // one would come back one lower.
  EXPECT_EQ(base->TimeText(), "06:05:10");
  EXPECT_EQ(base->ReplyToNumber(), 41);
  EXPECT_EQ(base->NextReplyNumber(), 43);
  EXPECT_EQ(base->SeeAlsoNumber(), 0);
  EXPECT_EQ(base->CostValue(), 0);
  EXPECT_EQ(base->SubAreaNumber(), 0);
  NetAddress orig, dest;
  base->GetOrigAddress(orig);
  base->GetDestAddress(dest);
  EXPECT_EQ(orig, (NetAddress{2, 250, 14, 3}));
  EXPECT_EQ(dest, (NetAddress{1, 100, 7, 0}));
}

TEST_F(SquishReadingTest, EachAttributeBitAnswersItsQuestion) {
  using Question = bool (MsgBase::*)();
  const struct {
    std::uint32_t bit;
    Question question;
  } cases[] = {
      {0x00000001, &MsgBase::HasPrivate},        {0x00000002, &MsgBase::HasCrash},
      {0x00000004, &MsgBase::HasReceived},       {0x00000008, &MsgBase::HasSent},
      {0x00000010, &MsgBase::HasFileAttach},     {0x00000080, &MsgBase::HasKillSent},
      {0x00000100, &MsgBase::HasLocal},          {0x00000800, &MsgBase::HasFileRequest},
      {0x00001000, &MsgBase::HasReceiptRequest}, {0x00002000, &MsgBase::HasIsReceipt},
      {0x00004000, &MsgBase::HasAuditRequest},
  };
  SquishArea area;
  for (const auto& c : cases) {
    FixtureMessage m = Text("x\r");
    m.attributes = c.bit;
    area.Add(m);
  }
  FixtureMessage exported = Text("x\r");
  exported.attributes = 0x00010000;
  area.Add(exported);
  area.Write("fax");
  auto base = Opened();

  base->ScanFrom(1);
  for (const auto& c : cases) {
    ASSERT_TRUE(base->ScanFound());
    base->LoadHeader();
    // Each message carries a single bit and is asked all the questions, so a question that tests a
    // wrong or an additional bit fails too. The raw pointer is needed because unique_ptr has no
    // ->* operator.
    for (const auto& other : cases) EXPECT_EQ((base.get()->*other.question)(), other.bit == c.bit) << c.bit;
    // This question is answered the other way round: export is pending as long as bit 0x00010000
    // is clear.
    EXPECT_TRUE(base->HasExportPending());
    EXPECT_FALSE(base->HasDeleted());
    base->ScanNext();
  }
  // The loop's last step left the scan on the twelfth message, the one marked as exported.
  base->LoadHeader();
  EXPECT_FALSE(base->HasExportPending());
}

TEST_F(SquishReadingTest, AHeaderThatCannotBeReadLeavesAnEmptyHeaderNotThePreviousOne) {
  SquishArea area;
  area.Add(Text("fine\r"));
  area.Add(Text("broken\r"));
  area.Add(Text("also broken\r"));
  PutDword(area.index, kIndexRecord + 0, 900000);  // past the end of the data file
  PutDword(area.index, 2 * kIndexRecord + 0, 0);   // inside the base header
  area.Write("fax");
  const Bytes before = area.data;
  auto base = Opened();

  base->ScanFrom(1);
  base->LoadHeader();
  EXPECT_EQ(base->SenderName(), "Joe Caller");
  for (int i = 0; i < 2; ++i) {
    base->ScanNext();
    base->LoadHeader();
    EXPECT_NE(base->LastError(), 0);
    // The fixture gives all three messages the sender "Joe Caller", so a header left over from the
    // first message would show up here.
    EXPECT_EQ(base->SenderName(), "");
    EXPECT_EQ(Lines(*base, 78), std::vector<std::string>{""});
    EXPECT_NE(base->DeleteMessage(), 0);
    // Its outcome is checked through the comparison after the loop: a rewrite without a loaded
    // header must not change a byte of the data file.
    base->RewriteHeader();
  }
  EXPECT_EQ(ReadBytes("fax.SQD"), before);
  EXPECT_EQ(base->MessageCount(), 3);
}

// ---- Text ------------------------------------------------------------------

TEST_F(SquishReadingTest, ControlInformationIsSkippedAndLineControlsAreDropped) {
  SquishArea area;
  // The LF and the 0x8D byte (a soft CR) vanish without ending a line, so "First\n line" becomes
  // one line. The 0x01 line inside the text is ordinary text to this reader and is kept.
  FixtureMessage m = Text("First\n line\r\x8DSecond\r\x01PID: x\rLast");
  m.control = std::string("\x01MSGID: 1:2/3 1234") + std::string(2, '\x01');  // 20 bytes
  ASSERT_EQ(m.control.size(), 20u);
  area.Add(m);
  area.Write("fax");
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  base->BeginTextRead();
  EXPECT_EQ(base->NextTextChar(), 'F');  // the 21st byte after the message header
  // Lines starts the text over, so the 'F' already taken by NextTextChar is read again.
  EXPECT_EQ(Lines(*base, 78), (std::vector<std::string>{"First line", "Second", "\x01PID: x", "Last"}));
  EXPECT_TRUE(base->LastLineWrapped());  // the text ended without a CR
  // Reading on after the end is allowed and yields an empty line.
  EXPECT_EQ(base->NextTextLine(78), "");
  EXPECT_TRUE(base->AtTextEnd());
}

TEST_F(SquishReadingTest, LinesWrapAtTheLastBlankOrHardAtTheLimit) {
  // A line that has to wrap keeps the blank at which it broke. Of the three blanks in "aaaa bbbb
  // cc" at width 10, the first ends the first line, the second is dropped and the third begins the
  // next line. A run without a blank is cut at the width itself: 100 characters give 78 and 22.
  // The text with a NUL needs its explicit length of 12, because the string constructor would
  // otherwise stop at the NUL.
  const struct {
    std::string text;
    std::uint16_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {std::string(100, 'a'), 78, {std::string(78, 'a'), std::string(22, 'a')}},
      {"aaaa bbbb cccc", 10, {"aaaa bbbb ", "cccc"}},
      {"aaaa bbbb   cc", 10, {"aaaa bbbb ", " cc"}},
      {"one\r\rtwo\r", 10, {"one", "", "two", ""}},
      {std::string("stop\0hidden\r", 12), 78, {"stop"}},
  };
  SquishArea area;
  for (const auto& c : cases) area.Add(Text(c.text));
  area.Write("fax");
  auto base = Opened();
  base->ScanFrom(1);
  for (const auto& c : cases) {
    base->LoadHeader();
    EXPECT_EQ(Lines(*base, c.width), c.lines) << c.text;
    base->ScanNext();
  }
  // Back to the 100 letters: the first line counts as wrapped because it was cut at 78, the second
  // because the text ended without a CR.
  base->ScanFrom(1);
  base->LoadHeader();
  base->BeginTextRead();
  base->NextTextLine(78);
  EXPECT_TRUE(base->LastLineWrapped());
  base->NextTextLine(78);
  EXPECT_TRUE(base->LastLineWrapped());
}

TEST_F(SquishReadingTest, TextRegionComesFromTheMessageLengthAndIsBounded) {
  SquishArea area;
  area.Add(Text("exact"));                        // no NUL: the region ends the text
  const std::uint32_t shortMsg = area.Add(Text("hidden\r"));
  const std::uint32_t hugeControl = area.Add(Text("never\r"));
  const std::uint32_t longMsg = area.Add(Text("tail\r"));  // the last frame: its read ends at the file end
  // The message length counts the 238-byte message header, so 100 leaves no room for text and the
  // region is empty rather than negative.
  PutDword(area.data, shortMsg + kFhMessageLength, 100);                // below the message header
  PutDword(area.data, longMsg + kFhMessageLength, 0x7FFFFFFF);          // beyond the file
  PutDword(area.data, hugeControl + kFhControlLength, 0xFFFFFFFF);      // beyond the region
  area.Write("fax");
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  base->BeginTextRead();
  std::string read;
  // The end of the text becomes known only through the read that runs into it, so the end is
  // tested after each character is fetched and the character of that last read is not added.
  for (char c = base->NextTextChar(); !base->AtTextEnd(); c = base->NextTextChar()) read += c;
  EXPECT_EQ(read, "exact");

  base->ScanNext();
  base->LoadHeader();
  EXPECT_EQ(Lines(*base, 78), std::vector<std::string>{""});
  base->ScanNext();
  base->LoadHeader();
  EXPECT_EQ(Lines(*base, 78), std::vector<std::string>{""});
  base->ScanNext();
  base->LoadHeader();
  // The huge message length is cut back to what is there, and the stored text is still read whole.
  EXPECT_EQ(Lines(*base, 78), (std::vector<std::string>{"tail", ""}));
}

// A data file cut short after the header was loaded: the text is read up to
// the cut, and the read is reported.
TEST_F(SquishReadingTest, TextOfADataFileCutShortSinceTheHeaderIsReadToTheCut) {
  SquishArea area;
  const std::uint32_t frame = area.Add(Text("kept\rlost\r"));
  area.Write("fax");
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  ASSERT_EQ(base->LastReadError(), 0);
  // The cut falls at 256 + 28 + 238 + 5 = 527, right after "kept\r". The header is already loaded,
  // so its message length still promises the second line.
  std::filesystem::resize_file(Dir() / "fax.SQD", frame + kFrameHeader + kMessageHeader + 5);
  EXPECT_EQ(Lines(*base, 78), (std::vector<std::string>{"kept", ""}));
  EXPECT_EQ(base->LastReadError(), kSquishBadText);
}

TEST_F(SquishReadingTest, TextPositionReturnsToAPlaceInTheText) {
  SquishArea area;
  area.Add(Text("abc"));
  area.Write("fax");
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  base->BeginTextRead();
  base->NextTextChar();
  // The position is taken after 'a', so going back to it must deliver 'b' a second time.
  const std::int32_t at = base->TextPosition();
  EXPECT_EQ(base->NextTextChar(), 'b');
  base->SetTextPosition(at);
  EXPECT_EQ(base->NextTextChar(), 'b');
}

// ---- Deletion --------------------------------------------------------------

TEST_F(SquishReadingTest, DeletingEveryMessageDuringAScanVisitsEachOnceAndEmptiesTheArea) {
  SquishArea area;
  std::vector<std::uint32_t> frames;
  for (const char* text : {"one\r", "two\r", "three\r", "four\r"}) frames.push_back(area.Add(Text(text)));
  area.Write("fax");
  auto base = Opened();

  std::vector<std::int32_t> visited;
  // A deletion closes the gap in the index, so the following record moves into the deleted one's
  // place. ScanNext has to allow for that; a plain step by one record would visit 1 and 3 and miss
  // the others.
  for (base->ScanFrom(1); base->ScanFound(); base->ScanNext()) {
    base->LoadHeader();
    visited.push_back(base->MessageNumber());
    EXPECT_EQ(base->DeleteMessage(), 0);
  }
  EXPECT_EQ(visited, (std::vector<std::int32_t>{1, 2, 3, 4}));

  const Bytes data = ReadBytes("fax.SQD");
  EXPECT_EQ(DwordAt(data, kBhCount), 0u);
  EXPECT_EQ(DwordAt(data, kBhHighest), 0u);
  EXPECT_EQ(DwordAt(data, kBhFirst), 0u);
  EXPECT_EQ(DwordAt(data, kBhLast), 0u);
  // Each freed frame is added at the end of the free list, so the list is in the order of
  // deletion. Walking it from both ends checks the next and the previous links separately.
  EXPECT_EQ(Chain(data, DwordAt(data, kBhFirstFree)), frames);
  EXPECT_EQ(ReverseChain(data, DwordAt(data, kBhLastFree)), frames);
  for (std::uint32_t frame : frames) EXPECT_EQ(FrameAt(data, frame).type, 1);
  EXPECT_EQ(std::filesystem::file_size("fax.SQI"), 0u);
  // Deletion shortens the index but never the data file here: the frames stay in place for reuse.
  EXPECT_EQ(data.size(), area.data.size());
}

// Downward, as the fax run deletes: after each deletion the step back lands
// on the message before the deleted one; after a deletion another program
// made first, on the message before that one too.
TEST_F(SquishReadingTest, DeletingDownwardStepsBackToEachMessageOnceAndEmptiesTheArea) {
  SquishArea area;
  for (const char* text : {"one\r", "two\r", "three\r", "four\r", "five\r"}) area.Add(Text(text));
  area.Write("fax");
  auto ours = Opened();
  auto theirs = Opened();

  std::vector<std::int32_t> visited;
  for (ours->ScanFrom(5); ours->ScanFound(); ours->ScanPrevious()) {
    ours->LoadHeader();
    visited.push_back(ours->MessageNumber());
    if (ours->MessageNumber() == 3) {
      // Both objects stand on message 3 and the other one deletes it first. Ours is then told so,
      // and its next step back must still arrive at 2 although the index has shrunk beneath it.
      theirs->ScanFrom(3);
      theirs->LoadHeader();
      ASSERT_EQ(theirs->DeleteMessage(), 0);
      EXPECT_EQ(ours->DeleteMessage(), kSquishGone);
      continue;
    }
    EXPECT_EQ(ours->DeleteMessage(), 0) << ours->MessageNumber();
  }
  EXPECT_EQ(visited, (std::vector<std::int32_t>{5, 4, 3, 2, 1}));
  EXPECT_EQ(ours->MessageCount(), 0);
  EXPECT_EQ(std::filesystem::file_size("fax.SQI"), 0u);
  EXPECT_TRUE(ours->CheckArea().empty());
}

TEST_F(SquishReadingTest, DeletingInTheMiddleRelinksBothListsAndKeepsTheScan) {
  SquishArea area;
  const std::uint32_t first = area.Add(Text("one\r"));
  const std::uint32_t second = area.Add(Text("two\r"));
  const std::uint32_t third = area.Add(Text("three\r"));
  const std::uint32_t free = area.AddFree(50);
  area.Write("fax");
  auto base = Opened();

  base->ScanFrom(2);
  base->LoadHeader();
  EXPECT_EQ(base->DeleteMessage(), 0);
  base->ScanNext();
  ASSERT_TRUE(base->ScanFound());
  EXPECT_EQ(base->MessageNumber(), 3);

  const Bytes data = ReadBytes("fax.SQD");
  EXPECT_EQ(Chain(data, DwordAt(data, kBhFirst)), (std::vector<std::uint32_t>{first, third}));
  EXPECT_EQ(ReverseChain(data, DwordAt(data, kBhLast)), (std::vector<std::uint32_t>{first, third}));
  // The list already had a free frame, so the deleted one is linked behind it and becomes the new
  // last free frame.
  EXPECT_EQ(Chain(data, DwordAt(data, kBhFirstFree)), (std::vector<std::uint32_t>{free, second}));
  EXPECT_EQ(ReverseChain(data, DwordAt(data, kBhLastFree)), (std::vector<std::uint32_t>{free, second}));
  EXPECT_EQ(FrameAt(data, second).type, 1);
  EXPECT_EQ(FrameAt(data, second).frameLength, FrameAt(area.data, second).frameLength);
  EXPECT_EQ(DwordAt(data, kBhCount), 2u);
  // This field follows the number of messages, not the ids: it falls to 2 while id 3 is still in
  // the area.
  EXPECT_EQ(DwordAt(data, kBhHighest), 2u);
  const Bytes index = ReadBytes("fax.SQI");
  ASSERT_EQ(index.size(), 2 * kIndexRecord);
  EXPECT_EQ(DwordAt(index, 0), first);
  // The third message's record has moved down from slot 2 to slot 1 with its frame offset and its
  // id unchanged.
  EXPECT_EQ(DwordAt(index, kIndexRecord), third);
  EXPECT_EQ(DwordAt(index, kIndexRecord + 4), 3u);
}

TEST_F(SquishReadingTest, DeletingTheFirstAndLastMessagesMovesTheListEnds) {
  SquishArea area;
  area.Add(Text("one\r"));
  const std::uint32_t second = area.Add(Text("two\r"));
  area.Add(Text("three\r"));
  area.Write("fax");
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  base->DeleteMessage();
  // Ids do not shift when a message is deleted, so the last message is still found as 3 although
  // it is now the second record.
  base->ScanFrom(3);
  base->LoadHeader();
  base->DeleteMessage();

  const Bytes data = ReadBytes("fax.SQD");
  EXPECT_EQ(DwordAt(data, kBhFirst), second);
  EXPECT_EQ(DwordAt(data, kBhLast), second);
  // As the sole message left, the frame must have both links cleared; a link left standing would
  // lead into a freed frame.
  EXPECT_EQ(FrameAt(data, second).next, 0u);
  EXPECT_EQ(FrameAt(data, second).previous, 0u);
}

// Two runs that both try to delete one message: only the first succeeds,
// the second is told that the message is gone and changes nothing.
TEST_F(SquishReadingTest, AMessageDeletedByAnotherProgramIsNotDeletedAgain) {
  SquishArea area;
  area.Add(Text("one\r"));
  area.Add(Text("two\r"));
  area.Add(Text("three\r"));
  area.Write("fax");
  auto ours = Opened();
  auto theirs = Opened();
  ours->ScanFrom(2);
  ours->LoadHeader();
  theirs->ScanFrom(2);
  theirs->LoadHeader();
  ASSERT_EQ(theirs->DeleteMessage(), 0);
  const Bytes afterTheirs = ReadBytes("fax.SQD");

  EXPECT_EQ(ours->DeleteMessage(), kSquishGone);
  // Freeing the frame a second time would link it into the free list twice, so the file has to
  // match byte for byte.
  EXPECT_EQ(ReadBytes("fax.SQD"), afterTheirs);
  // The refused deletion has still taken over the other program's state: the count is 2, not the 3
  // seen at opening.
  EXPECT_EQ(ours->MessageCount(), 2);
  // The scan still goes on to the message after the one it stood on.
  ours->ScanNext();
  EXPECT_EQ(ours->MessageNumber(), 3);
}

// A header rewrite by another program changes its index record in place and
// leaves the base header alone: the records a deletion moves down are the
// ones on disk, not an older copy.
TEST_F(SquishReadingTest, ADeletionKeepsAnIndexRecordAnotherProgramRewroteMeanwhile) {
  SquishArea area;
  for (const char* text : {"one\r", "two\r", "three\r"}) area.Add(Text(text));
  area.Write("fax");
  auto ours = Opened();
  auto theirs = Opened();
  ours->ScanFrom(1);
  ours->LoadHeader();
  theirs->ScanFrom(3);
  theirs->LoadHeader();
  theirs->FlagReceived(true);
  theirs->RewriteHeader();
  const Bytes rewritten = ReadBytes("fax.SQI");
  // Guards the test itself: if the rewrite had left the index unchanged, the comparison below
  // could not tell a fresh record from a stale one.
  ASSERT_NE(rewritten, area.index);

  ASSERT_EQ(ours->DeleteMessage(), 0);
  // The expected index is the one the other object left, less its first record.
  EXPECT_EQ(ReadBytes("fax.SQI"), Bytes(rewritten.begin() + kIndexRecord, rewritten.end()));
  ours->ScanNext();
  EXPECT_EQ(ours->MessageNumber(), 2);
}

TEST_F(SquishReadingTest, TheScanGoesOnCorrectlyWhenAnotherProgramDeletedEarlierMessages) {
  SquishArea area;
  for (const char* text : {"one\r", "two\r", "three\r", "four\r", "five\r", "six\r"}) area.Add(Text(text));
  area.Write("fax");
  auto ours = Opened();
  auto theirs = Opened();

  // Ours stands on message 2 and deletes it after theirs deleted message 1.
  ours->ScanFrom(2);
  ours->LoadHeader();
  theirs->ScanFrom(1);
  theirs->LoadHeader();
  ASSERT_EQ(theirs->DeleteMessage(), 0);
  // Message 2 has meanwhile moved from the second record to the first. Deleting by the remembered
  // slot would remove message 3 instead.
  ASSERT_EQ(ours->DeleteMessage(), 0);
  ours->ScanNext();
  EXPECT_EQ(ours->MessageNumber(), 3);

  // Ours loaded message 3 but stands on 5 when it deletes 3, after theirs
  // deleted message 4: the scan stays on 5.
  ours->LoadHeader();
  ours->ScanNext();
  ours->ScanNext();
  theirs->ScanFrom(4);
  theirs->LoadHeader();
  ASSERT_EQ(theirs->DeleteMessage(), 0);
  // DeleteMessage acts on the message whose header was loaded, not on the one the scan stands on.
  // Two records below the scan are gone by now, so its slot has to move down by two to stay on
  // message 5.
  ASSERT_EQ(ours->DeleteMessage(), 0);
  EXPECT_EQ(ours->MessageNumber(), 5);
  ours->ScanNext();
  EXPECT_EQ(ours->MessageNumber(), 6);
  EXPECT_EQ(ours->MessageCount(), 2);
}

TEST_F(SquishReadingTest, DeletionWaitsForTheAreaLockAndGivesUpWithoutChanges) {
  SquishArea area;
  area.Add(Text("one\r"));
  area.Write("fax");
  const Bytes before = area.data;
  // Replaces the wait between attempts with nothing, so that giving up on the lock takes no real
  // time.
  platform::SetDelayForTesting([](unsigned) {});
  platform::DosFile other;
  ASSERT_EQ(other.Open("fax.sqd", platform::kReadWriteDenyNone), 0);
  // The first byte of the data file is the area lock; holding it from a second handle plays the
  // other program.
  ASSERT_EQ(other.Lock(0, 1), 0);

  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  EXPECT_EQ(base->DeleteMessage(), kSquishLockFailed);
  EXPECT_FALSE(base->LockArea());
  platform::SetDelayForTesting(nullptr);
  EXPECT_EQ(ReadBytes("fax.SQD"), before);
  other.Unlock(0, 1);
  // The failed attempt leaves the loaded header usable, so the same deletion can be made again
  // without a new LoadHeader.
  EXPECT_EQ(base->DeleteMessage(), 0);
  EXPECT_EQ(base->MessageCount(), 0);
}

// A change under a lock the caller holds is on disk at once, so that a run
// stopped before it releases the lock leaves a sound area.
TEST_F(SquishReadingTest, ChangesUnderAnExplicitLockAreWrittenAtOnce) {
  SquishArea area;
  area.Add(Text("one\r"));
  area.Add(Text("two\r"));
  area.Write("fax");
  auto base = Opened();
  ASSERT_TRUE(base->LockArea());
  base->ScanFrom(1);
  base->LoadHeader();
  EXPECT_EQ(base->DeleteMessage(), 0);
  EXPECT_EQ(base->MessageCount(), 1);
  EXPECT_EQ(std::filesystem::file_size("fax.SQI"), kIndexRecord);
  EXPECT_TRUE(base->UnlockArea());
  // The lock was released one line above, and releasing it again is reported as a failure.
  EXPECT_FALSE(base->UnlockArea());
  EXPECT_EQ(base->MessageCount(), 1);

  // Closing with the lock held leaves them as well.
  ASSERT_TRUE(base->LockArea());
  base->ScanFrom(1);
  base->LoadHeader();
  // The scan from 1 found message 2, the last one left, so this deletion empties the area while
  // the lock is held.
  base->DeleteMessage();
  base->CloseArea();
  EXPECT_EQ(base->MessageCount(), 0);
  EXPECT_EQ(std::filesystem::file_size("fax.SQI"), 0u);
}

// ---- Addressed scan --------------------------------------------------------

TEST_F(SquishReadingTest, AddressedScanFindsUnreceivedMessagesToEitherName) {
  SquishArea area;
  const struct {
    const char* to;
    std::uint32_t attributes;
  } messages[] = {{"Aunt May", 0}, {"Uncle Bob", 0}, {"AUNT MAY", 0x4}, {"aunt may", 0}, {"May", 0}};
  for (const auto& m : messages) {
    FixtureMessage fm = Text("x\r");
    fm.to = m.to;
    fm.attributes = m.attributes;
    area.Add(fm);
  }
  area.Write("fax");
  auto base = Opened();
  std::vector<std::int32_t> found;
  // Names are compared whole and without regard to case. Message 3 matches the first name but
  // carries the received bit 0x4 and is passed over, and message 5 is found through the second
  // name.
  for (base->ScanToNameFirst("aunt MAY", "may"); base->ScanToNameFound(); base->ScanToNameNext())
    found.push_back(base->MessageNumber());
  EXPECT_EQ(found, (std::vector<std::int32_t>{1, 4, 5}));

  base->ScanToNameFirst("Nobody", "Else");
  EXPECT_FALSE(base->ScanToNameFound());
}

TEST_F(SquishReadingTest, AddressedScanPassesByAHeaderThatCannotBeRead) {
  SquishArea area;
  FixtureMessage nobody = Text("x\r");
  nobody.to = "";
  area.Add(nobody);
  area.Add(Text("y\r"));
  PutDword(area.index, 0, 900000);  // the first frame lies past the end of the data file
  area.Write("fax");
  auto base = Opened();

  base->ScanToNameFirst("Aunt May", "");
  // The unreadable first message must not end the scan: it goes on to the next record and loads
  // that header.
  ASSERT_TRUE(base->ScanToNameFound());
  EXPECT_EQ(base->MessageNumber(), 2);
  EXPECT_EQ(base->RecipientName(), "Aunt May");
}

// ---- Last-read pointers ----------------------------------------------------

TEST_F(SquishReadingTest, LastReadPointersLiveAtFourTimesTheUserRecord) {
  SquishArea().Write("fax");
  Bytes lastRead(12, 0);
  // Offset 4 is 4 * 1, the pointer of user record 1; the 12 bytes cover records 0 to 2.
  PutDword(lastRead, 4, 77);
  WriteBytes("FAX.SQL", lastRead);
  auto base = Opened();

  EXPECT_EQ(base->ReadLastRead(1), 77);
  // Record 3 would lie at offset 12, just past the end of the file, and reads as 0, as does a
  // negative record.
  EXPECT_EQ(base->ReadLastRead(3), 0);
  EXPECT_EQ(base->ReadLastRead(-1), 0);
  // Writing at offset 12 extends the file to 16 bytes and must leave record 1 alone.
  base->WriteLastRead(3, 500);
  const Bytes after = ReadBytes("FAX.SQL");
  ASSERT_EQ(after.size(), 16u);
  EXPECT_EQ(DwordAt(after, 12), 500u);
  EXPECT_EQ(DwordAt(after, 4), 77u);
  EXPECT_EQ(base->ReadLastRead(3), 500);

  auto fresh = Opened();
  // With the file gone, reading gives 0 and does not fail, and the first write creates it again,
  // now under the lower-case name and 4 bytes long for record 0.
  std::filesystem::remove("FAX.SQL");
  EXPECT_EQ(fresh->ReadLastRead(0), 0);
  fresh->WriteLastRead(0, 9);
  EXPECT_EQ(fresh->ReadLastRead(0), 9);
  EXPECT_EQ(std::filesystem::file_size("fax.sql"), 4u);
}

}  // namespace
}  // namespace tv::msgbase
