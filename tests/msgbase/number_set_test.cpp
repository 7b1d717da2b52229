/*
 * Checks NumberSet against a std::set that holds the same numbers. Each case is shuffled and added
 * to both, and the result of every Add must match that of the insert. ExpectSameAs then compares
 * the count, the nearest number on either side of many probes, and the order of a full visit.
 */
#include "msgbase/number_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace tv::msgbase {
namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Every answer of the set against std::set over the same numbers, probed at
// each number, its neighbours and the ends of the range.
void ExpectSameAs(const NumberSet& numbers, const std::set<std::int32_t>& reference) {
  ASSERT_EQ(numbers.Count(), reference.size());
  std::vector<std::int32_t> probes = {kMin, kMin + 1, -1, 0, 1, 65535, 65536, kMax - 1, kMax};
  for (const std::int32_t n : reference) {
    probes.push_back(n);
    // The guards keep the neighbours from overflowing at the ends of the range.
    if (n > kMin) probes.push_back(n - 1);
    if (n < kMax) probes.push_back(n + 1);
  }
  for (const std::int32_t probe : probes) {
    const auto after = reference.lower_bound(probe);
    EXPECT_EQ(numbers.AtOrAfter(probe), after == reference.end() ? std::nullopt : std::optional(*after)) << probe;
    // upper_bound finds the first number above the probe, so the one before it is the largest not
    // above it. If that is already begin(), there is none, and stepping back would be undefined.
    const auto before = reference.upper_bound(probe);
    EXPECT_EQ(numbers.AtOrBefore(probe), before == reference.begin() ? std::nullopt : std::optional(*std::prev(before)))
        << probe;
  }
  std::vector<std::int32_t> visited;
  numbers.ForEach([&](std::int32_t n) { visited.push_back(n); });
  EXPECT_EQ(visited, std::vector<std::int32_t>(reference.begin(), reference.end()));
}

struct NumbersCase {
  const char* name;
  std::vector<std::int32_t> numbers;
};

std::vector<std::int32_t> Range(std::int32_t first, std::int32_t count, std::int32_t step = 1) {
  std::vector<std::int32_t> numbers;
  for (std::int32_t i = 0; i < count; ++i) numbers.push_back(first + i * step);
  return numbers;
}

class NumberSetTest : public ::testing::TestWithParam<NumbersCase> {};

TEST_P(NumberSetTest, AnswersAsAnOrderedSetOfTheSameNumbers) {
  std::vector<std::int32_t> numbers = GetParam().numbers;
  // The fixed seed gives the same order on each run, so a failure can be repeated.
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));  // the order a directory gives
  NumberSet set;
  std::set<std::int32_t> reference;
  // A number listed twice must be refused the second time, as insert does.
  for (const std::int32_t n : numbers) EXPECT_EQ(set.Add(n), reference.insert(n).second) << n;
  ExpectSameAs(set, reference);
}

// Chunks are 65536 numbers wide: 60000 to 69999 puts 5536 in one and 4464 in the next. The step of
// 13 shares no factor with a power of two, so its numbers fall on every bit position of a word.
INSTANTIATE_TEST_SUITE_P(
    Sets, NumberSetTest,
    ::testing::Values(NumbersCase{"Empty", {}},
                      NumbersCase{"TheEndsOfTheRangeAndZero", {kMin, -1, 0, 1, kMax}},
                      NumbersCase{"ADenseRunThatBecomesABitmapAcrossTwoChunks", Range(60000, 10000)},
                      NumbersCase{"NumbersListedTwice", {5, 5, 70000, 70000, 4}},
                      NumbersCase{"OneNumberInEachOfManyChunks", Range(-3000000, 100, 65536)},
                      NumbersCase{"ABitmapWithGapsAtItsWordEdges", Range(64, 5000, 13)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tv::msgbase
