// The area check on byte-built areas: a sound area gives an empty report,
// each damage of the header info, the index or the counts one problem with
// its file and offset, and the check writes nothing. (Damaged message
// records are in jam_soundness_test.cpp.)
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

using JamCheckTest = fx::JamTest;

// Two of the four messages are live, so the active count is 2. The second is deleted only by its
// index checksum 0xFFFFFFFF, the third only by bit 31 of its header attributes; a sound area may
// hold either kind.
void AddSoundMessages(fx::Area& area) {
  area.Add({.to = "Fax Person", .before = {{7, "Editor 1.0"}}, .after = {{2001, "200/1 200/2"}}});
  area.Add({.deletedInIndex = true});
  area.Add({.attributes = 0x80000000});  // deleted by its header
  area.Add({.to = "Long Letter", .text = std::string(5000, 'x') + "\r"});
}

TEST_F(JamCheckTest, ASoundAreaGivesAnEmptyReportAndNothingIsWritten) {
  fx::Area area(40);
  AddSoundMessages(area);
  area.Write();
  const AreaReport report = Bound()->CheckArea();
  for (const AreaProblem& p : report) ADD_FAILURE() << p.file << " " << p.offset << ": " << p.what;
  EXPECT_EQ(fx::ReadAreaFile(".JHR"), area.HeaderFile());
  EXPECT_EQ(fx::ReadAreaFile(".JDX"), area.index());
}

TEST_F(JamCheckTest, AnAreaWrittenThroughTheInterfaceIsSound) {
  std::filesystem::create_directories(fx::kDir);
  auto base = Bound();
  ASSERT_EQ(base->CreateArea(0, 0), 0);
  ASSERT_EQ(base->OpenArea(), 0);
  // The rounds cover an empty text, 3000 characters without a recipient, and 6000 characters.
  for (int i = 0; i < 3; ++i) {
    base->BeginNewMessage();
    base->PutRecipientName(i == 1 ? "" : "Fax Person");
    base->PutSubject("5551234/Hi");
    base->AddControlLine("\x01MSGID: 1:2/3 1234abcd");
    base->AddText(std::string(i * 3000, 'y'));
    ASSERT_EQ(base->SaveMessage(), 0);
  }
  // Deletes the middle message, the one without a recipient, so the check also meets a deletion
  // made by the base itself.
  base->GoToPosition(2);
  base->LoadHeader();
  ASSERT_EQ(base->DeleteMessage(), 0);
  EXPECT_EQ(base->CheckArea(), AreaReport{});
}

struct AreaDamage {
  const char* name;
  std::function<void(fx::Area&)> apply;
  const char* file;
  std::uint64_t offset;
  // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
  // bytes of the struct.
  friend void PrintTo(const AreaDamage& damage, std::ostream* out) { *out << damage.name; }
};

class JamCheckDamageTest : public fx::JamTest, public ::testing::WithParamInterface<AreaDamage> {};

TEST_P(JamCheckDamageTest, EachDamageIsOneProblemAtItsPlace) {
  fx::Area area(40);
  AddSoundMessages(area);
  // The damage comes after the last Add, which updates the active count itself, and before Write,
  // which puts the bytes on disk.
  GetParam().apply(area);
  area.Write();
  const AreaReport report = Bound()->CheckArea();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].file, GetParam().file) << report[0].what;
  EXPECT_EQ(report[0].offset, GetParam().offset) << report[0].what;
}

// The expected offset is where the damaged item starts, not always the changed byte: altering
// signature byte 3 is reported at 0. Four records fill 4 * 8 = 32 index bytes, so the torn one
// starts at 32. The active count is 2 as built and stored as 3.
INSTANTIATE_TEST_SUITE_P(
    Damages, JamCheckDamageTest,
    ::testing::Values(
        AreaDamage{"HeaderInfoSignature", [](fx::Area& a) { a.info()[3] = 'X'; }, "FAXAREA.JHR", 0},
        AreaDamage{"ActiveCountOneHigh", [](fx::Area& a) { fx::PutDword(a.info(), 12, a.active() + 1); },
                   "FAXAREA.JHR", 12},
        AreaDamage{"IndexEndsInsideARecord", [](fx::Area& a) { a.index().resize(a.index().size() + 3); },
                   "FAXAREA.JDX", 32},
        AreaDamage{"RecipientChecksum", [](fx::Area& a) { fx::PutDword(a.index(), 0, 12345); }, "FAXAREA.JDX", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JamCheckTest, AMissingFileIsNamed) {
  fx::Area area;
  area.Add({});
  area.Write();
  std::filesystem::remove(fx::AreaFile(".JDT"));
  const AreaReport report = Bound()->CheckArea();
  ASSERT_EQ(report.size(), 1u);
  // Matches only parts of the file name and the message, which leaves the extension and the
  // surrounding wording free.
  EXPECT_NE(report[0].file.find("FAXAREA"), std::string::npos);
  EXPECT_NE(report[0].what.find("cannot be opened"), std::string::npos);
}

}  // namespace
}  // namespace tv::msgbase
