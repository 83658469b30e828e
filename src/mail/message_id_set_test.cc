#include "mail/message_id_set.h"

#include <gtest/gtest.h>

#include "feed/message_id.h"

namespace pkt {
namespace {

TEST(MessageIdSet, AnIdIsHeldOnceHoweverItIsWritten) {
  MessageIdSet ids;
  const std::string ours = message_id_of_hash("0123456789abcdef0123456789abcdef");
  EXPECT_TRUE(ids.insert(message_id_digest(ours)));
  const std::string bare = "0123456789abcdef0123456789abcdef@pktconv.invalid";
  for (const std::string& same : {ours, " " + ours + "\r", ours + " (a comment)", bare}) {
    EXPECT_FALSE(ids.insert(message_id_digest(same))) << same;
  }
  // Another program's ids, and ids that only look like ours.
  for (const char* other : {"<x@example.invalid>",
                            "<0123456789ABCDEF0123456789ABCDEF@pktconv.invalid>",
                            "<0123456789abcdef0123456789abcdeg@pktconv.invalid>", "no brackets"}) {
    EXPECT_TRUE(ids.insert(message_id_digest(other))) << other;
    EXPECT_FALSE(ids.insert(message_id_digest(other))) << other;
  }
  EXPECT_EQ(ids.size(), 5u);
}

// The digest of our own form is the id's hash itself, zero bytes
// included, which the table holds apart from its empty slots.
TEST(MessageIdSet, HoldsEveryDigestAcrossItsGrowth) {
  MessageIdSet ids;
  EXPECT_TRUE(ids.insert(MessageIdDigest{}));
  EXPECT_FALSE(ids.insert(MessageIdDigest{}));
  constexpr uint32_t kMany = 5000;  // past the first table's size, several times
  // Digests whose first bytes are equal land in one slot and its neighbours.
  const auto digest = [](uint32_t n) {
    MessageIdDigest d{};
    for (size_t i = 0; i < 4; ++i) d[12 + i] = static_cast<uint8_t>(n >> (8 * i));
    d[0] = static_cast<uint8_t>(n % 3);
    return d;
  };
  for (uint32_t n = 1; n <= kMany; ++n) ASSERT_TRUE(ids.insert(digest(n))) << n;
  for (uint32_t n = 1; n <= kMany; ++n) ASSERT_FALSE(ids.insert(digest(n))) << n;
  EXPECT_EQ(ids.size(), kMany + 1);
}

}  // namespace
}  // namespace pkt
