// Writing a JAM area: creating it, composing and saving messages (control
// lines turned into subfields, long texts through the spill file, the lock,
// failures), the exact bytes of a saved message, and rewriting a header.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "jam_fixture.h"
#include "msgbase/jam/jam_msg_base.h"
#include "platform/dos_clock.h"
#include "platform/fault_injection.h"

namespace tv::msgbase {
namespace {

namespace fx = tv::testing::jam_fixture;
using fx::JamTest;
using tv::testing::Bytes;

using Subfields = std::vector<std::pair<std::uint16_t, std::string>>;

// A header as the test reads it from the header file.
struct SavedHeader {
  // The first 76 bytes, kept raw so that the tests can look at fields by their offset.
  Bytes fixed;
  // In file order and with repeated ids kept, which a map would lose.
  Subfields subfields;
};

// Cuts one header out of the bytes of the header file, without using the class under test. It
// expects a whole header at that offset.
SavedHeader HeaderAt(const Bytes& file, std::size_t offset) {
  SavedHeader h;
  h.fixed.assign(file.begin() + offset, file.begin() + offset + 76);
  // The dword at offset 8 is the length of all subfields together and does not include the fixed
  // part.
  const std::size_t end = offset + 76 + fx::DwordAt(file, offset + 8);
  // A subfield is eight bytes, with its id at 0 and the length of its data at 4, followed by the
  // data without padding. Five bytes of data thus move the position by 13. The loop stops when no
  // room is left for another eight bytes.
  for (std::size_t at = offset + 76; at + 8 <= end;) {
    const std::uint32_t length = fx::DwordAt(file, at + 4);
    h.subfields.emplace_back(fx::WordAt(file, at), std::string(file.begin() + at + 8, file.begin() + at + 8 + length));
    at += 8 + length;
  }
  return h;
}

class JamWritingTest : public JamTest {
 protected:
  void SetUp() override {
    JamTest::SetUp();
    // The clock is handed over by address, so kNow has to be static to be there for the whole
    // test.
    platform::SetClockForTesting(&kNow);
    // Creating an area does not create its directory, so it is made here.
    std::filesystem::create_directories(fx::kDir);
  }
  void TearDown() override {
    // These hooks are global. A test that returns early from a failed ASSERT would otherwise leave
    // its clock, fault or delay to the tests after it.
    platform::SetClockForTesting(nullptr);
    platform::SetFaultHook(nullptr);
    platform::SetDelayForTesting(nullptr);
    JamTest::TearDown();
  }

  static std::unique_ptr<JamMsgBase> Created() {
    auto base = Bound();
    // A failed ASSERT returns without a value, which is not possible in a function that returns a
    // pointer, hence EXPECT.
    EXPECT_EQ(base->CreateArea(0, 0), 0);
    EXPECT_EQ(base->OpenArea(), 0);
    return base;
  }

  // Leaves a message composed but not saved. It carries no addresses, so its subfields are the
  // recipient, the sender and the subject.
  static void Compose(MsgBase& base, std::string_view text, std::string_view to = "Fax Person") {
    base.BeginNewMessage();
    base.PutSenderName("Some Caller");
    base.PutRecipientName(to);
    base.PutSubject("5551234/Hello");
    base.AddText(text);
  }

  // The header of the last index record.
  static SavedHeader LastHeader() {
    const Bytes index = fx::ReadAreaFile(".JDX");
    // The header offset is the last dword of an index record and so the last four bytes of the
    // index. There must be at least one record; on an empty index the subtraction would wrap
    // around.
    return HeaderAt(fx::ReadAreaFile(".JHR"), fx::DwordAt(index, index.size() - 4));
  }

  // kNowStamp has to stand for this same moment, as the tests compare the bytes written under this
  // clock with it.
  static inline const platform::LocalDateTime kNow{2026, 12, 19, 6, 5, 10, 6};
  static constexpr std::uint32_t kNowStamp = fx::kDec19th2026;
};

// ---- Creating ------------------------------------------------------------

TEST_F(JamWritingTest, CreateAreaWritesTheHeaderInfoAndMakesTheOtherFiles) {
  // Creating an area and asking whether it exists need the path alone, so the area is bound and
  // not opened.
  auto base = Bound();
  EXPECT_FALSE(base->AreaExists());
  // Neither 100 nor 30 appears in the header info expected below; the base number at offset 20 is
  // 1 all the same.
  ASSERT_EQ(base->CreateArea(100, 30), 0);
  EXPECT_TRUE(base->AreaExists());

  Bytes info(1024, 0);
  info[0] = 'J';
  info[1] = 'A';
  info[2] = 'M';
  fx::PutDword(info, 4, kNowStamp);
  // All ones stand for an area without a password.
  fx::PutDword(info, 16, 0xFFFFFFFF);
  fx::PutDword(info, 20, 1);
  // The files are looked up here by their real names, which are lower case, although the tests
  // otherwise ask for extensions in capitals.
  EXPECT_EQ(tv::testing::ReadBytes(std::filesystem::path(fx::kDir) / "faxarea.jhr"), info);
  // A directory is listed in no particular order; the set makes the comparison independent of it.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(fx::kDir))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"faxarea.jdt", "faxarea.jdx", "faxarea.jhr", "faxarea.jlr"}));
  for (const char* name : {"faxarea.jdt", "faxarea.jdx", "faxarea.jlr"})
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(fx::kDir) / name), 0u) << name;

