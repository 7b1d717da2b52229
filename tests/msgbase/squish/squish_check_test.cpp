// The structural check of a Squish area: a sound byte-built area gives an
// empty report, and each single damage is reported with the file and the
// byte offset where it lies; the check writes nothing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "msgbase/squish/squish_msg_base.h"
#include "squish_fixture.h"
#include "support/temp_dir.h"

namespace tv::msgbase {
namespace {

using namespace tv::squish_test;
using tv::testing::ReadBytes;

// Builds an area of three messages followed by one free frame in memory. Nothing reaches the disk
// until a test calls Write, so a test can damage the bytes first and then let the check read them
// back.
class SquishCheckTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The settings are shared by the whole process, so they go back to their defaults before the
    // area is built.
    squish::Settings() = squish::SizeSettings{};
    for (const char* text : {"one\r", "two\r", "three\r"}) {
      FixtureMessage m;
      m.text = text;
      frames.push_back(area.Add(m));
    }
    freeFrame = area.AddFree(120);
  }

  // Uses a new base on each call, so nothing from an earlier check can hide what is on the disk
  // now.
  static AreaReport Check() {
    SquishMsgBase base;
    base.BindArea("fax");
    return base.CheckArea();
  }

  // Gives a failed expectation the full list of problems, one per line.
  static std::string Describe(const AreaReport& report) {
    std::string text;
    for (const AreaProblem& p : report) text += p.file + "@" + std::to_string(p.offset) + ": " + p.what + "\n";
    return text;
  }

  SquishArea area;
  // Byte offsets of the message frames within the data file, in the order of adding.
  std::vector<std::uint32_t> frames;
  std::uint32_t freeFrame = 0;
};

TEST_F(SquishCheckTest, ASoundAreaGivesAnEmptyReportAndNothingIsWritten) {
  area.Write("fax");
  const AreaReport report = Check();
  EXPECT_TRUE(report.empty()) << Describe(report);
  EXPECT_EQ(ReadBytes("fax.SQD"), area.data);
  EXPECT_EQ(ReadBytes("fax.SQI"), area.index);

  // An area without messages is sound too; it replaces the files written above.
  SquishArea empty;
  empty.Write("fax");
  EXPECT_TRUE(Check().empty()) << Describe(Check());
}

// Index records are 12 bytes long, with the frame offset first and the unique id at +4. So 12 is
// the second message's frame offset and 24 + 4 the third message's id.
TEST_F(SquishCheckTest, EachDamageIsReportedWithItsFileAndOffset) {
  const std::uint32_t m1 = frames[0], m2 = frames[1], m3 = frames[2], f = freeFrame;
  const auto size = static_cast<std::uint32_t>(area.data.size());
  const struct {
    const char* damage;
    std::function<void(SquishArea&)> apply;
    const char* file;
    // Where the problem must be reported, which need not be where the damage was done: a count of
    // 5 is also reported at offset 0 of the index, which has only three records.
    std::uint64_t offset;
  } cases[] = {
      {"header length too long", [](SquishArea& a) { PutWord(a.data, kBhLength, 400); }, "fax.SQD", 0},
      {"count above the messages", [](SquishArea& a) { a.SetHeader(kBhCount, 5); }, "fax.SQD", kBhCount},
      {"count above the index", [](SquishArea& a) { a.SetHeader(kBhCount, 5); }, "fax.SQI", 0},
      {"highest position off", [](SquishArea& a) { a.SetHeader(kBhHighest, 7); }, "fax.SQD", kBhHighest},
      {"next unique id in use", [](SquishArea& a) { a.SetHeader(kBhNextId, 2); }, "fax.SQI", 12 + 4},
      {"last frame wrong", [m2](SquishArea& a) { a.SetHeader(kBhLast, m2); }, "fax.SQD", kBhLast},
      {"last free frame wrong", [](SquishArea& a) { a.SetHeader(kBhLastFree, 0); }, "fax.SQD", kBhFirstFree},
      {"end of data past the file", [size](SquishArea& a) { a.SetHeader(kBhEnd, size + 100); }, "fax.SQD", kBhEnd},
      {"end of data inside the header", [](SquishArea& a) { a.SetHeader(kBhEnd, 100); }, "fax.SQD", kBhEnd},
      {"frame signature", [m2](SquishArea& a) { PutDword(a.data, m2 + kFhSignature, 0); }, "fax.SQD", m2},
      {"message frame marked free", [m2](SquishArea& a) { PutWord(a.data, m2 + kFhType, 1); }, "fax.SQD", m2},
      {"previous link", [m1, m3](SquishArea& a) { PutDword(a.data, m3 + kFhPrevious, m1); }, "fax.SQD",
       m3 + kFhPrevious},
      {"message list loops", [m1, m2](SquishArea& a) { PutDword(a.data, m2 + kFhNext, m1); }, "fax.SQD", m1},
      {"frame past the end", [m3](SquishArea& a) { PutDword(a.data, m3 + kFhFrameLength, 900000); }, "fax.SQD",
       m3},
      {"free frame marked message", [f](SquishArea& a) { PutWord(a.data, f + kFhType, 0); }, "fax.SQD", f},
      {"free list leaves the file", [f](SquishArea& a) { PutDword(a.data, f + kFhNext, 900000); }, "fax.SQD",
       900000},
      {"frame in neither list",
       [](SquishArea& a) {
         // Both ends of the free list are cleared, so the header agrees with itself and the only
         // thing left to find is the frame that no list reaches.
         a.SetHeader(kBhFirstFree, 0);
         a.SetHeader(kBhLastFree, 0);
       },
       "fax.SQD", f},
      {"index names message data", [m2](SquishArea& a) { PutDword(a.index, 12, m2 + 40); }, "fax.SQI", 12},
      {"index out of order",
       [m2, m3](SquishArea& a) {
         // Swaps the frame offsets of the second and third records. Both still name real message
         // frames; only the order is wrong, and it is reported at the first record that differs.
         PutDword(a.index, 12, m3);
         PutDword(a.index, 24, m2);
       },
       "fax.SQI", 12},
      {"unique ids not ascending", [](SquishArea& a) { PutDword(a.index, 24 + 4, 1); }, "fax.SQI", 24 + 4},
      {"index short of the count", [](SquishArea& a) { a.index.resize(24); }, "fax.SQI", 0},
      {"index ends inside a record", [](SquishArea& a) { a.index.resize(30); }, "fax.SQI", 24},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh copy, so damages do not add up.
    SquishArea damaged = area;
    c.apply(damaged);
    damaged.Write("fax");
    const AreaReport report = Check();
    // One match is enough, because a single damage can break several rules and lead to further
    // entries.
    const bool found = std::any_of(report.begin(), report.end(), [&c](const AreaProblem& p) {
      return p.file == c.file && p.offset == c.offset;
    });
    EXPECT_TRUE(found) << c.damage << "\n" << Describe(report);
    // The check must leave even a damaged data file as it found it.
    EXPECT_EQ(ReadBytes("fax.SQD"), damaged.data) << c.damage;
  }
}

TEST_F(SquishCheckTest, MissingFilesAreReported) {
  area.Write("fax");
  std::filesystem::remove("fax.SQI");
  AreaReport report = Check();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_NE(report[0].file.find(".SQI"), std::string::npos);
  // Now both files are gone, yet the report still has one entry, and it names the data file rather
  // than the index.
  std::filesystem::remove("fax.SQD");
  report = Check();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_NE(report[0].file.find(".SQD"), std::string::npos);
}

}  // namespace
}  // namespace tv::msgbase
