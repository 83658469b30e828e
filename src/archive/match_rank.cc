#include "archive/match_rank.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "archive/message_words.h"

namespace pkt {

namespace {

constexpr double kK1 = 1.2;
constexpr double kB = 0.75;

// A row a little ahead is reached by stepping to it, cheaper than a seek
// up to about this many rows.
constexpr int64_t kStepAhead = 16;

// What a query's rank needs of the whole index, learnt at its first row,
// and the cursor over the lengths of the messages.
struct QueryRank {
  std::vector<double> idf, freq;
  bool weighed = false;  // idf holds the phrases' weights
  double rows = 0, average_length = 0;
  MessageWordsReader packed;        // most rows' lengths
  sqlite3_stmt* lengths = nullptr;  // SELECT id, sz ... WHERE id >= ?1: the others'
  bool on_row = false;              // `lengths` stands on a row
  int64_t row = 0;                  // its id

  ~QueryRank() { sqlite3_finalize(lengths); }

  // The words of message `id`, all columns together; false when the
  // table has no row for it, or reading it failed (`rc`).
  bool length_of(int64_t id, int& words, int& rc) {
    if (!on_row || row > id || id - row > kStepAhead) {
      sqlite3_reset(lengths);
      if ((rc = sqlite3_bind_int64(lengths, 1, id)) != SQLITE_OK) return false;
      on_row = false;
      row = id - 1;
    }
    while (row < id) {
      rc = sqlite3_step(lengths);
      on_row = rc == SQLITE_ROW;
      if (!on_row) {
        if (rc == SQLITE_DONE) rc = SQLITE_CORRUPT_VTAB;
        return false;
      }
      row = sqlite3_column_int64(lengths, 0);
    }
    rc = SQLITE_OK;
    if (row != id) {
      rc = SQLITE_CORRUPT_VTAB;
      return false;
    }
    words = static_cast<int>(
        docsize_words(static_cast<const uint8_t*>(sqlite3_column_blob(lengths, 1)),
                      static_cast<size_t>(sqlite3_column_bytes(lengths, 1))));
    return true;
  }
};

int count_row(const Fts5ExtensionApi*, Fts5Context*, void* hits) {
  ++*static_cast<int64_t*>(hits);
  return SQLITE_OK;
}

// The weight of a phrase that `hits` rows of the index match, as bm25()
// has it.
double weight_of(const QueryRank& q, int64_t hits) {
  const double idf = std::log((q.rows - static_cast<double>(hits) + 0.5) /
                              (static_cast<double>(hits) + 0.5));
  return idf <= 0.0 ? 1e-6 : idf;
}

// Each phrase's weight, from a pass that counts its rows.
int weigh(const Fts5ExtensionApi* api, Fts5Context* fts, QueryRank& q) {
  for (size_t i = 0; i < q.idf.size(); ++i) {
    int64_t hits = 0;
    if (const int rc = api->xQueryPhrase(fts, static_cast<int>(i), &hits, count_row);
        rc != SQLITE_OK) {
      return rc;
    }
    q.idf[i] = weight_of(q, hits);
  }
  return SQLITE_OK;
}

int start(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3* db, QueryRank& q) {
  const int phrases = api->xPhraseCount(fts);
  q.idf.assign(static_cast<size_t>(phrases), 0);
  q.freq.assign(static_cast<size_t>(phrases), 0);
  sqlite3_int64 rows = 0, tokens = 0;
  int rc = api->xRowCount(fts, &rows);
  if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
  if (rc != SQLITE_OK) return rc;
  q.rows = static_cast<double>(rows);
  q.average_length = static_cast<double>(tokens) / static_cast<double>(rows);
  if ((rc = q.packed.open(db)) != SQLITE_OK) return rc;
  return sqlite3_prepare_v2(db, "SELECT id, sz FROM messages_fts_docsize WHERE id >= ?1", -1,
                            &q.lengths, nullptr);
}

// The terms in the order and grouping bm25() sums them in, so that equal
// ranks stay equal and the order of matches is bm25()'s. of each phrase and of its length.
double rank_of(const QueryRank& q, double length) {
  double score = 0.0;
  for (size_t i = 0; i < q.idf.size(); ++i) {
    score += q.idf[i] * ((q.freq[i] * (kK1 + 1.0)) /
                         (q.freq[i] + kK1 * (1 - kB + kB * length / q.average_length)));
  }
  return -1.0 * score;
}

// The rank of the row `fts` stands on: its phrases counted into
// q.freq, its length read unless the rank at length 0 is past `ceiling`
// already, in which case that is the rank given.
int rank_row(const Fts5ExtensionApi* api, Fts5Context* fts, QueryRank& q, const double* ceiling,
             double& rank) {
  std::fill(q.freq.begin(), q.freq.end(), 0.0);
  int instances = 0;
  int rc = api->xInstCount(fts, &instances);
  for (int i = 0; rc == SQLITE_OK && i < instances; ++i) {
    int phrase = 0, column = 0, offset = 0;
    rc = api->xInst(fts, i, &phrase, &column, &offset);
    if (rc == SQLITE_OK) q.freq[static_cast<size_t>(phrase)] += 1.0;
  }
  if (rc != SQLITE_OK) return rc;
  // Every term of the sum shrinks as the length grows, and so does their
  // sum, in floating point too: the rank at length 0 is the least the row
  // can have. A row whose least is past the ceiling is not looked up.
  if (ceiling) {
    if (const double least = rank_of(q, 0.0); least > *ceiling) {
      rank = least;
      return SQLITE_OK;
    }
  }
  const int64_t id = api->xRowid(fts);
  int words = 0;
  if (const int64_t packed = q.packed.words(id, rc); packed >= 0) {
    words = static_cast<int>(packed);
  } else if (rc == SQLITE_OK && !q.length_of(id, words, rc) && rc == SQLITE_OK) {
    rc = SQLITE_CORRUPT_VTAB;
  }
  if (rc == SQLITE_OK) rank = rank_of(q, static_cast<double>(words));
  return rc;
}

struct Walk {
  QueryRank* q;
  BestMatches* loose;
  int64_t matches = 0;
  bool tied = false;
};

// A row of the one phrase's own query: its rows are the query's, and in
// it the phrase is phrase 0 as it is in the query. Its weight taken as 1,
// the rank is minus the part that does not need it, to the bit.
int walk_row(const Fts5ExtensionApi* api, Fts5Context* fts, void* data) {
  auto* walk = static_cast<Walk*>(data);
  const double ceiling = walk->loose->ceiling();
  double rank = 0;
  if (const int rc = rank_row(api, fts, *walk->q, &ceiling, rank); rc != SQLITE_OK) return rc;
  ++walk->matches;
  if (!walk->loose->offer(rank, api->xRowid(fts))) {
    walk->tied = true;
    return SQLITE_DONE;
  }
  return SQLITE_OK;
}

// Rounding makes a product equal for factors a few units of the last
// place apart; this is far more.
constexpr double kWeightSlack = 0x1p-40;

// All of a one-phrase query's rows ranked and the best picked (see RankAll).
int walk_all(const Fts5ExtensionApi* api, Fts5Context* fts, QueryRank& q, RankAll& all) {
  all.walked = true;
  BestMatches loose(all.wanted, all.most, kWeightSlack);
  Walk walk{&q, &loose};
  q.idf[0] = 1.0;
  if (const int rc = api->xQueryPhrase(fts, 0, &walk, walk_row); rc != SQLITE_OK) return rc;
  all.matches = walk.matches;
  all.tied = walk.tied;
  if (all.tied) return SQLITE_OK;
  // A rank's sum as rank_of() makes it: 0.0 + weight * part, negated.
  q.idf[0] = weight_of(q, walk.matches);
  q.weighed = true;
  BestMatches exact(all.wanted, all.most);
  for (const RankedMatch& m : loose.take()) {
    double score = 0.0;
    score += q.idf[0] * -m.rank;
    if (!exact.offer(-1.0 * score, m.id)) {
      all.tied = true;
      return SQLITE_OK;
    }
  }
  all.best = exact.take();
  return SQLITE_OK;
}

void rank(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* context, int argc,
          sqlite3_value** argv) {
  auto* q = static_cast<QueryRank*>(api->xGetAuxdata(fts, 0));
  int rc = SQLITE_OK;
  if (!q) {
    q = new QueryRank;
    rc = start(api, fts, sqlite3_context_db_handle(context), *q);
    if (rc != SQLITE_OK) {
      delete q;
      sqlite3_result_error_code(context, rc);
      return;
    }
    if ((rc = api->xSetAuxdata(fts, q, [](void* p) { delete static_cast<QueryRank*>(p); })) !=
        SQLITE_OK) {
      sqlite3_result_error_code(context, rc);
      return;
    }
  }
  if (argc > 1 && q->idf.size() == 1 && !q->weighed) {
    if (auto* all = static_cast<RankAll*>(sqlite3_value_pointer(argv[1], kRankAll));
        all && !all->walked) {
      if ((rc = walk_all(api, fts, *q, *all)) != SQLITE_OK) {
        sqlite3_result_error_code(context, rc);
      } else {
        sqlite3_result_null(context);
      }
      return;
    }
  }
  if (!q->weighed) {
    if ((rc = weigh(api, fts, *q)) != SQLITE_OK) {
      sqlite3_result_error_code(context, rc);
      return;
    }
    q->weighed = true;
  }
  const double* ceiling = argc > 0 ? static_cast<const double*>(
                                         sqlite3_value_pointer(argv[0], kRankCeiling))
                                   : nullptr;
  double value = 0;
  if ((rc = rank_row(api, fts, *q, ceiling, value)) != SQLITE_OK) {
    sqlite3_result_error_code(context, rc);
    return;
  }
  sqlite3_result_double(context, value);
}

fts5_api* fts5_of(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_bind_pointer(st, 1, &api, "fts5_api_ptr", nullptr) == SQLITE_OK) {
    sqlite3_step(st);
  }
  sqlite3_finalize(st);
  return api;
}

void rank_shown(sqlite3_context* context, int, sqlite3_value** argv) {
  const auto* all = static_cast<const RankAll*>(sqlite3_value_pointer(argv[0], kRankAll));
  if (!all || !all->walked) {
    sqlite3_result_value(context, argv[2]);
    return;
  }
  sqlite3_result_int(context, std::binary_search(all->shown.begin(), all->shown.end(),
                                                 sqlite3_value_int64(argv[1])));
}

}  // namespace

bool make_match_rank(sqlite3* db) {
  fts5_api* api = fts5_of(db);
  return api && api->xCreateFunction(api, "pkt_rank", nullptr, rank, nullptr) == SQLITE_OK &&
         sqlite3_create_function(db, "pkt_rank_shown", 3, SQLITE_UTF8, nullptr, rank_shown,
                                 nullptr, nullptr) == SQLITE_OK;
}

}  // namespace pkt