  EXPECT_EQ(base->OpenArea(), 0);
  EXPECT_EQ(base->HighestNumber(), 0);
  EXPECT_EQ(base->MessageCount(), 0);
}

TEST_F(JamWritingTest, CreateAreaDoesNotShortenExistingFiles) {
  fx::Area area;
  area.Add({});
  area.Write();
  // Creating over an existing area succeeds and does not count as an error.
  ASSERT_EQ(Bound()->CreateArea(0, 0), 0);
  // Only the size of the header file is compared, while the index and the text must be the same
  // byte for byte.
  EXPECT_EQ(fx::ReadAreaFile(".JHR").size(), area.HeaderFile().size());
  EXPECT_EQ(fx::ReadAreaFile(".JDX"), area.index());
  EXPECT_EQ(fx::ReadAreaFile(".JDT"), area.text());

  // A missing directory is reported to the caller and not created.
  JamMsgBase nowhere;
  nowhere.BindArea("MISSING\\DIR\\AREA");
  EXPECT_EQ(nowhere.CreateArea(0, 0), platform::kPathNotFound);
}

// ---- The bytes of a saved message ------------------------------------------

TEST_F(JamWritingTest, ASavedMessageHasExactlyTheseBytes) {
  auto base = Created();
  base->BeginNewMessage();
  base->PutOrigAddress({2, 250, 100, 0});
  base->PutDestAddress({2, 250, 200, 3});
  base->PutSenderName("Some Caller");
  base->PutRecipientName("Fax Person");
  base->PutSubject("5551234/Hello");
  base->PutDateText("12-19-26");
  base->PutTimeText("06:05");
  base->FlagLocal(true);
  base->FlagPrivate(true);
  base->PutMailKind(MailKind::Local);
  base->AddControlLine("\x01MSGID: 2:250/100 12ab34cd");
  base->AddControlLine("\x01PID: Tarvelin 2.5");
  // AddLine ends its text with a CR and AddText adds nothing, so the last line still lacks its
  // ending when the message is saved.
  base->AddLine("Hello");
  base->AddText("World");
  ASSERT_EQ(base->SaveMessage(), 0);
  EXPECT_EQ(base->MessageNumber(), 1);
  ASSERT_EQ(base->CloseArea(), 0);

  Bytes header(1024, 0);
  header[0] = 'J';
  header[1] = 'A';
  header[2] = 'M';
  fx::PutDword(header, 4, kNowStamp);
  fx::PutDword(header, 8, 1);   // modification counter
  fx::PutDword(header, 12, 1);  // active messages
  fx::PutDword(header, 16, 0xFFFFFFFF);
  fx::PutDword(header, 20, 1);
  // Control lines come first, in the order in which they were added. The recipient, the sender,
  // the subject, the destination and the origin follow in a fixed order that does not depend on
  // the order of the calls above.
  Bytes subfields;
  for (const auto& [id, data] : Subfields{{4, "2:250/100 12ab34cd"},
                                          {7, "Tarvelin 2.5"},
                                          {3, "Fax Person"},
                                          {2, "Some Caller"},
                                          {6, "5551234/Hello"},
                                          {1, "2:250/200.3"},
                                          {0, "2:250/100"}})
    fx::AppendSubfield(subfields, {id, data});
  Bytes fixed(76, 0);
  fixed[0] = 'J';
  fixed[1] = 'A';
  fixed[2] = 'M';
  fx::PutWord(fixed, 4, 1);
  fx::PutDword(fixed, 8, static_cast<std::uint32_t>(subfields.size()));
  // The checksum covers the id as it is stored, without the "MSGID: " in front. The dword after it
  // is for a reply id and stays all ones without one.
  fx::PutDword(fixed, 16, fx::NameCrc("2:250/100 12ab34cd"));
  fx::PutDword(fixed, 20, 0xFFFFFFFF);
  fx::PutDword(fixed, 36, 1797660300);  // 12-19-26 06:05
  fx::PutDword(fixed, 44, kNowStamp);   // saved now
  fx::PutDword(fixed, 48, 1);
  // The mail kind gives 0x00800000, the local flag 0x1 and the private flag 0x4. The kind and the
  // flag both speak of local mail but are separate bits.
  fx::PutDword(fixed, 52, 0x00800000 | 0x00000001 | 0x00000004);
  fx::PutDword(fixed, 60, 0);
  // The first text of an area starts at offset 0.
  fx::PutDword(fixed, 64, 13);
  // Six bytes for "Hello" with its CR, five for "World" and two for the CR and LF that saving adds
  // make 13.
  fx::PutDword(fixed, 68, 0xFFFFFFFF);
  header.insert(header.end(), fixed.begin(), fixed.end());
  header.insert(header.end(), subfields.begin(), subfields.end());
  Bytes index;
  fx::PutDword(index, 0, fx::NameCrc("Fax Person"));
  // The first header comes directly behind the 1024 bytes of header info.
  fx::PutDword(index, 4, 1024);
  Bytes text;
  fx::Append(text, "Hello\rWorld\r\n");

  EXPECT_EQ(fx::ReadAreaFile(".JHR"), header);
  EXPECT_EQ(fx::ReadAreaFile(".JDX"), index);
  EXPECT_EQ(fx::ReadAreaFile(".JDT"), text);
  // Saving a message does not touch the .JLR file, which stays as empty as it was created.
  EXPECT_EQ(fx::ReadAreaFile(".JLR"), Bytes{});
}

