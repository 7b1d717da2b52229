// Squish areas with one unsound record among sound ones: the record's read
// error is reported (LastReadError) while its neighbours read cleanly, a
// deletion writes into no record it has not found sound, and a scan stands
// on every message once and ends, whatever the index names.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "msgbase/squish/squish_msg_base.h"
#include "squish_fixture.h"
#include "support/temp_dir.h"

namespace tv::msgbase {
namespace {

using namespace tv::squish_test;
using tv::testing::ReadBytes;

class SquishDamagedAreaTest : public tv::testing::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    squish::Settings() = squish::SizeSettings{};
    for (const char* text : {"first\r", "second\r", "third\r"}) {
      FixtureMessage m;
      m.text = text;
      frames.push_back(area.Add(m));
    }
    freeFrame = area.AddFree(64);
  }

  static std::unique_ptr<SquishMsgBase> Opened() {
    auto base = std::make_unique<SquishMsgBase>();
    base->BindArea("fax");
    EXPECT_EQ(base->OpenArea(), 0);
    return base;
  }

  // The area with one damage, written to disk.
  SquishArea WriteDamaged(const std::function<void(SquishArea&)>& damage) const {
    SquishArea damaged = area;
    damage(damaged);
    damaged.Write("fax");
    return damaged;
  }

  // LoadHeader, then the whole text; the read error of both.
  static ErrorCode ReadWhole(MsgBase& base) {
    base.LoadHeader();
    if (base.LastReadError() != 0) return base.LastReadError();
    base.BeginTextRead();
    while (!base.AtTextEnd()) base.NextTextLine(78);
    return base.LastReadError();
  }

  SquishArea area;
  std::vector<std::uint32_t> frames;
  std::uint32_t freeFrame = 0;
};

// The damages of the middle message's header: a deletion leaves every byte
// as it was.
TEST_F(SquishDamagedAreaTest, AnUnsoundHeaderIsReportedAndItsMessageIsLeftAlone) {
  const std::uint32_t m1 = frames[0], m2 = frames[1];
  const struct {
    const char* damage;
    std::function<void(SquishArea&)> apply;
  } cases[] = {
      {"no frame signature", [m2](SquishArea& a) { PutDword(a.data, m2 + kFhSignature, 0x12345678); }},
      {"a free frame", [m2](SquishArea& a) { PutWord(a.data, m2 + kFhType, 1); }},
      {"index past the end", [](SquishArea& a) { PutDword(a.index, 12, 900000); }},
      {"index inside the base header", [](SquishArea& a) { PutDword(a.index, 12, 100); }},
      {"index into another message's text", [m1](SquishArea& a) { PutDword(a.index, 12, m1 + kFrameHeader + 50); }},
      {"index on the free frame", [this](SquishArea& a) { PutDword(a.index, 12, freeFrame); }},
      {"frame longer than the file", [m2](SquishArea& a) { PutDword(a.data, m2 + kFhFrameLength, 0x7FFFFFF0); }},
  };
  for (const auto& c : cases) {
    const SquishArea damaged = WriteDamaged(c.apply);
    auto base = Opened();
    base->ScanFrom(1);
    EXPECT_EQ(ReadWhole(*base), 0) << c.damage;
    base->ScanNext();
    EXPECT_NE(ReadWhole(*base), 0) << c.damage;
    EXPECT_EQ(base->SenderName(), "") << c.damage;
    EXPECT_NE(base->DeleteMessage(), 0) << c.damage;
    base->ScanNext();
    EXPECT_EQ(ReadWhole(*base), 0) << c.damage;
    EXPECT_EQ(base->MessageNumber(), 3) << c.damage;
    EXPECT_EQ(ReadBytes("fax.SQD"), damaged.data) << c.damage;
    EXPECT_EQ(ReadBytes("fax.SQI"), damaged.index) << c.damage;
  }
}

