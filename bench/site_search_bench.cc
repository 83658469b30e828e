// Writes the website's search index (src/site/site_search_index.h) from an
// archive database that `pktdump export sqlite` made, every message in
// date order, as `export html` hands it the messages of one export:
//
//   site_search_bench ARCHIVE.db SITE_DIR [EXPORTS [BUDGET_MB [THREADS]]]
//
// With EXPORTS (default 1) the messages are added in that many exports one
// after the other, each opening the index the one before left; BUDGET_MB
// and THREADS are the index's own (default 128 and 4). Timed by hand with
// /usr/bin/time -v.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "site/site_search_index.h"

namespace {

std::string column(sqlite3_stmt* s, int i) {
  const unsigned char* t = sqlite3_column_text(s, i);
  return t ? reinterpret_cast<const char*>(t) : "";
}

int fail(const std::string& what) {
  std::fprintf(stderr, "site_search_bench: %s\n", what.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 6) {
    return fail("usage: site_search_bench ARCHIVE.db SITE_DIR [EXPORTS [BUDGET_MB [THREADS]]]");
  }
  const long batches = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 1;
  const size_t budget = argc > 4 ? std::strtoul(argv[4], nullptr, 10) << 20
                                 : pkt::SiteSearchIndex::kDefaultBudget;
  const size_t threads = argc > 5 ? std::strtoul(argv[5], nullptr, 10) : 4;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    return fail(std::string(argv[1]) + ": " + sqlite3_errmsg(db));
  }
  sqlite3_stmt* count = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT count(*) FROM messages", -1, &count, nullptr) != SQLITE_OK ||
      sqlite3_step(count) != SQLITE_ROW) {
    return fail(sqlite3_errmsg(db));
  }
  const long total = sqlite3_column_int64(count, 0);
  sqlite3_finalize(count);
  sqlite3_stmt* rows = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT substr(message_id, 2, 32), conference, conversation, "
                         "coalesce(date, ''), from_name, to_name, subject, text "
                         "FROM messages ORDER BY date, id",
                         -1, &rows, nullptr) != SQLITE_OK) {
    return fail(sqlite3_errmsg(db));
  }
  long done = 0;
  for (long b = 0; b < batches; ++b) {
    pkt::SiteSearchIndex index(argv[2], budget, threads);
    if (pkt::Result r = index.open(); r.cannot_run()) return fail(r.error);
    const long end = total * (b + 1) / batches;
    for (; done < end && sqlite3_step(rows) == SQLITE_ROW; ++done) {
      pkt::SearchRow row{.hash = column(rows, 0),
                         .conference = column(rows, 1),
                         .folder = "",
                         .conversation = column(rows, 2),
                         .date = column(rows, 3),
                         .from = column(rows, 4),
                         .to = column(rows, 5),
                         .subject = column(rows, 6),
                         .text = column(rows, 7)};
      row.folder = row.conference + "-" + row.conversation.substr(0, 8);
      if (pkt::Result r = index.add(row); r.cannot_run()) return fail(r.error);
    }
    if (pkt::Result r = index.finish(); r.cannot_run()) return fail(r.error);
  }
  sqlite3_finalize(rows);
  sqlite3_close(db);
  std::printf("%ld messages indexed\n", done);
  return 0;
}