TEST_F(JamWritingTest, ASavedMessageReadsBackThroughAnotherObject) {
  auto writer = Created();
  writer->BeginNewMessage();
  writer->PutOrigAddress({1, 2, 3, 4});
  writer->PutDestAddress({5, 6, 7, 0});
  writer->PutSenderName("Some Caller");
  writer->PutRecipientName("Fax Person");
  writer->PutSubject("5551234/Quarterly figures");
  writer->PutDateText("03-05-94");
  writer->PutTimeText("17:45");
  writer->PutReplyTo(7);
  writer->PutNextReply(8);
  writer->PutSeeAlso(9);
  writer->PutCost(12);
  writer->FlagCrash(true);
  writer->FlagKillSent(true);
  writer->AddControlLine("\x01MSGID: 1:2/3 0badcafe");
  writer->AddControlLine("\x01TZUTC: 0100");
  writer->AddLine("Dear reader,");
  writer->AddLine("the figures follow.");
  ASSERT_EQ(writer->SaveMessage(), 0);

  // The writer still has the area open, so what it saved must be readable without its closing the
  // area first.
  auto reader = Opened();
  reader->ScanFrom(1);
  ASSERT_TRUE(reader->ScanFound());
  reader->LoadHeader();
  EXPECT_EQ(reader->MessageNumber(), 1);
  EXPECT_EQ(reader->SenderName(), "Some Caller");
  EXPECT_EQ(reader->RecipientName(), "Fax Person");
  EXPECT_EQ(reader->SubjectText(), "5551234/Quarterly figures");
  EXPECT_EQ(reader->DateText(), "03-05-94");
  EXPECT_EQ(reader->TimeText(), "17:45");
  EXPECT_EQ(reader->ReplyToNumber(), 7);
  EXPECT_EQ(reader->NextReplyNumber(), 8);
  EXPECT_EQ(reader->SeeAlsoNumber(), 9);
  EXPECT_EQ(reader->CostValue(), 12);
  NetAddress orig, dest;
  reader->GetOrigAddress(orig);
  reader->GetDestAddress(dest);
  EXPECT_EQ(orig, (NetAddress{1, 2, 3, 4}));
  EXPECT_EQ(dest, (NetAddress{5, 6, 7, 0}));
  EXPECT_TRUE(reader->HasCrash());
  EXPECT_TRUE(reader->HasKillSent());
  EXPECT_FALSE(reader->HasPrivate());
  EXPECT_FALSE(reader->HasDeleted());
  // Subfields are turned back into control lines, each with its \x01 in front, and come before the
  // text. The empty last line follows from the CR that AddLine put at the end.
  EXPECT_EQ(fx::TextLines(*reader), (std::vector<std::string>{"\x01MSGID: 1:2/3 0badcafe", "\x01TZUTC: 0100",
                                                              "Dear reader,", "the figures follow.", ""}));
  EXPECT_EQ(reader->MessageCount(), 1);
}

