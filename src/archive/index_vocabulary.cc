#include "archive/index_vocabulary.h"

#include <sqlite3.h>

#include <memory>
#include <string>

namespace pkt {

namespace {

struct Finalize {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

bool prepare(sqlite3* db, const char* sql, Statement& st) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  st.reset(raw);
  return rc == SQLITE_OK;
}

bool bind(sqlite3_stmt* st, int at, std::string_view text) {
  return sqlite3_bind_text64(st, at, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) ==
         SQLITE_OK;
}

// The first text above every word that begins with PREFIX (not empty):
// its last byte one up, the bytes 0xFF at its end dropped first. Empty
// when there is none (a prefix of 0xFF bytes alone).
std::string above_prefix(std::string_view prefix) {
  std::string above(prefix);
  while (!above.empty() && static_cast<unsigned char>(above.back()) == 0xFF) above.pop_back();
  if (!above.empty()) above.back() = static_cast<char>(static_cast<unsigned char>(above.back()) + 1);
  return above;
}

// The words from `from` on and below `to` (or to the end, when empty),
// each handed to `each` with its count of messages until it returns false.
bool each_between(sqlite3* db, std::string_view from, std::string_view to,
                  const std::function<bool(std::string_view, int64_t)>& each) {
  Statement st;
  if (!prepare(db, to.empty() ? "SELECT term, doc FROM temp.pkt_vocabulary WHERE term >= ?1"
                              : "SELECT term, doc FROM temp.pkt_vocabulary"
                                " WHERE term >= ?1 AND term < ?2",
               st) ||
      !bind(st.get(), 1, from) || (!to.empty() && !bind(st.get(), 2, to))) {
    return false;
  }
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    const auto* term = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    const std::string_view word(term ? term : "",
                                static_cast<size_t>(sqlite3_column_bytes(st.get(), 0)));
    if (!each(word, sqlite3_column_int64(st.get(), 1))) return true;
  }
  return rc == SQLITE_DONE;
}

}  // namespace

bool IndexVocabulary::open(sqlite3* db) {
  db_ = db;
  return sqlite3_exec(db,
                      "CREATE VIRTUAL TABLE IF NOT EXISTS temp.pkt_vocabulary"
                      " USING fts5vocab(main, messages_fts, row)",
                      nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool IndexVocabulary::under_prefix(std::string_view prefix, int64_t enough, int64_t& words,
                                   int64_t& places) {
  words = places = 0;
  return each_under(prefix, [&](std::string_view, int64_t messages) {
    ++words;
    places += messages;
    return places < enough;
  });
}

bool IndexVocabulary::holds(std::string_view word, bool& held) {
  held = false;
  Statement st;
  if (!prepare(db_, "SELECT 1 FROM temp.pkt_vocabulary WHERE term = ?1", st) ||
      !bind(st.get(), 1, word)) {
    return false;
  }
  const int rc = sqlite3_step(st.get());
  held = rc == SQLITE_ROW;
  return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

bool IndexVocabulary::each_under(std::string_view prefix,
                                 const std::function<bool(std::string_view, int64_t)>& each) {
  return each_between(db_, prefix, above_prefix(prefix), each);
}

}  // namespace pkt
