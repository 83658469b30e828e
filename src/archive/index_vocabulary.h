// The words of an archive's full-text index, read through an fts5vocab
// table that the connection makes in its own temp schema: the archive is
// not changed, and one opened read-only will do.
//
// The table reads the index's lists of messages as it passes each word,
// so what it costs follows the messages under the words read, not their
// number: the words beginning with "a" of the benchmark's 100,000
// messages (1,449 words, 1.3 million word-message pairs) take 80 ms, all
// 24,225 words 1.1 s. Each look here reads a range of words, never them
// all.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

struct sqlite3;

namespace pkt {

class IndexVocabulary {
 public:
  // False when the table cannot be made (the reason in sqlite3_errmsg).
  bool open(sqlite3* db);

  // For the words that begin with PREFIX: how many there are, and in how
  // many places of messages (a message for each word it holds) they
  // stand: what a query with PREFIX* reads and merges. The count stops as
  // soon as the places reach `enough`.
  bool under_prefix(std::string_view prefix, int64_t enough, int64_t& words, int64_t& places);

  // Whether the index holds WORD.
  bool holds(std::string_view word, bool& held);

  // Each word that begins with PREFIX, in order, with the number of
  // messages it is in, until `each` returns false.
  bool each_under(std::string_view prefix,
                  const std::function<bool(std::string_view, int64_t)>& each);

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace pkt