TEST_F(JamWritingTest, ANewMessageTakesTheNumberAfterTheIndexAndGoesToTheFileEnds) {
  // The three records take the numbers 100 to 102, so the next one is 100 + 3 = 103.
  fx::Area area(100);
  for (int i = 0; i < 3; ++i) area.Add({});
  area.Write();
  // Both ends are noted before saving, as they are where the new header and the new text must
  // begin.
  const std::size_t headerEnd = area.HeaderFile().size();
  const std::size_t textEnd = area.text().size();
  auto base = Opened();
  Compose(*base, "New\r");
  ASSERT_EQ(base->SaveMessage(), 0);
  EXPECT_EQ(base->MessageNumber(), 103);
  EXPECT_EQ(base->CurrentPosition(), 103);

  const Bytes index = fx::ReadAreaFile(".JDX");
  ASSERT_EQ(index.size(), 32u);
  // The fourth record starts at 24, and its header offset is at 28.
  EXPECT_EQ(fx::DwordAt(index, 28), headerEnd);
  const SavedHeader saved = LastHeader();
  EXPECT_EQ(fx::DwordAt(saved.fixed, 48), 103u);
  EXPECT_EQ(fx::DwordAt(saved.fixed, 60), textEnd);
  // The active count goes from 3 to 4.
  EXPECT_EQ(fx::DwordAt(fx::ReadAreaFile(".JHR"), 12), 4u);
  EXPECT_EQ(fx::ScanNumbers(*Opened(), 1), (std::vector<int>{100, 101, 102, 103}));
}

// ---- Text ------------------------------------------------------------------

TEST_F(JamWritingTest, ATextNotEndingWithCrGetsCrAndLf) {
  // A CR or CR LF at the end is left alone. A lone LF does not count as an ending and gets CR and
  // LF behind it, and an empty text stays empty.
  const std::pair<std::string, std::string> cases[] = {
      {"Hello", "Hello\r\n"},
      {"Hello\r", "Hello\r"},
      {"Hello\r\n", "Hello\r\n"},
      {"Hello\rWorld\n", "Hello\rWorld\n\r\n"},
      {"", ""},
  };
  auto base = Created();
  // Each text is appended to those before it. The stored lengths are 7, 6, 7, 14 and 0, so the
  // texts start at 0, 7, 13, 20 and 34; the empty one still records its offset.
  std::size_t offset = 0;
  for (const auto& [text, stored] : cases) {
    Compose(*base, text);
    ASSERT_EQ(base->SaveMessage(), 0);
    const SavedHeader saved = LastHeader();
    EXPECT_EQ(fx::DwordAt(saved.fixed, 60), offset) << text;
    EXPECT_EQ(fx::DwordAt(saved.fixed, 64), stored.size()) << text;
    const Bytes file = fx::ReadAreaFile(".JDT");
    EXPECT_EQ(std::string(file.begin() + offset, file.end()), stored) << text;
    offset += stored.size();
  }
}

TEST_F(JamWritingTest, LongTextsGoThroughTheSpillFile) {
  auto base = Created();
  // A short text goes first, so that the long ones do not start at offset 0 and a mistaken offset
  // shows.
  Compose(*base, "first\r");
  ASSERT_EQ(base->SaveMessage(), 0);
  // Counts the entries of the current directory, which is where the spill file appears.
  const auto entries = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(".")) ++n;
    return n;
  };
  const std::size_t before = entries();

  // Up to 4000 characters stay in memory, so 4000 is the last size without a spill file and 4001
  // the first with one. The larger sizes take several pieces.
  for (std::size_t size : {3999u, 4000u, 4001u, 10000u, 12345u}) {
    std::string text;
    // Letters repeat after 26 characters and a CR stands at each 61st place, so a piece that is
    // lost, doubled or moved changes the text.
    for (std::size_t i = 0; i < size; ++i) text += static_cast<char>(i % 61 == 60 ? '\r' : 'a' + i % 26);
    text.back() = 'z';  // no CR at the end
    const std::size_t textEnd = fx::ReadAreaFile(".JDT").size();
    Compose(*base, text);
    // The spill file is there as soon as the text has been added, before the message is saved.
    EXPECT_EQ(entries(), before + (size > 4000 ? 1 : 0)) << size;
    ASSERT_EQ(base->SaveMessage(), 0) << size;
    EXPECT_EQ(entries(), before) << size;  // the spill file is gone

    const Bytes file = fx::ReadAreaFile(".JDT");
    // The two bytes more are the CR and LF at the end.
    EXPECT_EQ(file.size(), textEnd + size + 2) << size;
    EXPECT_EQ(std::string(file.begin() + textEnd, file.end()), text + "\r\n") << size;
    const SavedHeader saved = LastHeader();
    EXPECT_EQ(fx::DwordAt(saved.fixed, 60), textEnd) << size;
    EXPECT_EQ(fx::DwordAt(saved.fixed, 64), size + 2) << size;
  }
}

// ---- Control lines ---------------------------------------------------------------

