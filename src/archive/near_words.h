// The words of an archive's index nearest to a word it does not hold, for
// a search that found nothing: "templtes" is one edit from "templates".
//
// An edit puts in, takes out or changes one byte, or swaps two next to
// each other. Words are compared as the index keeps them (folded as
// typed_word.h folds them, letters and digits alone).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pkt {

// Suggestions end at the nearest few; words further than kNearEdits are
// none.
constexpr int kNearEdits = 2;
// A shorter word is two edits from too many to guess at.
constexpr size_t kNearShortest = 3;
constexpr size_t kNearWords = 3;
// The words of a query that are guessed at, the first missing ones.
constexpr size_t kWordsGuessed = 3;

// The edits between A and B when they are at most `most` apart, else
// most + 1.
int edits_within(std::string_view a, std::string_view b, int most);

// Collects the words nearest to one word as the vocabulary passes by: the
// fewest edits first, then the words in more messages, then in the
// vocabulary's order.
class NearWords {
 public:
  explicit NearWords(std::string word) : word_(std::move(word)) {}

  const std::string& word() const { return word_; }
  // A word of the vocabulary, with the count of messages it is in.
  void offer(std::string_view term, long long messages);
  // The nearest, at most kNearWords of them.
  std::vector<std::string> nearest() const;

 private:
  struct Near {
    std::string term;
    int edits;
    long long messages;
  };
  std::string word_;
  std::vector<Near> near_;
};

// The index's words of a query's word (as typed, folded or not): its runs
// of letters and digits (every character outside ASCII a letter), folded.
std::vector<std::string> index_words(std::string_view word);

}  // namespace pkt
