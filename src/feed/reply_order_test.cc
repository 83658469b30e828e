#include "feed/reply_order.h"

#include <gtest/gtest.h>

namespace pkt {
namespace {

// The messages, named by one letter each in date order, and each one's
// parent ("-" for none): the order shown, each as letter and depth.
std::string shown(std::string_view parents) {
  std::vector<std::string> hashes, of;
  for (size_t i = 0; i < parents.size(); ++i) {
    hashes.emplace_back(1, static_cast<char>('a' + i));
    of.emplace_back(parents[i] == '-' ? "" : std::string(1, parents[i]));
  }
  std::string out;
  for (const ReplyPlace& p : reply_order(hashes, of)) {
    out += hashes[p.index] + std::to_string(p.depth);
    out += p.parent < 0 ? "" : "<" + hashes[static_cast<size_t>(p.parent)];
    out += " ";
  }
  return out;
}

TEST(ReplyOrder, RepliesFollowWhatTheyAnswerDepthFirstByDate) {
  const struct {
    std::string_view parents, order;
  } kCases[] = {
      {"", ""},
      // All answer the first: date order.
      {"-aaa", "a0 b1<a c1<a d1<a "},
      // A chain, and a reply to the first that comes after it.
      {"-abca", "a0 b1<a c2<b d3<c e1<a "},
      // Replies to one message by date, a later reply to an early one
      // under it.
      {"-aabb", "a0 b1<a d2<b e2<b c1<a "},
      // A parent the conversation does not hold, and two first messages:
      // trees of their own, by date.
      {"-zab-", "a0 c1<a b0 d1<b e0 "},
      // A loop (no archive makes one) still shows every message once.
      {"cab", "a0 b1<a c2<b "},
  };
  for (const auto& c : kCases) EXPECT_EQ(shown(c.parents), c.order) << c.parents;
}

}  // namespace
}  // namespace pkt