TEST_F(JamWritingTest, ControlLinesBecomeSubfields) {
  struct Case {
    std::string line;
    Subfields expected;
    // All ones mean that the message has no such id.
    std::uint32_t msgIdCrc = 0xFFFFFFFF;
    std::uint32_t replyCrc = 0xFFFFFFFF;
  };
  // The known words are matched exactly, in capitals and with their colon, so "REPLYTO", "PIDGIN"
  // and "msgid:" are ordinary lines and go to id 2000. Product ids are cut at 40 characters and
  // message ids at 100, with the checksum taken over what is left. INTL, TOPT and FMPT lines are
  // dropped. Blanks at both ends go, but a \x01 behind leading blanks stays. "FMPT" is a separate
  // literal because its F would be read as part of the hex escape.
  const Case cases[] = {
      {"\x01MSGID: 2:250/100 12ab34cd", {{4, "2:250/100 12ab34cd"}}, fx::NameCrc("2:250/100 12ab34cd")},
      {"\x01REPLY: 2:250/1 0badcafe", {{5, "2:250/1 0badcafe"}}, 0xFFFFFFFF, fx::NameCrc("2:250/1 0badcafe")},
      {"\x01REPLY:2:250/1 0badcafe", {{5, "2:250/1 0badcafe"}}, 0xFFFFFFFF, fx::NameCrc("2:250/1 0badcafe")},
      {"\x01PID: " + std::string(50, 'p'), {{7, std::string(40, 'p')}}},
      {"\x01MSGID: " + std::string(120, 'm'), {{4, std::string(100, 'm')}}, fx::NameCrc(std::string(100, 'm'))},
      {"\x01PATH: 250/100 250/1", {{2002, "250/100 250/1"}}},
      {"\x01INTL 2:250/100 2:250/200", {}},
      {"\x01TOPT 3", {}},
      {"\x01" "FMPT 4", {}},
      {"\x01TZUTC: 0100", {{2000, "TZUTC: 0100"}}},
      {"  \x01Via 2:250/1 @20261219", {{2000, "\x01Via 2:250/1 @20261219"}}},
      {"\x01REPLYTO 2:250/1 UUCP", {{2000, "REPLYTO 2:250/1 UUCP"}}},
      {"\x01PIDGIN", {{2000, "PIDGIN"}}},
      {"\x01msgid: 2:250/100 12ab34cd", {{2000, "msgid: 2:250/100 12ab34cd"}}},
      {"\x01Path: 250/100", {{2000, "Path: 250/100"}}},
      {"SEEN-BY: 250/1 ", {{2000, "SEEN-BY: 250/1"}}},
  };
  auto base = Created();
  for (const Case& c : cases) {
    // The message gets neither names nor a subject, so its subfields come from this one line
    // alone.
    base->BeginNewMessage();
    base->AddControlLine(c.line);
    ASSERT_EQ(base->SaveMessage(), 0) << c.line;
    const SavedHeader saved = LastHeader();
    EXPECT_EQ(saved.subfields, c.expected) << c.line;
    EXPECT_EQ(fx::DwordAt(saved.fixed, 16), c.msgIdCrc) << c.line;
    EXPECT_EQ(fx::DwordAt(saved.fixed, 20), c.replyCrc) << c.line;
    EXPECT_EQ(fx::DwordAt(saved.fixed, 64), 0u) << c.line;  // no text
  }
}

TEST_F(JamWritingTest, ControlLinesThatDoNotFitGiveWayToTheNamesAndAddresses) {
  auto base = Created();
  Compose(*base, "Text\r");
  base->PutOrigAddress({2, 250, 100, 0});
  // 20 subfields of 199 bytes fit below 4000 bytes, but not together with
  // the 75 bytes of the names, the subject and the address.
  for (int i = 0; i < 20; ++i) base->AddControlLine("\x01X" + std::string(190, static_cast<char>('a' + i)));
  // Leaving out a control line is not an error: the message is saved and the caller gets 0.
  ASSERT_EQ(base->SaveMessage(), 0);
  const SavedHeader saved = LastHeader();
  EXPECT_LT(fx::DwordAt(saved.fixed, 8), 4000u);
  // All 20 lines would need 3980 + 75 = 4055 bytes. With 19 of them it is 3781 + 75 = 3856, which
  // fits.
  ASSERT_EQ(saved.subfields.size(), 19u + 4u);
  for (int i = 0; i < 19; ++i)
    EXPECT_EQ(saved.subfields[i], (std::pair<std::uint16_t, std::string>{2000, "X" + std::string(190, 'a' + i)}));
  const Subfields own(saved.subfields.end() - 4, saved.subfields.end());
  EXPECT_EQ(own, (Subfields{{3, "Fax Person"}, {2, "Some Caller"}, {6, "5551234/Hello"}, {0, "2:250/100"}}));

  base->BeginNewMessage();
  // A twenty-first line would bring the subfields to 4179 bytes, so the last five are left out.
  for (int i = 0; i < 25; ++i) base->AddControlLine("\x01X" + std::string(190, 'x'));
  ASSERT_EQ(base->SaveMessage(), 0);
  EXPECT_EQ(LastHeader().subfields.size(), 20u);  // without names all 20 that fit are kept
}