// The damages of the middle message's text: the header reads, the text is
// read as far as it lies inside its frame and the file, never further.
TEST_F(SquishDamagedAreaTest, AnUnsoundTextRegionIsReportedAndNotReadPastItsFrame) {
  const std::uint32_t m2 = frames[1];
  const struct {
    const char* damage;
    std::function<void(SquishArea&)> apply;
    std::string text;  // what is read of it
  } cases[] = {
      {"message length past the frame", [m2](SquishArea& a) { PutDword(a.data, m2 + kFhMessageLength, 5000); },
       "second\r"},
      {"message length below the header", [m2](SquishArea& a) { PutDword(a.data, m2 + kFhMessageLength, 100); }, ""},
      {"control length past the text", [m2](SquishArea& a) { PutDword(a.data, m2 + kFhControlLength, 999); }, ""},
  };
  for (const auto& c : cases) {
    const SquishArea damaged = WriteDamaged(c.apply);
    auto base = Opened();
    base->ScanFrom(2);
    base->LoadHeader();
    EXPECT_EQ(base->LastReadError(), 0) << c.damage;
    EXPECT_EQ(base->SenderName(), "Joe Caller") << c.damage;
    base->BeginTextRead();
    std::string text;
    for (char ch = base->NextTextChar(); !base->AtTextEnd(); ch = base->NextTextChar()) text += ch;
    EXPECT_EQ(text, c.text) << c.damage;
    EXPECT_NE(base->LastReadError(), 0) << c.damage;
    base->ScanNext();
    EXPECT_EQ(ReadWhole(*base), 0) << c.damage;  // LoadHeader starts afresh
  }
}

// Frames around the message that a deletion would relink must be sound and
// point back at it; otherwise the deletion is refused and writes nothing.
TEST_F(SquishDamagedAreaTest, ADeletionWhoseNeighboursAreUnsoundWritesNothing) {
  const std::uint32_t m1 = frames[0], m2 = frames[1], m3 = frames[2];
  const struct {
    const char* damage;
    std::function<void(SquishArea&)> apply;
  } cases[] = {
      {"previous frame points elsewhere", [m1, m3](SquishArea& a) { PutDword(a.data, m1 + kFhNext, m3); }},
      {"next frame's signature", [m3](SquishArea& a) { PutDword(a.data, m3 + kFhSignature, 0); }},
      {"next link past the end", [m2](SquishArea& a) { PutDword(a.data, m2 + kFhNext, 900000); }},
      {"last free frame is a message", [m1](SquishArea& a) { a.SetHeader(kBhLastFree, m1); }},
      {"last free frame has a next", [this](SquishArea& a) { PutDword(a.data, freeFrame + kFhNext, freeFrame); }},
      {"the frame is the last free frame", [m2](SquishArea& a) { a.SetHeader(kBhLastFree, m2); }},
  };
  for (const auto& c : cases) {
    const SquishArea damaged = WriteDamaged(c.apply);
    auto base = Opened();
    base->ScanFrom(2);
    base->LoadHeader();
    EXPECT_EQ(base->DeleteMessage(), kSquishBadFrame) << c.damage;
    EXPECT_EQ(ReadBytes("fax.SQD"), damaged.data) << c.damage;
    EXPECT_EQ(ReadBytes("fax.SQI"), damaged.index) << c.damage;
  }
}

// The export's loop over an index that names one message twice, or one
// frame under two ids, first past the end: every message is visited once,
// the loop ends, and only sound messages are deleted.
TEST_F(SquishDamagedAreaTest, AScanOverARepeatingIndexVisitsEachMessageOnceAndEnds) {
  const std::uint32_t m2 = frames[1];
  const struct {
    const char* damage;
    std::function<void(SquishArea&)> apply;
  } cases[] = {
      {"same id, first past the end",
       [](SquishArea& a) {
         PutDword(a.index, 12, 900000);
         PutDword(a.index, 12 + 4, 3);
       }},
      {"same frame, two ids", [m2](SquishArea& a) { PutDword(a.index, 24, m2); }},
      {"ids falling", [](SquishArea& a) { PutDword(a.index, 24 + 4, 1); }},
  };
  for (const auto& c : cases) {
    const SquishArea damaged = WriteDamaged(c.apply);
    auto base = Opened();
    std::multiset<std::int32_t> visited;
    int steps = 0;
    for (base->ScanFrom(1); base->ScanFound() && ++steps < 50; base->ScanNext()) {
      visited.insert(base->MessageNumber());
      base->LoadHeader();
      if (base->LastReadError() == 0) base->DeleteMessage();
    }
    EXPECT_LT(steps, 50) << c.damage;
    for (std::int32_t id : visited) EXPECT_EQ(visited.count(id), 1u) << c.damage << " id " << id;
  }
}

}  // namespace
}  // namespace tv::msgbase
