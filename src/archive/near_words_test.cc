/*
 * Tests the bounded edit count, the ranking NearWords keeps, and how index_words splits a typed
 * word into the index's words.
 */
#include "archive/near_words.h"

#include <gtest/gtest.h>

namespace pkt {
namespace {

TEST(NearWords, CountsEditsUpToABound) {
  const struct {
    const char* a;
    const char* b;
    int edits;  // 3: more than 2
  } cases[] = {
      {"templtes", "templates", 1}, {"templates", "templtes", 1}, {"ruler", "rular", 1},
      {"teh", "the", 1},            {"abcd", "badc", 2},          {"ruler", "rulers", 1},
      {"", "ab", 2},                {"", "abc", 3},               {"harvest", "harvest", 0},
      {"computer", "commuter", 1},  {"kitten", "sitting", 3},     {"a", "zzzzz", 3},
  };
  // The bound is 2, so 3 reads as "more than two": "kitten" to "sitting" and "" to "abc" both give
  // 3.
  for (const auto& c : cases) EXPECT_EQ(edits_within(c.a, c.b, 2), c.edits) << c.a << " " << c.b;
}

TEST(NearWords, KeepsTheFewestEditsThenTheCommonestWords) {
  NearWords near("templtes");
  // Zero edits is dropped, whatever its count of messages.
  near.offer("templtes", 9);  // the word itself is no suggestion
  near.offer("temples", 5);
  near.offer("tamples", 50);
  near.offer("templates", 2);
  near.offer("zebra", 100);
  near.offer("temptes", 7);
  // One edit each, the commonest first; "tamples" (two) is left out.
  EXPECT_EQ(near.nearest(), (std::vector<std::string>{"temptes", "temples", "templates"}));
}

TEST(NearWords, SplitsAWordAsTheIndexDoes) {
  // The pluses part no word, so "C++" leaves "c" alone.
  EXPECT_EQ(index_words("C++"), (std::vector<std::string>{"c"}));
  EXPECT_EQ(index_words("Don't x@Y.net"), (std::vector<std::string>{"don", "t", "x", "y", "net"}));
  EXPECT_EQ(index_words("M\xC3\x9CLLER"), (std::vector<std::string>{"muller"}));
  // No letter or digit at all gives no words.
  EXPECT_EQ(index_words("+++"), (std::vector<std::string>{}));
}

}  // namespace
}  // namespace pkt