// ---- Header fields -----------------------------------------------------------

TEST_F(JamWritingTest, FlagsSetAndClearTheirBitsAndTheMailKindMarksTheArea) {
  struct Flag {
    // A plain function pointer will do, as the lambdas below capture nothing.
    void (*set)(MsgBase&, bool);
    std::uint32_t mask;
  };
  const Flag flags[] = {
      {[](MsgBase& b, bool on) { b.FlagLocal(on); }, 0x1},
      {[](MsgBase& b, bool on) { b.FlagPrivate(on); }, 0x4},
      {[](MsgBase& b, bool on) { b.FlagReceived(on); }, 0x8},
      {[](MsgBase& b, bool on) { b.FlagSent(on); }, 0x10},
      {[](MsgBase& b, bool on) { b.FlagKillSent(on); }, 0x20},
      {[](MsgBase& b, bool on) { b.FlagCrash(on); }, 0x100},
      {[](MsgBase& b, bool on) { b.FlagFileRequest(on); }, 0x1000},
      {[](MsgBase& b, bool on) { b.FlagFileAttach(on); }, 0x2000},
      {[](MsgBase& b, bool on) { b.FlagReceiptRequest(on); }, 0x10000},
      {[](MsgBase& b, bool on) { b.FlagAuditRequest(on); }, 0x20000},
  };
  auto base = Created();
  for (const Flag& flag : flags) {
    // The first message sets one flag alone, which shows that it reaches its own bit and no other.
    base->BeginNewMessage();
    flag.set(*base, true);
    base->FlagIsReceipt(true);       // has no bit here
    base->FlagExportPending(true);   // nor has this
    base->PutMailKind(MailKind::Echo);
    ASSERT_EQ(base->SaveMessage(), 0);
    EXPECT_EQ(fx::DwordAt(LastHeader().fixed, 52), flag.mask | 0x01000000u) << flag.mask;

    // The second message sets all flags and takes one back, which shows that clearing leaves the
    // others. For the crash flag 0x3313D becomes 0x3303D.
    base->BeginNewMessage();
    for (const Flag& other : flags) other.set(*base, true);
    flag.set(*base, false);
    base->PutMailKind(MailKind::Net);
    ASSERT_EQ(base->SaveMessage(), 0);
    // 0x3313D is the sum of all the masks in the table.
    EXPECT_EQ(fx::DwordAt(LastHeader().fixed, 52), (0x3313Du & ~flag.mask) | 0x02000000u) << flag.mask;
  }
}

TEST_F(JamWritingTest, TheSubjectOfAFileRequestIsTheRequestedFile) {
  auto base = Created();
  Compose(*base, "");
  base->PutSubject("FILES.LST");
  // The flag is set after the subject, so the choice between the two subfield ids cannot have been
  // made when the subject was put. It is 11 here instead of 6.
  base->FlagFileRequest(true);
  ASSERT_EQ(base->SaveMessage(), 0);
  EXPECT_EQ(LastHeader().subfields, (Subfields{{3, "Fax Person"}, {2, "Some Caller"}, {11, "FILES.LST"}}));
  auto reader = Opened();
  reader->ScanFrom(1);
  reader->LoadHeader();
  // The reader gets the file name as the subject again, whichever subfield it was stored in.
  EXPECT_EQ(reader->SubjectText(), "FILES.LST");
}

TEST_F(JamWritingTest, NamesAndSubjectsAreCutAndDatesDefaultToNow) {
  auto base = Created();
  // Neither a date nor a time is put, so both have to come from the clock.
  base->BeginNewMessage();
  base->PutSenderName(std::string(80, 's'));
  base->PutRecipientName(std::string(70, 'r'));
  base->PutSubject(std::string(120, 'j'));
  ASSERT_EQ(base->SaveMessage(), 0);
  const SavedHeader saved = LastHeader();
  EXPECT_EQ(saved.subfields,
            (Subfields{{3, std::string(65, 'r')}, {2, std::string(65, 's')}, {6, std::string(100, 'j')}}));
  EXPECT_EQ(fx::DwordAt(saved.fixed, 36), 1797660300u);  // now, to the minute
  EXPECT_EQ(fx::DwordAt(saved.fixed, 64), 0u);
}

