// The set a Squish scan keeps of the messages it stood on.
#include "msgbase/squish/visited_set.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tv::msgbase::squish {
namespace {

TEST(VisitedSetTest, HoldsWhatWasInsertedThroughGrowthAndClear) {
  VisitedSet set;
  EXPECT_FALSE(set.contains(0));
  EXPECT_FALSE(set.contains(7));
  // Zero, the largest value and values that share their low bits, enough to
  // grow the table several times.
  set.insert(0);
  set.insert(0xFFFFFFFFu);
  for (std::uint32_t i = 1; i <= 5000; ++i) set.insert(i * 4096);
  set.insert(4096);  // again
  EXPECT_TRUE(set.contains(0));
  EXPECT_TRUE(set.contains(0xFFFFFFFFu));
  for (std::uint32_t i = 1; i <= 5000; ++i) ASSERT_TRUE(set.contains(i * 4096)) << i;
  EXPECT_FALSE(set.contains(4095));
  EXPECT_FALSE(set.contains(5001 * 4096));

  set.clear();
  EXPECT_FALSE(set.contains(0));
  EXPECT_FALSE(set.contains(4096));
  set.insert(12);
  EXPECT_TRUE(set.contains(12));
}

}  // namespace
}  // namespace tv::msgbase::squish
