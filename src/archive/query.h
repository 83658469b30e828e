// The query language of pktdump search, for people rather than for SQL:
//
//   word          a word as typed, punctuation and all: C++, don't, x@y,
//                 3.5, Re: are words, never syntax
//   "a phrase"    the words in this order
//   word*         words that begin so ("a phrase"* too)
//   a b           both (AND may stand between them)
//   a OR b        either; OR binds closer than the blank: a b OR c is
//                 a and (b or c)
//   -a, NOT a     not a
//   from:W  to:W  subject:W           W (a word, word* or "a phrase") in
//                                     INFO[1], INFO[2] or SUBJECT
//   conference:NAME, conf:NAME        that conference, letter case aside
//   date:1994  date:1994-03  date:1994-03-01  date:FROM..TO
//                                     that year, month or day, or FROM to
//                                     TO, both included (either may be
//                                     left out)
//   private:yes  private:no           private messages, or the others
//
// Words match as typed, accents and letter case aside: the full-text
// index keeps letters and digits alone, and a word with symbols ("C++",
// "don't") is looked for as typed (typed_word.h) in the messages the index
// finds for its letters. A field name other than those above is part of a
// word ("http://x" is a word). OR, AND and NOT are operators only in
// capitals. A term repeated beside itself ("a* a*", "a OR a") is said
// once.
//
// The query becomes an FTS5 expression, in which every word is an FTS5
// string, and SQL conditions whose values are bound parameters, never text
// pasted into SQL; a word as typed is a call of pkt_typed (typed_match.h),
// which the connection that runs the query must have. A query of more
// than kMaxQueryTerms words (its operators aside) is refused before it is
// parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pkt {

constexpr size_t kMaxQueryTerms = 256;

enum class SearchOrder : uint8_t {
  kRank,  // best match first (bm25), newest first among equals
  kDate,  // newest first
};

struct SqlQuery {
  // The FTS5 expression the best matches are ranked by: MATCH against the
  // table messages_fts. Empty when nothing of the query can be ranked
  // (filters alone, or words only under NOT).
  std::string match;
  // A condition over the messages table, named `m`; empty for none. Its
  // parameters are plain "?"s, bound in order to `params`.
  std::string where;
  std::vector<std::string> params;
  // The index's words of the query's words that are not under NOT, each
  // once and in the query's order: those a search that finds nothing
  // looks for nearer words of.
  std::vector<std::string> words;
  // The beginnings that the query's word* stand for, as often as the
  // query asks for them (a term repeated beside itself aside): the index
  // reads every word that begins so, each time.
  std::vector<std::string> prefixes;
  // Whether `match` is one FTS5 phrase: a word, word*, "a phrase", or one
  // of these in a field.
  bool one_phrase = false;
};

// False with `error` set to one line that says what cannot be understood.
bool translate_query(std::string_view query, SqlQuery& out, std::string& error);

}  // namespace pkt