TEST_F(JamWritingTest, WrittenDatesAndTimesTable) {
  // Years from 80 on belong to the 1900s and those below to the 2000s, so the table runs from 1980
  // to 2079. The last moment of 2079 is beyond the range of a signed 32-bit number.
  const std::tuple<std::string, std::string, std::uint32_t> cases[] = {
      {"12-19-26", "06:05", 1797660300},
      {"01-01-80", "00:00", 315532800},
      {"12-31-79", "23:59", 3471292740u},  // 2079
      {"02-29-00", "12:30", 951827400},
  };
  auto base = Created();
  for (const auto& [date, time, timestamp] : cases) {
    base->BeginNewMessage();
    base->PutDateText(date);
    // The seconds are accepted but dropped: the timestamps in the table are those of the full
    // minute.
    base->PutTimeText(time + ":59");
    ASSERT_EQ(base->SaveMessage(), 0);
    EXPECT_EQ(fx::DwordAt(LastHeader().fixed, 36), timestamp) << date;
    auto reader = Opened();
    reader->GoToPosition(base->MessageNumber());
    reader->LoadHeader();
    EXPECT_EQ(reader->DateText(), date);
    // An hour below ten is read back with a blank in front, so "06:05" comes out as " 6:05".
    EXPECT_EQ(reader->TimeText(), (time[0] == '0' ? " " + time.substr(1) : time));
  }
}

TEST_F(JamWritingTest, AMessageWithoutRecipientIsStillFound) {
  auto base = Created();
  Compose(*base, "Text\r", "");
  ASSERT_EQ(base->SaveMessage(), 0);
  // All ones in this dword mark a deleted record, so the checksum stored for an empty name must be
  // something else or scans would pass the message over.
  EXPECT_NE(fx::DwordAt(fx::ReadAreaFile(".JDX"), 0), 0xFFFFFFFFu);
  EXPECT_EQ(fx::ScanNumbers(*Opened(), 1), (std::vector<int>{1}));
}

// ---- Failures --------------------------------------------------------------------

TEST_F(JamWritingTest, AFailedSaveLeavesTheAreaAsItWasAndCanBeRepeated) {
  fx::Area area;
  area.Add({});
  area.Write();
  auto base = Opened();
  // The short text stays in memory and the long one goes through the spill file, so the two fail
  // at different writes.
  for (const std::size_t size : {5u, 9000u}) {
    // Taken anew for each size, as the save at the end of the first round has changed all three
    // files.
    const Bytes header = fx::ReadAreaFile(".JHR");
    const Bytes text = fx::ReadAreaFile(".JDT");
    const Bytes index = fx::ReadAreaFile(".JDX");
    // The message is composed once. All the failing attempts and the final save work on this same
    // message.
    Compose(*base, std::string(size, 'x'));
    // The writes that fail: the text (for the long text: its rest to the
    // spill file, then, the rest being there from now on, a piece to the
    // text file; three pieces in all), the header, the index record.
    const std::vector<int> failing = size > 4000 ? std::vector<int>{1, 2, 4, 5} : std::vector<int>{1, 2, 3};
    for (int fail : failing) {
      int writes = 0;
      // An empty result lets the operation go ahead. Only writes are counted, so opening or
      // reading files does not shift the numbers.
      platform::SetFaultHook([&writes, fail](platform::FileOp op) -> std::optional<platform::DosError> {
        if (op == platform::FileOp::Write && ++writes == fail) return platform::kDiskWrite;
        return std::nullopt;
      });
      EXPECT_EQ(base->SaveMessage(), platform::kDiskWrite) << size << " " << fail;
      // The hook refers to the local counter and must be gone before that goes out of scope at the
      // end of this round.
      platform::SetFaultHook(nullptr);
      // Equal bytes mean that what had been appended is cut off again and that the counters in the
      // header info are as before.
      EXPECT_EQ(fx::ReadAreaFile(".JHR"), header) << size << " " << fail;
      EXPECT_EQ(fx::ReadAreaFile(".JDT"), text) << size << " " << fail;
      EXPECT_EQ(fx::ReadAreaFile(".JDX"), index) << size << " " << fail;
    }
    ASSERT_EQ(base->SaveMessage(), 0) << size;
    EXPECT_EQ(fx::ReadAreaFile(".JDT").size(), text.size() + size + 2) << size;
    // The count rises by one, so none of the failed attempts has left its mark on it.
    EXPECT_EQ(fx::DwordAt(fx::ReadAreaFile(".JHR"), 12), fx::DwordAt(header, 12) + 1) << size;
  }
}

TEST_F(JamWritingTest, SavingWaitsForTheLockAndWritesNothingWithoutIt) {
  auto base = Created();
  Compose(*base, "Text\r");
  const Bytes header = fx::ReadAreaFile(".JHR");
  // The waits between attempts to get the lock take no time in this test.
  platform::SetDelayForTesting([](unsigned) {});
  {
    // Holds the lock on the header file until the end of this block; the save below runs without
    // it.
    fx::ClassicLockHolder other(fx::AreaFile(".JHR"), 0);
    ASSERT_TRUE(other.Locked());
    // The save gives up in the end and names the lock as the reason. The message stays composed,
    // so the later call can save it as it is.
    EXPECT_EQ(base->SaveMessage(), kJamLockFailed);
  }
  EXPECT_EQ(fx::ReadAreaFile(".JHR"), header);
  EXPECT_EQ(fx::ReadAreaFile(".JDX"), Bytes{});
  EXPECT_EQ(fx::ReadAreaFile(".JDT"), Bytes{});
  ASSERT_EQ(base->SaveMessage(), 0);
  EXPECT_EQ(fx::ScanNumbers(*Opened(), 1), (std::vector<int>{1}));
}

