// The structural check of an Ezycom area against areas built byte by byte:
// a sound area gives an empty report, each single damage the problem with
// its file and byte offset, and the check opens no area and writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "msgbase/ezycom/ezycom_fixture.h"
#include "msgbase/ezycom/ezycom_msg_base.h"

namespace tv::msgbase {
namespace {

namespace fs = std::filesystem;
namespace fx = testing::ezycom_fixture;
using testing::Bytes;
using testing::ReadBytes;
using testing::WriteBytes;

constexpr std::size_t kRecord = fx::kHeaderRecord;
constexpr std::uint8_t kEchoExport = 0x20;
constexpr std::uint8_t kDeleted = 0x01;

fx::Message Named(std::string subject, std::string text) {
  fx::Message m;
  m.subject = std::move(subject);
  m.text = std::move(text);
  return m;
}

// Area 12 with three messages (texts of 4, 4 and 6 bytes, 14 in all), the
// second waiting for export and its area marked, counted 3, with two name
// index entries.
fx::Area SoundArea(const std::string& dir) {
  fx::Area area(dir, 12);
  area.Add(Named("one", "one\r"));
  fx::Message waiting = Named("two", "two\r");
  waiting.msgAttr = kEchoExport;
  area.Add(waiting);
  area.Add(Named("three", "three\r"));
  area.Write();
  Bytes map(1024, 0);
  // Area 12 has byte 12 - 1 = 11 of the map; a live message waiting for export needs it set.
  map[11] = 1;
  WriteBytes(area.ExportMap(), map);
  Bytes counts(2048, 0);
  // The table holds a word for each area, so area 12's count lies at 2 * 11 = 22.
  fx::PutWord(counts, 22, 3);
  WriteBytes(area.CountTable(), counts);
  // Two entries of 8 bytes; their content is arbitrary, and the check accepts it.
  WriteBytes(area.FastIndex(), Bytes(16, 7));
  return area;
}

// Four bytes are replaced. In the count table that covers two words: writing 4 at 22 also puts 0
// in the next area's count, which was 0 before.
void PutDwordInFile(const fs::path& file, std::size_t at, std::uint32_t value) {
  Bytes bytes = ReadBytes(file);
  fx::PutDword(bytes, at, value);
  WriteBytes(file, bytes);
}

void ResizeFile(const fs::path& file, std::size_t size) {
  Bytes bytes = ReadBytes(file);
  bytes.resize(size, 0);
  WriteBytes(file, bytes);
}

struct Where {
  std::string file;
  std::uint64_t offset;
  friend bool operator==(const Where&, const Where&) = default;
};

// The report's order is kept, so a comparison also fails on extra problems or on another order.
std::vector<Where> Places(const AreaReport& report) {
  std::vector<Where> places;
  for (const AreaProblem& problem : report) places.push_back({problem.file, problem.offset});
  return places;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Where.
void PrintTo(const Where& where, std::ostream* os) { *os << where.file << "@" << where.offset; }

class EzycomCheckTest : public testing::TempDirTest {
 protected:
  // The area is bound but not opened: OpenArea() can create missing files and would so hide the
  // damage to be found.
  static AreaReport Check(const std::string& dir) {
    EzycomMsgBase base;
    base.BindArea("0012" + dir + "\\");
    return base.CheckArea();
  }
};

TEST_F(EzycomCheckTest, ASoundAreaGivesAnEmptyReportAndIsLeftAsItWas) {
  fx::Area area = SoundArea("base");
  const std::vector<fs::path> files = {area.HeaderFile(), area.TextFile(), area.FastIndex(), area.ExportMap(),
                                       area.CountTable()};
  std::vector<Bytes> before;
  for (const fs::path& file : files) before.push_back(ReadBytes(file));

  EXPECT_EQ(Check("base"), AreaReport{});
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ReadBytes(files[i]), before[i]) << files[i];
}

// Counts below the number of records, a deleted message still flagged for
// export and an empty area are all sound.
TEST_F(EzycomCheckTest, WhatTheFormatAllowsIsNotReported) {
  fx::Area area = SoundArea("base");
  WriteBytes(area.CountTable(), Bytes(2048, 0));
  Bytes headers = ReadBytes(area.HeaderFile());
  // Message 2's attribute byte is at 186 + 30 = 216. With the deleted bit set, the message no
  // longer calls for an export mark, so the cleared map below is sound.
  headers[kRecord + 30] = kEchoExport | kDeleted;
  WriteBytes(area.HeaderFile(), headers);
  WriteBytes(area.ExportMap(), Bytes(1024, 0));
  EXPECT_EQ(Check("base"), AreaReport{});

  fx::Area empty("empty", 12);
  empty.Write();
  EXPECT_EQ(Check("empty"), AreaReport{});
}

TEST_F(EzycomCheckTest, EachDamageIsReportedWithItsFileAndOffset) {
  struct Case {
    const char* name;
    std::function<void(fx::Area&)> damage;
    // A file that is found is named as on disk, here in upper case; a missing one is named in
    // mixed case, with offset 0. The list is exact, so a second problem from the same damage fails
    // the test.
    std::vector<Where> expected;
  };
  // The texts lie at 0, 4 and 8 of a 14-byte file. Offset 15 is past the end, and length 11 from
  // offset 4 reaches 15, one byte too far. Cut to 10 bytes, the file still holds message 2 (4 + 4
  // = 8) but not message 3 (8 + 6 = 14), so the report points to the length at 2 * 186 + 8 = 380.
  // A part record or entry is reported where it starts, at 558 or 16, and a short table at its
  // actual size.
  const std::vector<Case> cases = {
      {"part record at the end", [](fx::Area& a) { ResizeFile(a.HeaderFile(), 3 * kRecord + 10); },
       {{"MSGH012.BBS", 3 * kRecord}}},
      {"text offset past the text file", [](fx::Area& a) { PutDwordInFile(a.HeaderFile(), kRecord + 4, 15); },
       {{"MSGH012.BBS", kRecord + 4}}},
      {"negative text offset", [](fx::Area& a) { PutDwordInFile(a.HeaderFile(), 2 * kRecord + 4, 0xFFFFFFFF); },
       {{"MSGH012.BBS", 2 * kRecord + 4}}},
      {"text length past the end", [](fx::Area& a) { PutDwordInFile(a.HeaderFile(), kRecord + 8, 11); },
       {{"MSGH012.BBS", kRecord + 8}}},
      {"negative text length", [](fx::Area& a) { PutDwordInFile(a.HeaderFile(), 8, 0xFFFFFFF0); },
       {{"MSGH012.BBS", 8}}},
      {"text file cut short", [](fx::Area& a) { ResizeFile(a.TextFile(), 10); }, {{"MSGH012.BBS", 2 * kRecord + 8}}},
      {"text file missing", [](fx::Area& a) { fs::remove(a.TextFile()); }, {{"MsgT012.BBS", 0}}},
      {"header file missing", [](fx::Area& a) { fs::remove(a.HeaderFile()); }, {{"MsgH012.BBS", 0}}},
      {"count above the records", [](fx::Area& a) { PutDwordInFile(a.CountTable(), 22, 4); },
       {{"MSGCOUNT.BBS", 22}}},
      {"count table short", [](fx::Area& a) { ResizeFile(a.CountTable(), 2000); }, {{"MSGCOUNT.BBS", 2000}}},
      {"count table missing", [](fx::Area& a) { fs::remove(a.CountTable()); }, {{"MsgCount.Bbs", 0}}},
      {"export map not marked", [](fx::Area& a) { WriteBytes(a.ExportMap(), Bytes(1024, 0)); },
       {{"MSGEXPRT.BBS", 11}}},
      {"export map short", [](fx::Area& a) { ResizeFile(a.ExportMap(), 1000); }, {{"MSGEXPRT.BBS", 1000}}},
      {"name index with a part entry", [](fx::Area& a) { ResizeFile(a.FastIndex(), 20); }, {{"MSGFAST.BBS", 16}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Each case gets a base directory of its own, so no damage carries over to the next.
    const std::string dir = "base" + std::to_string(i);
    fx::Area area = SoundArea(dir);
    cases[i].damage(area);
    const AreaReport report = Check(dir);
    EXPECT_EQ(Places(report), cases[i].expected) << cases[i].name;
    for (const AreaProblem& problem : report) EXPECT_FALSE(problem.what.empty()) << cases[i].name;
  }
}

// The check of an area that does not exist creates nothing.
TEST_F(EzycomCheckTest, AMissingAreaIsReportedAndNotCreated) {
  fs::create_directories("base/AREA1");
  // The shared files are missing too, yet only the area's own two files are reported.
  EXPECT_EQ(Places(Check("base")), (std::vector<Where>{{"MsgH012.BBS", 0}, {"MsgT012.BBS", 0}}));
  EXPECT_TRUE(testing::FilesIn("base/AREA1").empty());
  EXPECT_EQ(testing::FilesIn("base"), std::vector<std::string>{"AREA1"});

  EzycomMsgBase noNumber;
  noNumber.BindArea("abcdbase\\");
  // An unusable area number counts as one problem; an empty report would pass for a sound area.
  EXPECT_EQ(noNumber.CheckArea().size(), 1u);
}

}  // namespace
}  // namespace tv::msgbase
