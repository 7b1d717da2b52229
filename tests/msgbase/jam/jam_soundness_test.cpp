// Damaged records between sound ones, built byte by byte: loading reports
// them through LastReadError, deletion leaves them (and everything else)
// untouched, and the area check names the file and offset of the damage.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "jam_fixture.h"
#include "msgbase/jam/jam_msg_base.h"

namespace tv::msgbase {
namespace {

namespace fx = tv::testing::jam_fixture;
using tv::testing::Bytes;

// Message 2 of three is damaged; the offsets are those of the damaged field.
struct Damage {
  // The name becomes part of the test's name, so it has to be unique and may hold only letters,
  // digits and underscores.
  const char* name;
  // Runs on the fixture's buffers once all three messages are in them and before they are written
  // to disk.
  std::function<void(fx::Area&)> apply;
  const char* file;             // where the area check finds it
  // A function, because the place of a header depends on the sizes of those before it and is known
  // only once the area has been built.
  std::function<std::uint64_t(fx::Area&)> offset;
  // GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
  // as the raw bytes of the struct.
  friend void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }
};

constexpr std::size_t kSecond = 1;  // index record of message 2

// Takes a record index counted from 0. An index record is eight bytes with the header's file
// offset in its second dword, so for message 2 this reads at 8 * 1 + 4 = 12.
std::uint32_t HeaderAt(fx::Area& area, std::size_t record) { return fx::DwordAt(area.index(), 8 * record + 4); }
// The headers() buffer starts behind the 1024 bytes of header info, so a file offset of 1024 is
// position 0 in it.
std::size_t InHeaders(fx::Area& area, std::size_t record) { return HeaderAt(area, record) - 1024; }
// Gives an offset in the header file, as the area check reports it. It reads the index, so cases
// that damage the index entry of message 2 cannot use it for their expected offset.
std::uint64_t HeaderField(fx::Area& area, std::size_t field) { return HeaderAt(area, kSecond) + field; }

void Build(fx::Area& area, const std::function<void(fx::Area&)>& damage) {
  for (int i = 1; i <= 3; ++i)
    area.Add({.to = "Fax Person " + std::to_string(i), .text = "Text " + std::to_string(i) + "\r"});
  damage(area);
  area.Write();
}

// A static inside a function is built on first use, so the table does not depend on the order in
// which namespace-scope objects are initialised.
const std::vector<Damage>& Damages() {
  // Offset 12 in the index is the header offset of message 2. In a header, 8 is the subfield
  // length, 48 the message number, 60 and 64 the text's offset and length, and 76 the first
  // subfield. When the index names the header of message 1, the damage is reported at that
  // header's number, which is 1 where 2 is expected. A text length that is too large is reported
  // at 60, where the pair of offset and length begins.
  static const std::vector<Damage> damages = {
      {"BadSignature", [](fx::Area& a) { a.headers()[InHeaders(a, kSecond)] = 'X'; }, "FAXAREA.JHR",
       [](fx::Area& a) { return HeaderField(a, 0); }},
      {"IndexNamesAnotherMessagesHeader", [](fx::Area& a) { fx::PutDword(a.index(), 12, HeaderAt(a, 0)); },
       "FAXAREA.JHR", [](fx::Area& a) { return std::uint64_t{HeaderAt(a, 0)} + 48; }},
      {"HeaderOffsetPastTheFile", [](fx::Area& a) { fx::PutDword(a.index(), 12, 0x7FFFFF00); }, "FAXAREA.JDX",
       [](fx::Area&) { return std::uint64_t{12}; }},
      {"HeaderOffsetInsideTheHeaderInfo", [](fx::Area& a) { fx::PutDword(a.index(), 12, 100); }, "FAXAREA.JDX",
       [](fx::Area&) { return std::uint64_t{12}; }},
      {"SubfieldLengthPastTheFile",
       [](fx::Area& a) { fx::PutDword(a.headers(), InHeaders(a, kSecond) + 8, 0x00100000); }, "FAXAREA.JHR",
       [](fx::Area& a) { return HeaderField(a, 8); }},
      {"SubfieldRunsPastTheSubfieldLength",
       [](fx::Area& a) { fx::PutDword(a.headers(), InHeaders(a, kSecond) + 76 + 4, 5000); }, "FAXAREA.JHR",
       [](fx::Area& a) { return HeaderField(a, 76); }},
      {"TextOffsetPastTheTextFile",
       [](fx::Area& a) { fx::PutDword(a.headers(), InHeaders(a, kSecond) + 60, 90000); }, "FAXAREA.JHR",
       [](fx::Area& a) { return HeaderField(a, 60); }},
      {"TextLengthPastTheTextFile",
       [](fx::Area& a) { fx::PutDword(a.headers(), InHeaders(a, kSecond) + 64, 0xFFFFFFF0); }, "FAXAREA.JHR",
       [](fx::Area& a) { return HeaderField(a, 60); }},
  };
  return damages;
}

// JamTest is already a GoogleTest fixture, so only the parameter interface is added; TestWithParam
// would bring in the Test base a second time.
class JamSoundnessTest : public fx::JamTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(JamSoundnessTest, ADamagedRecordIsReportedOnLoadingAndItsNeighboursAreNot) {
  fx::Area area;
  Build(area, GetParam().apply);
  auto base = Opened();
  std::vector<ErrorCode> errors;
  for (int number = 1; number <= 3; ++number) {
    base->GoToPosition(number);
    base->LoadHeader();
    // The codes differ from case to case, so they are collected here and later compared with zero
    // only.
    errors.push_back(base->LastReadError());
    // The number follows the position, also for the damaged record, and not what the header found
    // there says.
    EXPECT_EQ(base->MessageNumber(), number);
    if (number != 2) {
      EXPECT_EQ(base->RecipientName(), "Fax Person " + std::to_string(number));
      // Reading the text can fail on its own, hence the second look at LastReadError. The empty
      // last line comes from the CR that ends the text.
      EXPECT_EQ(fx::TextLines(*base), (std::vector<std::string>{"Text " + std::to_string(number), ""}));
      EXPECT_EQ(base->LastReadError(), 0) << "after the text of " << number;
    }
  }
  EXPECT_EQ(errors[0], 0);
  EXPECT_NE(errors[1], 0);
  EXPECT_EQ(errors[2], 0);
}

TEST_P(JamSoundnessTest, ADamagedRecordIsNotDeletedAndNothingIsWritten) {
  fx::Area area;
  Build(area, GetParam().apply);
  auto base = Opened();
  const Bytes header = fx::ReadAreaFile(".JHR");
  const Bytes index = fx::ReadAreaFile(".JDX");
  base->GoToPosition(2);
  base->LoadHeader();
  EXPECT_NE(base->DeleteMessage(), 0);
  // Flags are set in memory only. RewriteHeader returns nothing, so its refusal has to be read
  // from LastError.
  base->FlagSent(true);
  base->RewriteHeader();
  EXPECT_NE(base->LastError(), 0);
  EXPECT_EQ(fx::ReadAreaFile(".JHR"), header);
  EXPECT_EQ(fx::ReadAreaFile(".JDX"), index);

  base->GoToPosition(3);  // its sound neighbour still goes
  base->LoadHeader();
  EXPECT_EQ(base->DeleteMessage(), 0);
  // Record 3 starts at byte 8 * 2 = 16; kNone in its first dword marks it as deleted.
  EXPECT_EQ(fx::DwordAt(fx::ReadAreaFile(".JDX"), 16), fx::kNone);
}

TEST_P(JamSoundnessTest, TheAreaCheckNamesTheFileAndOffsetOfTheDamage) {
  fx::Area area;
  Build(area, GetParam().apply);
  // The area is bound but not opened: the check works from the files alone.
  const AreaReport report = Bound()->CheckArea();
  ASSERT_FALSE(report.empty());
  // The damage must be the first entry, ahead of anything that merely follows from it.
  EXPECT_EQ(report.front().file, GetParam().file) << report.front().what;
  EXPECT_EQ(report.front().offset, GetParam().offset(area)) << report.front().what;
  // Besides the damage only the active count, which counted message 2, may be named.
  for (std::size_t i = 1; i < report.size(); ++i)
    EXPECT_EQ(report[i].offset, 12u) << report[i].file << ": " << report[i].what;
}

INSTANTIATE_TEST_SUITE_P(Damages, JamSoundnessTest, ::testing::ValuesIn(Damages()),
                         [](const auto& info) { return std::string(info.param.name); });

using JamDeletionRaceTest = fx::JamTest;
using JamDamagedInfoTest = fx::JamTest;

// Without a JAM header info nothing is changed: its counters would be
// written back over whatever it is.
TEST_F(JamDamagedInfoTest, NeitherDeletionNorSavingWritesIntoAnAreaWithoutAJamHeaderInfo) {
  fx::Area area;
  // Destroys the signature of the header info, while the three messages and their index records
  // stay sound.
  Build(area, [](fx::Area& a) { a.info()[0] = 'X'; });
  const Bytes header = area.HeaderFile();
  auto base = Opened();
  base->GoToPosition(1);
  base->LoadHeader();
  EXPECT_EQ(base->LastReadError(), 0);  // still readable
  EXPECT_EQ(base->DeleteMessage(), kJamDamaged);
  // The refusal must hold for a new message too, before its text or index record reaches the disk.
  base->BeginNewMessage();
  base->PutRecipientName("Fax Person");
  base->AddText("Hello\r");
  EXPECT_EQ(base->SaveMessage(), kJamDamaged);
  EXPECT_EQ(fx::ReadAreaFile(".JHR"), header);
  EXPECT_EQ(fx::ReadAreaFile(".JDX"), area.index());
  EXPECT_EQ(fx::ReadAreaFile(".JDT"), area.text());
}

// Two runs on one area both load a message and delete it: one of them does.
TEST_F(JamDeletionRaceTest, OfTwoDeletionsOfOneMessageExactlyOneSucceeds) {
  fx::Area area;
  Build(area, [](fx::Area&) {});
  auto first = Opened();
  auto second = Opened();
  // Both objects load the message before either deletes it, so the second holds a header that is
  // out of date by then. It has to look at the files again to notice the first deletion.
  for (auto* base : {first.get(), second.get()}) {
    base->GoToPosition(2);
    base->LoadHeader();
  }
  const ErrorCode a = first->DeleteMessage();
  const ErrorCode b = second->DeleteMessage();
  EXPECT_TRUE((a == 0) != (b == 0)) << a << " " << b;
  // The active count at offset 12 of the header info goes from 3 to 2. Counting the same message
  // down twice would leave 1.
  EXPECT_EQ(fx::DwordAt(fx::ReadAreaFile(".JHR"), 12), 2u);
  EXPECT_TRUE(Bound()->CheckArea().empty());
}

}  // namespace
}  // namespace tv::msgbase
