#include "feed/kept_hashes.h"

#include <gtest/gtest.h>

#include <string>

namespace pkt {
namespace {

std::string hash_of(int n) {
  std::string h(32, '0');
  const std::string digits = std::to_string(n);
  h.replace(32 - digits.size(), digits.size(), digits);
  h[0] = 'f';
  return h;
}

// Each packet's hashes come back by message number, in increasing order;
// a message not kept (left out, or past the budget) is not found, and the
// ones after it still are.
TEST(KeptHashes, FindsEachPacketsHashesByNumber) {
  KeptHashes kept(2);
  for (const int n : {1, 2, 5, 9}) kept.keep(0, n, hash_of(n));
  kept.keep(1, 3, "not a hash");
  KeptHashes::Reader zero(kept, 0), one(kept, 1);
  std::string hash;
  const struct {
    int number;
    bool found;
  } kAsked[] = {{1, true}, {2, true}, {3, false}, {4, false}, {5, true}, {9, true}, {10, false}};
  for (const auto& a : kAsked) {
    EXPECT_EQ(zero.find(a.number, hash), a.found) << a.number;
    if (a.found) {
      EXPECT_EQ(hash, hash_of(a.number));
    }
  }
  EXPECT_FALSE(one.find(3, hash));

  KeptHashes full(1);
  for (size_t n = 1; n <= KeptHashes::kKeptMessages + 1; ++n) {
    full.keep(0, static_cast<int64_t>(n), hash_of(1));
  }
  KeptHashes::Reader reader(full, 0);
  EXPECT_TRUE(reader.find(static_cast<int64_t>(KeptHashes::kKeptMessages), hash));
  EXPECT_FALSE(reader.find(static_cast<int64_t>(KeptHashes::kKeptMessages) + 1, hash));
}

}  // namespace
}  // namespace pkt
