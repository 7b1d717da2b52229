// The area check on byte-built areas: a sound area has no faults, each
// damage of the header info, the index or the counts gives one fault with
// its file and offset, the habits of other software one note, and the check
// writes nothing. (Damaged message
// records are in jam_soundness_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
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

AreaReport Of(const AreaReport& report, Severity severity) {
  AreaReport found;
  for (const AreaProblem& p : report)
    if (p.severity == severity) found.push_back(p);
  return found;
}

// The one note of these messages: the header-only deletion of record 2,
// which the next open finishes.
TEST_F(JamCheckTest, ASoundAreaHasNoFaultsAndNothingIsWritten) {
  fx::Area area(40);
  AddSoundMessages(area);
  area.Write();
  const AreaReport report = Bound()->CheckArea();
  for (const AreaProblem& p : Of(report, Severity::Fault)) ADD_FAILURE() << p.file << " " << p.offset << ": " << p.what;
  const AreaReport notes = Of(report, Severity::Note);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].file + "@" + std::to_string(notes[0].offset), "FAXAREA.JDX@16");
  EXPECT_NE(notes[0].what.find("message 42: deleted in its header"), std::string::npos) << notes[0].what;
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
  Severity severity = Severity::Fault;
  friend void PrintTo(const AreaDamage& damage, std::ostream* out) { *out << damage.name; }
};

class JamCheckDamageTest : public fx::JamTest, public ::testing::WithParamInterface<AreaDamage> {};

// What the sound area's report does not hold already.
TEST_P(JamCheckDamageTest, EachDamageIsOneProblemAtItsPlace) {
  fx::Area area(40);
  AddSoundMessages(area);
  area.Write();
  const AreaReport sound = Bound()->CheckArea();
  GetParam().apply(area);
  area.Write();
  AreaReport added;
  for (const AreaProblem& p : Bound()->CheckArea())
    if (std::find(sound.begin(), sound.end(), p) == sound.end()) added.push_back(p);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].file, GetParam().file) << added[0].what;
  EXPECT_EQ(added[0].offset, GetParam().offset) << added[0].what;
  EXPECT_EQ(added[0].severity, GetParam().severity) << added[0].what;
}

INSTANTIATE_TEST_SUITE_P(
    Damages, JamCheckDamageTest,
    ::testing::Values(
        AreaDamage{"HeaderInfoSignature", [](fx::Area& a) { a.info()[3] = 'X'; }, "FAXAREA.JHR", 0},
        AreaDamage{"ActiveCountOneHigh", [](fx::Area& a) { fx::PutDword(a.info(), 12, a.active() + 1); },
                   "FAXAREA.JHR", 12},
        AreaDamage{"IndexEndsInsideARecord", [](fx::Area& a) { a.index().resize(a.index().size() + 3); },
                   "FAXAREA.JDX", 32},
        // Tossers write other checksums than the JAM one; only a search by
        // recipient reads them.
        AreaDamage{"RecipientChecksum", [](fx::Area& a) { fx::PutDword(a.index(), 0, 0x18); }, "FAXAREA.JDX", 0,
                   Severity::Note},
        AreaDamage{"RecipientChecksumOfTheNameAsWritten",
                   [](fx::Area& a) { fx::PutDword(a.index(), 24, 0xd1981a51); },  // "Long Letter" not lowered
                   "FAXAREA.JDX", 24, Severity::Note},
        // A deletion whose index mark was not written (the count was).
        AreaDamage{"DeletedInTheHeaderAndTheCountOnly",
                   [](fx::Area& a) {
                     fx::PutDword(a.headers(), 52, 0x80800001u);
                     fx::PutDword(a.info(), 12, a.active() - 1);
                   },
                   "FAXAREA.JDX", 0, Severity::Note}),
    [](const auto& info) { return std::string(info.param.name); });

// An area a tosser wrote holds its checksums in every record: one note, at
// the first of them, counts them.
TEST_F(JamCheckTest, OtherRecipientChecksumsGiveOneNote) {
  fx::Area area(40);
  for (int i = 0; i < 4; ++i) area.Add({.to = "Fax Person " + std::to_string(i)});
  for (std::size_t r : {1u, 2u, 3u}) fx::PutDword(area.index(), 8 * r, 0x18 + r);
  area.Write();
  AreaReport report = Bound()->CheckArea();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].severity, Severity::Note);
  EXPECT_EQ(report[0].file + "@" + std::to_string(report[0].offset), "FAXAREA.JDX@8");
  EXPECT_EQ(report[0].what,
            "message 41: recipient checksum is not that of \"Fax Person 1\", nor are those of 2 more messages "
            "(only a search by recipient reads them)");
}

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