TEST_F(JamWritingTest, ALongTextWithoutASpillFileIsNotSavedCut) {
  auto base = Created();
  // Only creating a file fails, and the spill file is the one that has to be created here; the
  // files of the area exist already.
  platform::SetFaultHook([](platform::FileOp op) -> std::optional<platform::DosError> {
    if (op == platform::FileOp::Create) return platform::kAccessDenied;
    return std::nullopt;
  });
  Compose(*base, std::string(5000, 'x'));
  // The hook is gone before the save, which must fail nevertheless: the message remembers that
  // part of its text was lost.
  platform::SetFaultHook(nullptr);
  EXPECT_EQ(base->LastError(), platform::kAccessDenied);  // reported when the text could not be moved
  EXPECT_EQ(base->SaveMessage(), platform::kAccessDenied);
  EXPECT_EQ(fx::ReadAreaFile(".JDX"), Bytes{});
  EXPECT_EQ(fx::ReadAreaFile(".JDT"), Bytes{});
  Compose(*base, std::string(5000, 'x'));  // a new message starts afresh
  EXPECT_EQ(base->SaveMessage(), 0);
  // 5000 characters with the CR and LF behind them.
  EXPECT_EQ(fx::ReadAreaFile(".JDT").size(), 5002u);
}

TEST_F(JamWritingTest, TextAndSavesOutsideAComposedMessageAreRefused) {
  fx::Area area;
  area.Add({.text = std::string(9000, 't')});
  area.Write();
  auto base = Opened();
  base->ScanFrom(1);
  base->LoadHeader();
  base->BeginTextRead();
  // Beyond 4000 the cursor lies outside the text held in memory. Adding text at that place would
  // write past it, which is why AddText must do nothing unless a message is being composed.
  for (int i = 0; i < 6000; ++i) base->NextTextChar();  // the text cursor is a text-file offset now
  base->AddText("stray");
  EXPECT_EQ(base->SaveMessage(), kJamNotComposing);
  EXPECT_EQ(fx::ReadAreaFile(".JDX"), area.index());
  EXPECT_EQ(fx::ReadAreaFile(".JDT"), area.text());

  Compose(*base, "once\r");
  ASSERT_EQ(base->SaveMessage(), 0);
  // A successful save ends the composing, in contrast to a failed one, which can be repeated.
  EXPECT_EQ(base->SaveMessage(), kJamNotComposing);  // no second copy
  EXPECT_EQ(fx::ScanNumbers(*Opened(), 1), (std::vector<int>{1, 2}));
}

// ---- Rewriting a header ----------------------------------------------------------

TEST_F(JamWritingTest, RewriteHeaderWritesTheFixedPartBackInPlace) {
  fx::Area area;
  area.Add({});
  // The extra subfield makes this header longer than its neighbours, and it must still be there
  // after the fixed part has been written.
  area.Add({.before = {{4, "1:2/3 1"}}});
  area.Add({});
  area.Write();
  auto base = Opened();
  base->GoToPosition(2);
  base->LoadHeader();
  // These three calls change the loaded header in memory; the file changes with RewriteHeader.
  base->FlagReceived(true);
  base->PutCost(77);
  base->PutReplyTo(1);
  base->RewriteHeader();
  EXPECT_EQ(base->LastError(), 0);

  // Everything outside the three fields must stay as it was, the counters in the header info
  // included.
  Bytes expected = area.HeaderFile();
  // Byte 12 of the index is the header offset of the second record.
  const std::uint32_t at = fx::DwordAt(area.index(), 12);
  fx::PutDword(expected, at + 52, fx::DwordAt(expected, at + 52) | 0x8);
  fx::PutWord(expected, at + 72, 77);
  fx::PutDword(expected, at + 24, 1);
  EXPECT_EQ(fx::ReadAreaFile(".JHR"), expected);

  // The header in memory is still that of message 2. Writing it now would put it over message 3,
  // so the call must refuse.
  base->GoToPosition(3);  // another record, its header not loaded
  base->FlagSent(true);
  base->RewriteHeader();
  EXPECT_NE(base->LastError(), 0);
  EXPECT_EQ(fx::ReadAreaFile(".JHR"), expected);
  // The lock on the header file is free again, after the successful rewrite as well as after the
  // refused one.
  EXPECT_FALSE(fx::ClassicLockRefused(fx::AreaFile(".JHR"), 0));
}

}  // namespace
}  // namespace tv::msgbase
