// The best of a search's matches, picked as they come: those of the
// `wanted` least ranks, and every match that ties with the last of them,
// so that whoever orders equals by something else (the newest first) sees
// all it has to choose from. What is kept stays bounded: no more than
// about twice `wanted` at a time, ties aside, and at most `most` in all.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace pkt {

struct RankedMatch {
  double rank = 0;
  int64_t id = 0;
};

class BestMatches {
 public:
  // With `slack`, a match is also kept whose rank is past the last place's
  // by at most that fraction of it: for whoever offers ranks that are a
  // factor away from the true ones, which rounding may bring to a tie.
  BestMatches(size_t wanted, size_t most, double slack = 0);

  // False once more than `most` matches tie for the places: the caller
  // picks in another way.
  bool offer(double rank, int64_t id);

  // The rank past which a match is no longer kept: infinity until
  // `wanted` have come.
  double ceiling() const {
    return full_ ? bound_ + slack_ * std::abs(bound_) : std::numeric_limits<double>::infinity();
  }

  // Those kept, in no order; gives them up.
  std::vector<RankedMatch> take();

 private:
  // Down to those of the `wanted` least ranks and their ties.
  void prune();

  size_t wanted_, most_;
  double slack_;
  std::vector<RankedMatch> kept_;
  bool full_ = false;  // `wanted` kept at least: `bound_` holds
  double bound_ = 0;   // the rank a match must not exceed to be kept
};

}  // namespace pkt
