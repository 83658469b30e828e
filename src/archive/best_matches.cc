/*
 * Matches gather unsorted in kept_; offer admits only ranks at or under ceiling() and prunes when
 * the buffer grows, while prune sets bound_ from the wanted-th least rank and drops everything
 * above the ceiling it implies; take prunes once more and hands the vector over.
 */
#include "archive/best_matches.h"

#include <algorithm>

namespace pkt {

BestMatches::BestMatches(size_t wanted, size_t most, double slack)
    : wanted_(wanted), most_(most), slack_(slack) {}

bool BestMatches::offer(double rank, int64_t id) {
  if (wanted_ == 0 || rank > ceiling()) return true;
  kept_.push_back({rank, id});
  // With wanted 2, pruning runs at 68 kept; if ties still leave more than most, offer reports
  // failure.
  if (kept_.size() >= 2 * wanted_ + 64) {
    prune();
    if (kept_.size() > most_) return false;
  }
  return true;
}

void BestMatches::prune() {
  if (wanted_ == 0 || kept_.size() < wanted_) return;
  auto nth = kept_.begin() + static_cast<std::ptrdiff_t>(wanted_ - 1);
  std::nth_element(kept_.begin(), nth, kept_.end(),
                   [](const RankedMatch& a, const RankedMatch& b) { return a.rank < b.rank; });
  // Once set, bound_ only falls or stays, since later offers never exceed the ceiling.
  bound_ = nth->rank;
  full_ = true;
  std::erase_if(kept_, [&](const RankedMatch& m) { return m.rank > ceiling(); });
}

std::vector<RankedMatch> BestMatches::take() {
  prune();
  return std::move(kept_);
}

}  // namespace pkt
