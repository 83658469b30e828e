// The connections of pktdump to its SQLite databases (an archive of
// export sqlite, a website's index) and the steps every user of one takes:
// open, run, prepare, bind, step a row at a time. A failure is said in
// pktdump's words: the file, what pktdump was doing, then SQLite's text;
// where SQLite's text would mislead, pktdump's own: a database that lacks
// a table or a column pktdump reads is "not a pktdump archive (no table
// messages)", a file that is no database at all "not an SQLite database",
// and a path SQLite "cannot open" the system's own reason (a directory, a
// missing folder, a looping link).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "read/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pkt {

struct SqliteCloser {
  void operator()(sqlite3* db) const;
  void operator()(sqlite3_stmt* st) const;
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteCloser>;

// sqlite3_open_v2 as every connection of pktdump's is opened: used by one
// thread at a time, so without SQLite's locks around each call, and with
// SQLite's count of the memory it holds turned off (a lock of its own that
// every thread would take for every allocation; it can be turned off only
// before SQLite's first use in the process, and stays on where it was used
// already). `db` is set even on failure, for the error message.
int open_sqlite(const std::string& path, int flags, SqliteDb& db);

// open_sqlite, its failure said.
Result open_database(const std::string& path, int flags, SqliteDb& db);

// The failure of `what` on the database at `path`, as the header says.
Result database_failure(const std::string& path, sqlite3* db, std::string_view what);

// Has every statement on `db` end at the user's interrupt, however long it
// runs (building the indexes, the front page's walk of every message): it
// fails as "interrupted", and the transaction it was in is undone.
void stop_at_interrupt(sqlite3* db);

// SQL of one or more statements run to their end.
Result run_sql(const std::string& path, sqlite3* db, const char* sql, std::string_view what);

// A statement prepared on `db`.
Result prepare_sql(const std::string& path, sqlite3* db, const char* sql, SqliteStatement& st);

// One step of `st`: `row` says whether it gave a row.
Result step_sql(const std::string& path, sqlite3* db, sqlite3_stmt* st, bool& row,
                std::string_view what = "reading");

// A step of a statement that writes, then its reset for the next values.
Result write_sql(const std::string& path, sqlite3* db, sqlite3_stmt* st,
                 std::string_view what = "writing");

// Values bound for the next step: copied, or (kept) read in place, the
// bytes to outlive the step.
int bind_bytes(sqlite3_stmt* st, int at, std::string_view bytes);
int bind_utf8(sqlite3_stmt* st, int at, std::string_view text);
int bind_kept_bytes(sqlite3_stmt* st, int at, std::string_view bytes);
int bind_kept_utf8(sqlite3_stmt* st, int at, std::string_view text);

// A column's bytes until the next step; never a null pointer, not even for
// NULL or an empty blob: bound again, a view of none would be NULL rather
// than the empty value it is.
std::string_view column_bytes(sqlite3_stmt* st, int at);

}  // namespace pkt
