// The index snapshot with a page of four records, so that a few records go
// through the scratch file: every change reads back, across pages.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "msgbase/squish/index_snapshot.h"
#include "platform/dos_error.h"
#include "support/temp_dir.h"

namespace tv::msgbase::squish {
namespace {

class IndexSnapshotTest : public tv::testing::TempDirTest {
 protected:
  static SquishIndexRecord Record(std::int32_t id) {
    return SquishIndexRecord{static_cast<std::uint32_t>(1000 + id), id, static_cast<std::uint32_t>(id * 7)};
  }

  static std::vector<std::int32_t> Ids(IndexSnapshot& snapshot) {
    std::vector<std::int32_t> ids;
    for (std::size_t i = 0; i < snapshot.size(); ++i) {
      const SquishIndexRecord record = snapshot.At(i);
      EXPECT_EQ(record.frameOffset, static_cast<std::uint32_t>(1000 + record.uniqueId));
      EXPECT_EQ(record.recipientHash, static_cast<std::uint32_t>(record.uniqueId * 7));
      ids.push_back(record.uniqueId);
    }
    return ids;
  }
};

TEST_F(IndexSnapshotTest, RecordsReadBackAcrossPagesAfterEachChange) {
  IndexSnapshot snapshot(4);
  for (std::int32_t id = 1; id <= 11; ++id) snapshot.PushBack(Record(id));
  EXPECT_EQ(Ids(snapshot), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(snapshot.Back().uniqueId, 11);

  snapshot.Erase(2);  // in the first page: every later page moves
  snapshot.Set(6, Record(70));
  EXPECT_EQ(Ids(snapshot), (std::vector<std::int32_t>{1, 2, 4, 5, 6, 7, 70, 9, 10, 11}));

  snapshot.PopBack();
  snapshot.Truncate(7);
  snapshot.PushBack(Record(12));
  EXPECT_EQ(Ids(snapshot), (std::vector<std::int32_t>{1, 2, 4, 5, 6, 7, 70, 12}));
  EXPECT_EQ(snapshot.At(8).uniqueId, 0);  // past the end
  EXPECT_FALSE(snapshot.Failed());

  snapshot.Clear();
  EXPECT_TRUE(snapshot.empty());
  for (std::int32_t id = 20; id < 26; ++id) snapshot.PushBack(Record(id));
  EXPECT_EQ(Ids(snapshot), (std::vector<std::int32_t>{20, 21, 22, 23, 24, 25}));
}

// A snapshot that fits its page never needs the scratch file; one that does
// not fails without it, and reads as empty records.
TEST_F(IndexSnapshotTest, WithoutAScratchFileOnlyAPageIsHeld) {
  const char* saved = std::getenv("TMPDIR");
  const std::string had = saved != nullptr ? saved : "";
  setenv("TMPDIR", (Dir() / "missing").c_str(), 1);
  IndexSnapshot snapshot(4);
  for (std::int32_t id = 1; id <= 4; ++id) snapshot.PushBack(Record(id));
  EXPECT_EQ(Ids(snapshot), (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_FALSE(snapshot.Failed());
  snapshot.PushBack(Record(5));
  EXPECT_TRUE(snapshot.Failed());
  EXPECT_EQ(snapshot.At(0).uniqueId, 0);
  if (saved != nullptr) setenv("TMPDIR", had.c_str(), 1);
  else unsetenv("TMPDIR");
  platform::TakeIoResult();
}

}  // namespace
}  // namespace tv::msgbase::squish
