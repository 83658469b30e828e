#include "archive/best_matches.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace pkt {
namespace {

// The ids kept of ranks offered as ids 0, 1, 2, ..., in order.
std::vector<int64_t> kept(size_t wanted, const std::vector<double>& ranks) {
  BestMatches best(wanted, 1000);
  for (size_t i = 0; i < ranks.size(); ++i) EXPECT_TRUE(best.offer(ranks[i], static_cast<int64_t>(i)));
  std::vector<int64_t> ids;
  for (const RankedMatch& m : best.take()) ids.push_back(m.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

TEST(BestMatches, KeepsTheLeastRanksAndWhatTiesWithTheLast) {
  // Enough offers that the choice is made while they come, not at the end.
  std::vector<double> many(500, 9.0);
  many[7] = 1.0;
  many[300] = 2.0;
  many[499] = 2.0;
  many[0] = 3.0;
  const struct {
    size_t wanted;
    std::vector<double> ranks;
    std::vector<int64_t> ids;
  } cases[] = {
      {2, {5, 1, 4, 2, 3}, {1, 3}},
      {2, {5, 1, 2, 4, 2}, {1, 2, 4}},        // ties with the last place, all kept
      {1, {3, 3, 3}, {0, 1, 2}},
      {3, {1, 2}, {0, 1}},                    // fewer than wanted
      {0, {1, 2}, {}},
      {4, many, {0, 7, 300, 499}},
      {3, many, {7, 300, 499}},
      {2, many, {7, 300, 499}},
  };
  for (const auto& c : cases) EXPECT_EQ(kept(c.wanted, c.ranks), c.ids) << c.wanted;
}

// With slack, also those within that fraction of the last place: ranks
// that a common factor may yet round to a tie.
TEST(BestMatches, KeepsWhatIsWithinItsSlackOfTheLastPlace) {
  BestMatches best(1, 1000, 0.01);
  for (int i = 0; i < 200; ++i) best.offer(i == 50 ? -100.0 : i == 120 ? -99.5 : -90.0 + i, i);
  std::vector<int64_t> ids;
  for (const RankedMatch& m : best.take()) ids.push_back(m.id);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int64_t>{50, 120}));
}

TEST(BestMatches, GivesUpWhenMoreTieThanItHolds) {
  BestMatches best(2, 100);
  bool held = true;
  for (int i = 0; i < 1000 && held; ++i) held = best.offer(1.0, i);
  EXPECT_FALSE(held);
}

TEST(BestMatches, LowersItsCeilingAsBetterMatchesCome) {
  BestMatches best(1, 1000);
  EXPECT_EQ(best.ceiling(), std::numeric_limits<double>::infinity());
  for (int i = 0; i < 200; ++i) best.offer(100.0 - i, i);
  EXPECT_LE(best.ceiling(), 100.0 - 65);  // chosen while they came
  EXPECT_GE(best.ceiling(), 100.0 - 199);
  EXPECT_EQ(best.take().front().id, 199);
}

}  // namespace
}  // namespace pkt
