// The rank a search orders its matches by, best first:
//
//   pkt_rank(messages_fts)
//
// is an FTS5 function of the archive's word index that gives what its
// bm25() gives, to the last bit: Okapi BM25 (k1 1.2, b 0.75, every column
// of weight 1), negated so that the best match is the least. It differs in
// how it learns a message's length in words: bm25() looks each one up in
// the index's table of lengths with a statement of its own, a search of
// the table's tree for every match, which was three quarters of the time
// a common word took (56,000 matches in 102,000 messages). pkt_rank reads
// that table (messages_fts_docsize: the row's id, and a varint a column of
// its count of words) with one cursor that walks forward, as the matches
// come in rowid order, and seeks only across a gap.
//
//   pkt_rank(messages_fts, CEILING)
//
// with CEILING a pointer of type kRankCeiling to a double (bound with
// sqlite3_bind_pointer) is the same for every row whose rank is at most
// the double at that moment; for a row whose rank is certainly greater it
// may be less than the rank, but still greater than the ceiling, without
// reading the row's length. Whoever keeps only the best matches, and
// lowers the ceiling as it finds them, is spared most lookups of a common
// word: the rank at length 0 tells most rows from the best.
//
//   pkt_rank(messages_fts, CEILING, ALL)
//
// with ALL a pointer of type kRankAll to a RankAll: where the query is one
// phrase, and the rows it matches are that phrase's, its first row ranks
// them all in one walk of the index, that SQLite's virtual table would
// hand over a row at a time; `walked` says so, `best` holds then what a
// BestMatches(wanted, most) would keep of the rows offered in the order
// they come (of id), and the rows after are not needed. The phrase's
// weight is learnt from the same walk: every row's rank is its weight
// times a part that does not need it, and the best are picked by that
// part, with room for what rounding makes equal, then by rank. A query of
// several phrases is ranked a row at a time as above.
//
// Where the walk is done, the statement goes on with whichever rows the
// caller asks for: their snippets, say, without a second statement that
// would merge a word*'s words again, by
//
//   ... WHERE messages_fts MATCH ? AND pkt_rank_shown(ALL, rowid, 1)
//
// The lengths come from the export's packed table (message_words.h) where
// it knows them.
//
// It lives on the connection it is made on, which one thread uses at a
// time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/best_matches.h"

struct sqlite3;

namespace pkt {

constexpr const char* kRankCeiling = "pkt_rank_ceiling";
constexpr const char* kRankAll = "pkt_rank_all";

struct RankAll {
  size_t wanted = 0, most = 0;
  std::vector<RankedMatch> best;
  int64_t matches = 0;  // rows walked
  bool walked = false;
  bool tied = false;  // more than `most` tie: `best` is not to be used
  // Ids, in rising order, that pkt_rank_shown(ALL, rowid, BEFORE) is 1
  // for once walked; before the walk it gives BEFORE.
  std::vector<int64_t> shown;
};

// False when SQLite has no FTS5 or could not make it.
bool make_match_rank(sqlite3* db);

}  // namespace pkt
