#include "archive/sqlite_db.h"

#include <sqlite3.h>

#include <cerrno>

#include "platform/process.h"
#include "platform/sys_error.h"

namespace pkt {

namespace {

// pktdump's words for a database that is not its own, or none: the "no
// such table" of a statement is the file's fault, not the statement's.
std::string not_ours(sqlite3* db) {
  if (sqlite3_errcode(db) == SQLITE_NOTADB) return "not an SQLite database";
  const std::string text = sqlite3_errmsg(db);
  for (const auto& [sqlite_says, we_say] :
       {std::pair<std::string_view, std::string_view>{"no such table: ", "no table "},
        {"no such column: ", "no column "}}) {
    if (text.starts_with(sqlite_says)) {
      return "not a pktdump archive (" + std::string(we_say) + text.substr(sqlite_says.size()) +
             ")";
    }
  }
  return {};
}

}  // namespace

void SqliteCloser::operator()(sqlite3* db) const { sqlite3_close(db); }
void SqliteCloser::operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }

int open_sqlite(const std::string& path, int flags, SqliteDb& db) {
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  db.reset(raw);
  return rc;
}

Result open_database(const std::string& path, int flags, SqliteDb& db) {
  const int rc = open_sqlite(path, flags, db);
  if (rc == SQLITE_OK) return {};
  if (!db) return cannot_run(path, sys_error(ENOMEM, SysOp::kOther));
  // "unable to open database file" hides why: a directory, a missing
  // folder, a dangling or looping link. The system's own error says it.
  if (const int err = sqlite3_system_errno(db.get()); rc == SQLITE_CANTOPEN && err != 0) {
    return cannot_run(path, sys_error(err, SysOp::kOpen));
  }
  return database_failure(path, db.get(), "opening");
}

Result database_failure(const std::string& path, sqlite3* db, std::string_view what) {
  if (!db) return cannot_run(path, sys_error(ENOMEM, SysOp::kOther));
  // A statement that the interrupt ended (see stop_at_interrupt) failed for
  // no fault of the database.
  if (sqlite3_errcode(db) == SQLITE_INTERRUPT) return {Verdict::kCannotRun, "interrupted"};
  // SQLite's "disk I/O error" of a file it cannot read (a directory at
  // the path) says less than the system's own error.
  if (const int err = sqlite3_system_errno(db);
      err != 0 && (sqlite3_errcode(db) & 0xFF) == SQLITE_IOERR) {
    return cannot_run(path, sys_error(err, SysOp::kRead));
  }
  // What pktdump was doing matters little when the file is not its own.
  if (std::string words = not_ours(db); !words.empty()) {
    return {Verdict::kCannotRun, path + ": " + words};
  }
  return {Verdict::kCannotRun, path + ": " + std::string(what) + ": " + sqlite3_errmsg(db)};
}

void stop_at_interrupt(sqlite3* db) {
  sqlite3_progress_handler(
      db, 10000, [](void*) { return interrupt_requested() ? 1 : 0; }, nullptr);
}

Result run_sql(const std::string& path, sqlite3* db, const char* sql, std::string_view what) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return {};
  return database_failure(path, db, what);
}

Result prepare_sql(const std::string& path, sqlite3* db, const char* sql, SqliteStatement& st) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  st.reset(raw);
  return rc == SQLITE_OK ? Result{} : database_failure(path, db, "preparing a statement");
}

Result step_sql(const std::string& path, sqlite3* db, sqlite3_stmt* st, bool& row,
                std::string_view what) {
  const int rc = sqlite3_step(st);
  row = rc == SQLITE_ROW;
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) return {};
  return database_failure(path, db, what);
}

Result write_sql(const std::string& path, sqlite3* db, sqlite3_stmt* st, std::string_view what) {
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? Result{} : database_failure(path, db, what);
}

int bind_bytes(sqlite3_stmt* st, int at, std::string_view bytes) {
  return sqlite3_bind_blob64(st, at, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
}
int bind_utf8(sqlite3_stmt* st, int at, std::string_view text) {
  return sqlite3_bind_text64(st, at, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}
int bind_kept_bytes(sqlite3_stmt* st, int at, std::string_view bytes) {
  return sqlite3_bind_blob64(st, at, bytes.data(), bytes.size(), SQLITE_STATIC);
}
int bind_kept_utf8(sqlite3_stmt* st, int at, std::string_view text) {
  return sqlite3_bind_text64(st, at, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

std::string_view column_bytes(sqlite3_stmt* st, int at) {
  const void* p = sqlite3_column_blob(st, at);
  return p ? std::string_view(static_cast<const char*>(p),
                              static_cast<size_t>(sqlite3_column_bytes(st, at)))
           : std::string_view("");
}

}  // namespace pkt
