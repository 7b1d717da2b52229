// The area check of a Hudson base: a sound base reports nothing; each damage
// is reported with its file and byte offset; nothing is written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hudson_fixture.h"
#include "msgbase/hudson/hudson_msg_base.h"

namespace tv::msgbase {
namespace {

namespace fx = tv::testing::hudson_fixture;
using fx::HudsonTest;
using tv::testing::Bytes;

// Runs the area check over Hudson files that the fixture builds in memory and then writes out. The
// tests start from one sound base of four messages; damage is done to the bytes in memory, or by
// removing a file once it is on disk, and the report from CheckArea is compared with it. The base
// is bound but not opened, since an open can finish a half-done deletion or cut a partial record
// and so remove the damage under test.
class HudsonCheckTest : public HudsonTest {
 protected:
  // Boards 1 and 2, a deleted message among them, one text of three blocks.
  static fx::Base SoundBase() {
    fx::Base files;
    files.Add({.number = 1, .board = 1});
    // The 601 characters fill blocks of 255, 255 and 91, so MSGTXT.BBS holds six blocks in all and
    // message 4 starts at block 5.
    files.Add({.number = 2, .board = 2, .text = std::string(600, 'x') + "\r"});
    // The flag and the index number 0xFFFF keep this message out of the counters: the total is 3,
    // with 2 on board 1 and 1 on board 2, while the high number still ends at 4.
    files.Add({.number = 3, .board = 1, .msgFlags = 1, .toEntry = "* Deleted *", .indexNumber = 0xFFFF});
    files.Add({.number = 4, .board = 1});
    return files;
  }

  static std::vector<Bytes> AllFiles() {
    std::vector<Bytes> files;
    for (const char* name : {"MSGINFO.BBS", "MSGHDR.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGTXT.BBS"})
      files.push_back(fx::ReadBaseFile(name));
    return files;
  }
};

TEST_F(HudsonCheckTest, ASoundBaseGivesAnEmptyReport) {
  SoundBase().Write();
  EXPECT_EQ(Bound(1)->CheckArea(), AreaReport{});
}

TEST_F(HudsonCheckTest, EachDamageIsReportedWithItsFileAndOffset) {
  struct Case {
    const char* what;
    std::function<void(fx::Base&)> spoil;
    std::string file;
    std::uint64_t offset;
  };
  const Case cases[] = {
      {"messageTotal one high", [](fx::Base& b) { fx::PutWord(b.info(), 4, 4); }, "MSGINFO.BBS", 4},
      {"board 2 count one low", [](fx::Base& b) { fx::PutWord(b.info(), 8, 0); }, "MSGINFO.BBS", 8},
      {"highNumber below a message", [](fx::Base& b) { fx::PutWord(b.info(), 2, 3); }, "MSGINFO.BBS", 2},
      {"lowNumber above a message", [](fx::Base& b) { fx::PutWord(b.info(), 0, 2); }, "MSGINFO.BBS", 0},
      {"info record short", [](fx::Base& b) { b.info().resize(400); }, "MSGINFO.BBS", 0},
      {"header board 0",
       [](fx::Base& b) {
         // Header and index entry change together, and the total and board 1's count each drop by
         // one, so the board byte at 3 * 187 + 26 = 587 is all that is left to report.
         b.headers()[3 * 187 + 26] = 0;
         b.index()[3 * 3 + 2] = 0;
         fx::PutWord(b.info(), 4, 2);
         fx::PutWord(b.info(), 6, 1);
       },
       "MSGHDR.BBS", 3 * 187 + 26},
      {"text beyond MSGTXT.BBS", [](fx::Base& b) { fx::PutWord(b.headers(), 1 * 187 + 10, 9); }, "MSGHDR.BBS",
       1 * 187 + 8},
      {"index number wrong", [](fx::Base& b) { fx::PutWord(b.index(), 3 * 3, 9); }, "MSGIDX.BBS", 9},
      {"index board wrong", [](fx::Base& b) { b.index()[0 * 3 + 2] = 2; }, "MSGIDX.BBS", 2},
      {"index live for a deleted header", [](fx::Base& b) { fx::PutWord(b.index(), 2 * 3, 3); }, "MSGIDX.BBS", 6},
      {"index deleted for a live header", [](fx::Base& b) { fx::PutWord(b.index(), 3 * 3, 0xFFFF); }, "MSGIDX.BBS",
       9},
      {"addressee entry of a deleted header", [](fx::Base& b) { fx::Text(b.toIndex(), 2 * 36, 36, "Fax Person"); },
       "MSGTOIDX.BBS", 72},
      {"number given twice on a board",
       [](fx::Base& b) {
         // Message 4 becomes a second message 1 on board 1. Header and index agree, so only the
         // repetition remains, reported at the later entry, 3 * 3 = 9.
         fx::PutWord(b.headers(), 3 * 187, 1);
         fx::PutWord(b.index(), 3 * 3, 1);
       },
       "MSGIDX.BBS", 9},
      {"index one entry short", [](fx::Base& b) { b.index().resize(9); }, "MSGIDX.BBS", 9},
      {"addressee file one entry long", [](fx::Base& b) { b.toIndex().resize(5 * 36); }, "MSGTOIDX.BBS", 4 * 36},
      {"header file ends in a partial record", [](fx::Base& b) { b.headers().resize(4 * 187 + 20); }, "MSGHDR.BBS",
       4 * 187},
      {"text file ends in a partial block", [](fx::Base& b) { b.text().resize(b.text().size() + 9); }, "MSGTXT.BBS",
       6 * 256},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(fx::kDir);
    fx::Base files = SoundBase();
    c.spoil(files);
    files.Write();
    const std::vector<Bytes> before = AllFiles();
    const AreaReport report = Bound(1)->CheckArea();
    // front() and back() need at least one finding, so an empty report ends the test here.
    ASSERT_FALSE(report.empty()) << c.what;
    EXPECT_EQ(report.front().file, c.file) << c.what << ": " << report.front().what;
    EXPECT_EQ(report.front().offset, c.offset) << c.what << ": " << report.front().what;
    EXPECT_EQ(report.size(), 1u) << c.what << ": " << report.back().what;
    EXPECT_EQ(AllFiles(), before) << c.what;
  }
}

TEST_F(HudsonCheckTest, AMissingFileIsReported) {
  SoundBase().Write();
  // The lost file has to give one finding, not one for each of the four headers left without an
  // addressee entry.
  std::filesystem::remove(fx::BaseFilePath("MSGTOIDX.BBS"));
  const AreaReport report = Bound(1)->CheckArea();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].file, "MSGTOIDX.BBS");
  EXPECT_FALSE(fx::BaseFileExists("MSGTOIDX.BBS"));
}

}  // namespace
}  // namespace tv::msgbase
