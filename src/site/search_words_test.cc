/*
 * Checks search_words through its vector form. A table of texts and their expected words covers
 * trimming, ASCII, Latin and Greek folding, every kind of blank and letterless runs. A second test
 * shows that a run one byte over kMaxSearchWord is dropped, while a lone invalid byte stays a
 * word.
 */
#include "site/search_words.h"

#include <gtest/gtest.h>

namespace pkt {
namespace {

TEST(SearchWords, SplitsAndFoldsAsTyped) {
  const struct {
    const char* text;
    std::vector<std::string> words;
  } kCases[] = {
      {"I like C++.", {"i", "like", "c++"}},
      {"(don't) x@y, 3.5!", {"don't", "x@y", "3.5"}},
      {"Re: Müller ÇA", {"re", "muller", "ca"}},
      {"ΣΩ Straße", {"σω", "straße"}},
      {"==== ---- *** \"\"", {}},
      {"  tabs\tand\nlines  ", {"tabs", "and", "lines"}},
      {"http://x/y-z", {"http://x/y-z"}},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> words;
    search_words(c.text, words);
    EXPECT_EQ(words, c.words) << c.text;
  }
}

TEST(SearchWords, LeavesOutOverlongRunsAndBadBytesAlone) {
  std::vector<std::string> words;
  search_words(std::string(kMaxSearchWord + 1, 'a') + " ok \xC3 end", words);
  EXPECT_EQ(words, (std::vector<std::string>{"ok", "\xC3", "end"}));
}

}  // namespace
}  // namespace pkt
