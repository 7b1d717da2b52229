// The structural check of Fido areas built byte by byte: a sound area gives
// an empty report, each single damage exactly its problem with file and
// offset (a habit of other programs a note), and the check writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "msgbase/fido/fido_msg_base.h"
#include "msgbase/fido/msg_fixture.h"
#include "support/temp_dir.h"

namespace tv::msgbase {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::Bytes;
using testing::ReadBytes;
using testing::WriteBytes;
using testing::fido::MsgBytes;
using testing::fido::MsgFixture;

class FidoAreaCheckTest : public testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    fs::create_directory("area");
    // Three spellings of a message file name that must all pass: either case of the extension, and
    // a number written with a $.
    for (const char* name : {"1.msg", "2.MSG", "$1F.msg"}) WriteBytes(fs::path("area") / name, Sound());
    WriteBytes("area/LastRead", Bytes{1, 0, 2, 0});
    WriteBytes("area/AREA.TXT", Bytes{'n', 'o', 't', 'e'});  // other files are no concern
    base.BindArea("area");
  }

  static Bytes Sound() {
    MsgFixture m;
    // The s suffix keeps the final \0 as part of the string; a plain literal would lose it and the
    // text would have no terminator.
    m.text = "\001INTL 1:2/3 1:4/5\rHello\r\0"s;
    return MsgBytes(m);
  }

  // file@offset of each entry, notes marked "note:".
  std::vector<std::string> Problems() {
    std::vector<std::string> found;
    for (const AreaProblem& p : base.CheckArea())
      found.push_back((p.severity == Severity::Note ? "note:" : "") + p.file + "@" + std::to_string(p.offset));
    return found;
  }

  FidoMsgBase base;
};

TEST_F(FidoAreaCheckTest, ASoundAreaGivesAnEmptyReport) { EXPECT_TRUE(base.CheckArea().empty()); }

// As for the files of the other formats: an area directory that is not
// there, or is a file, is a fault.
TEST_F(FidoAreaCheckTest, AnAreaDirectoryThatDoesNotExistIsAFault) {
  WriteBytes("plain", Bytes{'x'});
  for (const char* area : {"nowhere", "plain", "area\\missing\\"}) {
    FidoMsgBase missing;
    missing.BindArea(area);
    const AreaReport report = missing.CheckArea();
    ASSERT_EQ(report.size(), 1u) << area;
    EXPECT_EQ(report[0].severity, Severity::Fault) << area;
    EXPECT_NE(report[0].what.find("does not exist"), std::string::npos) << report[0].what;
    EXPECT_NE(report[0].what.find(area), std::string::npos) << report[0].what;
  }
}

TEST_F(FidoAreaCheckTest, EachDamageIsReportedWithItsFileAndOffset) {
  const auto cutTo = [](std::size_t size) { return [size](Bytes& b) { b.resize(size); }; };
  const auto fill = [](std::size_t at, std::size_t width, char c) {
    return [at, width, c](Bytes& b) { std::fill_n(b.begin() + at, width, c); };
  };
  const auto date = [](std::string text) {
    return [text](Bytes& b) {
      std::fill_n(b.begin() + 144, 20, 0);
      std::copy(text.begin(), text.end(), b.begin() + 144);
    };
  };
  struct Case {
    std::string what;
    std::function<void(Bytes&)> damage;
    std::string problem;  // file@offset
  };
  const Bytes sound = Sound();
  const std::vector<Case> cases = {
      {"empty file", cutTo(0), "2.MSG@0"},
      {"cut in the header", cutTo(150), "2.MSG@150"},
      // Fields that fill their bytes and a text without its NUL are read
      // by every reader: notes.
      {"sender without NUL", fill(0, 36, 'F'), "note:2.MSG@0"},
      {"recipient without NUL", fill(36, 36, 'T'), "note:2.MSG@36"},
      {"subject without NUL", fill(72, 72, 'S'), "note:2.MSG@72"},
      {"date in no form", date("yesterday"), "2.MSG@144"},
      {"month name unknown", date("15 Foo 93  10:00:00"), "2.MSG@144"},
      {"blank date", date(""), "2.MSG@144"},
      {"hour 25", date("01 Jan 86  25:00:00"), "2.MSG@144"},
      {"text without NUL", [](Bytes& b) { b.pop_back(); }, "note:2.MSG@" + std::to_string(sound.size() - 1)},
  };
  for (const Case& c : cases) {
    Bytes damaged = sound;
    c.damage(damaged);
    WriteBytes("area/2.MSG", damaged);
    EXPECT_EQ(Problems(), (std::vector<std::string>{c.problem})) << c.what;
    EXPECT_EQ(ReadBytes("area/2.MSG"), damaged) << c.what;  // nothing written
  }
}

// A date-time that fills its 20 bytes is read whole: a note when it is a
// date, a note and a fault when it is none.
TEST_F(FidoAreaCheckTest, ADateTimeWithoutNulIsJudgedByItsTwentyCharacters) {
  const auto withDate = [](std::string text) {
    Bytes bytes = Sound();
    std::copy(text.begin(), text.end(), bytes.begin() + 144);
    return bytes;
  };
  WriteBytes("area/2.MSG", withDate("01 Jan 86  02:34:56Z"));
  EXPECT_EQ(Problems(), (std::vector<std::string>{"note:2.MSG@144"}));
  WriteBytes("area/2.MSG", withDate(std::string(20, '1')));
  EXPECT_EQ(Problems(), (std::vector<std::string>{"note:2.MSG@144", "2.MSG@144"}));
}

TEST_F(FidoAreaCheckTest, TheDateFormsThatReadAreSound) {
  // Seconds may be missing, month names may be in any case, a weekday may come first, and an
  // all-numeric date may have a four-digit year.
  for (const char* text : {"01 Jan 86  02:34:56", "24 dec 99 23:59", "Mon  1 Jan 86 02:34", "06-09-1989 19:30"}) {
    Bytes bytes = Sound();
    std::fill_n(bytes.begin() + 144, 20, 0);
    std::copy(text, text + std::char_traits<char>::length(text), bytes.begin() + 144);
    WriteBytes("area/2.MSG", bytes);
    EXPECT_TRUE(Problems().empty()) << text;
  }
}

TEST_F(FidoAreaCheckTest, NamesNoScanReadsAndLeftoverTemporaryFilesAreReported) {
  // The content is sound, so only the name can be the reason for the report.
  WriteBytes("area/NOTES.MSG", Sound());
  WriteBytes("area/0002.msg", Sound());  // the number of 2.MSG
  WriteBytes("area/3fa9c01b", Bytes(190, 0));  // a save that never finished
  // The listing is in name order: a scan takes 0002.msg for number 2.
  EXPECT_EQ(Problems(), (std::vector<std::string>{"2.MSG@0", "3fa9c01b@0", "NOTES.MSG@0"}));
  // The first entry is 2.MSG, and its text must name the file that took its number.
  const AreaReport report = base.CheckArea();
  ASSERT_EQ(report.size(), 3u);
  EXPECT_NE(report[0].what.find("0002.msg"), std::string::npos) << report[0].what;
}

}  // namespace
}  // namespace tv::msgbase
