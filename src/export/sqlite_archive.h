// The messages of exported packets in an SQLite database, searchable by
// word. Schema version 1 (PRAGMA user_version):
//
//   packets(id, path, kind 'old'|'new', exported_at)   one row per packet,
//            UNIQUE (path, kind); exported_at is its first export
//   messages(id, packet_id, number, from_name, to_name, subject, conference,
//            node1, node2, node3, date, stored_date, packed_date, status,
//            status_names, key, message_id UNIQUE, size, text)
//   messages_fts   FTS5 over from_name, to_name, subject, conference, text,
//                  content=messages, kept in step by triggers
//
// Texts are UTF-8 through the code page table; the text has a line end (LF)
// for each line-break mark and every other byte as its character. `date`
// is ISO 8601 ("1994-03-14T09:26:52"), NULL when the record holds no real
// date; `stored_date` is the date as list shows one that is not real (the
// packed value in hexadecimal, or the old date text). `size` is bytes of
// body (a new packet) or line records (an old one). A message already in
// the database (the same Message-ID) is not added again: it stays with the
// packet it came with first.
//
// Each packet is one transaction (BEGIN IMMEDIATE ... COMMIT): an export
// that stops, at a failure or the user's interrupt, leaves the database as
// it was before that packet. The database is in WAL mode, so that a search
// reads while an export writes; an export that finds another one writing
// waits for it as platform/lock_wait.h waits, as long as it takes, saying
// so once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/lock_wait.h"
#include "read/result.h"
#include "export/archive_message.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pkt {

constexpr int kArchiveSchemaVersion = 1;

struct SqliteCloser {
  void operator()(sqlite3* db) const;
  void operator()(sqlite3_stmt* st) const;
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteCloser>;

// A line of search results, in the form of list's.
struct ArchiveHit {
  std::string path;  // the packet it was exported from
  std::string kind;  // "old" or "new"
  int64_t number = 0;
  std::optional<std::string> date;  // ISO 8601
  std::string stored_date;
  std::string from, to, subject, conference;
  int status = 0;
  int64_t size = 0;
};

class SqliteArchive {
 public:
  // Opens the database, creating it and its schema when `create` is set and
  // it is new; refuses a database of another schema.
  Result open(const std::string& path, bool create);

  // Begins the transaction of one packet and records the packet, unless it
  // is there from an earlier export.
  Result begin_packet(std::string_view path, std::string_view kind);

  // `number` counts from 1 in the packet; `size` as the schema tells.
  Result add_message(const ArchiveMessage& m, int64_t number, int64_t size, const Cp437& cp,
                     bool& added);

  Result commit();

  // Undoes the packet begun; also done when the archive is closed first.
  Result rollback();

  // The messages that match an FTS5 query, best first by bm25, newest
  // first among equals.
  Result search(std::string_view query, std::vector<ArchiveHit>& hits);

  ~SqliteArchive();

 private:
  Result fail(std::string_view what) const;
  Result exec(const char* sql, std::string_view what);
  Result prepare(const char* sql, SqliteStatement& st);
  // The database's user_version and how many objects its schema holds.
  Result read_schema(int& version, int& objects);

  // SQLite's busy handler: one more try after a pause, or none.
  static int busy(void* ctx, int tries);

  std::string path_;
  LockWait wait_;
  bool gave_up_ = false;  // the wait for a lock ended at the interrupt
  SqliteDb db_;
  SqliteStatement add_packet_, find_packet_, add_message_;
  int64_t packet_id_ = 0;
  bool in_packet_ = false;
};

}  // namespace pkt
