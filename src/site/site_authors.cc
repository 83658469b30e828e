// The site index's authors (site_index.h): their table, each author's row
// and the marks of the authors whose pages are to be written.
#include <sqlite3.h>

#include "site/site_index.h"
#include "site/url_name.h"

namespace pkt {

// The table, where the index has none yet: a new index, or one from before
// authors had pages. Every author of its messages goes in, marked, so that
// the next pages written include every author's.
Result SiteIndex::add_authors_table() {
  SqliteStatement st;
  if (Result r = prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'authors'",
                         st);
      r.cannot_run()) {
    return r;
  }
  bool row = false;
  if (Result r = step(st.get(), row); r.cannot_run()) return r;
  if (row) return {};
  if (Result r = exec("BEGIN IMMEDIATE; CREATE TABLE authors(fold BLOB PRIMARY KEY, "
                      "file TEXT NOT NULL UNIQUE, dirty INTEGER NOT NULL)",
                      "upgrading");
      r.cannot_run()) {
    return r;
  }
  if (Result r = prepare("SELECT DISTINCT author FROM site_messages ORDER BY author", st);
      r.cannot_run()) {
    return r;
  }
  std::vector<std::string> folds;
  for (;;) {
    if (Result r = step(st.get(), row); r.cannot_run()) return r;
    if (!row) break;
    folds.emplace_back(column_bytes(st.get(), 0));
  }
  st.reset();
  for (const std::string& fold : folds) {
    if (Result r = add_author(fold); r.cannot_run()) return r;
  }
  return exec("COMMIT", "upgrading");
}

// An author's row marked, made at its first message with a name for its
// files that no other author has, as a conference's folder is made
// (add_conference).
Result SiteIndex::add_author(const std::string& fold) {
  SqliteStatement st;
  if (Result r = prepare("UPDATE authors SET dirty = 1 WHERE fold = ?1", st); r.cannot_run()) {
    return r;
  }
  bind_bytes(st.get(), 1, fold);
  if (Result r = done(st.get()); r.cannot_run()) return r;
  if (sqlite3_changes(db_) > 0) return {};
  if (Result r = prepare("SELECT 1 FROM authors WHERE file = ?1", st); r.cannot_run()) return r;
  const std::string base = url_name(fold, "author");
  std::string file = base;
  for (int n = 2;; ++n) {
    bind_utf8(st.get(), 1, file);
    bool taken = false;
    if (Result r = step(st.get(), taken); r.cannot_run()) return r;
    sqlite3_reset(st.get());
    if (!taken) break;
    file = base + "-" + std::to_string(n);
  }
  if (Result r = prepare("INSERT INTO authors(fold, file, dirty) VALUES (?1, ?2, 1)", st);
      r.cannot_run()) {
    return r;
  }
  bind_bytes(st.get(), 1, fold);
  bind_utf8(st.get(), 2, file);
  return done(st.get());
}

Result SiteIndex::dirty_authors(std::vector<SiteAuthor>& out) {
  SqliteStatement st;
  if (Result r = prepare("SELECT fold, file FROM authors WHERE dirty = 1 ORDER BY fold", st);
      r.cannot_run()) {
    return r;
  }
  for (bool row = true;;) {
    if (Result r = step(st.get(), row); r.cannot_run()) return r;
    if (!row) return {};
    out.push_back({std::string(column_bytes(st.get(), 0)), std::string(column_bytes(st.get(), 1))});
  }
}

}  // namespace pkt
