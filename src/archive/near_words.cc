/*
 * Measures edit distance up to a bound, counting a swap of neighbouring bytes as one edit. It also
 * ranks vocabulary words by that distance and splits a query word into the words the index keeps.
 * NearWords::offer scores each offered term against the held word, sorts, and trims to kNearWords;
 * nearest reads the terms in that order. index_words folds with fold_typed, then cuts at every
 * byte outside a-z, 0-9 and 0x80 and above.
 */
#include "archive/near_words.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "archive/typed_word.h"

namespace pkt {

int edits_within(std::string_view a, std::string_view b, int most) {
  const auto la = static_cast<int>(a.size()), lb = static_cast<int>(b.size());
  // The length gap alone takes that many insertions: "" against "abc" is 3, past a bound of 2.
  if (std::abs(la - lb) > most) return most + 1;
  // Three rows of the table of edits (the one before the last too, for a
  // swap), each ending as soon as no cell is within `most`.
  std::vector<int> before(lb + 1), last(lb + 1), row(lb + 1);
  // Row zero: turning nothing into the first j bytes of b takes j insertions.
  for (int j = 0; j <= lb; ++j) last[j] = j;
  for (int i = 1; i <= la; ++i) {
    row[0] = i;
    int least = row[0];
    for (int j = 1; j <= lb; ++j) {
      const int change = a[i - 1] == b[j - 1] ? 0 : 1;
      int e = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
      // Two neighbouring bytes swapped cost one edit, reached from two rows back: "teh" to "the"
      // is 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        e = std::min(e, before[j - 2] + 1);
      }
      row[j] = e;
      least = std::min(least, e);
    }
    // Once every cell of a row is past `most`, the result is most + 1 at once.
    if (least > most) return most + 1;
    std::swap(before, last);
    std::swap(last, row);
  }
  return std::min(last[lb], most + 1);
}

void NearWords::offer(std::string_view term, long long messages) {
  const int edits = edits_within(word_, term, kNearEdits);
  // Zero edits is the word itself, never a suggestion.
  if (edits > kNearEdits || edits == 0) return;
  near_.push_back({std::string(term), edits, messages});
  auto better = [](const Near& x, const Near& y) {
    return x.edits != y.edits ? x.edits < y.edits : x.messages > y.messages;
  };
  // Stable, so among equal edits and counts the order of offering stands.
  std::stable_sort(near_.begin(), near_.end(), better);
  // Each call adds one entry, so dropping the last keeps at most kNearWords.
  if (near_.size() > kNearWords) near_.pop_back();
}

std::vector<std::string> NearWords::nearest() const {
  std::vector<std::string> out;
  for (const Near& n : near_) out.push_back(n.term);
  return out;
}

std::vector<std::string> index_words(std::string_view word) {
  const std::string folded = fold_typed(word);
  std::vector<std::string> out;
  std::string current;
  for (char c : folded) {
    const auto b = static_cast<uint8_t>(c);
    // Bytes 0x80 and above count as letters, so a multibyte character stays whole inside a word.
    if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || b >= 0x80) {
      current += c;
    } else if (!current.empty()) {
      out.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

}  // namespace pkt
