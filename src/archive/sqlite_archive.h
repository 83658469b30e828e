// The messages of exported packets in an SQLite database, searchable by
// word. Schema version 4 (PRAGMA user_version):
//
//   packets(id, path, kind 'old'|'new', exported_at)   one row per packet,
//            UNIQUE (path, kind); exported_at is its first export
//   messages(id, packet_id, number, from_name, to_name, subject, conference,
//            node1, node2, node3, date, stored_date, packed_date, status,
//            status_names, key, message_id UNIQUE, size, text,
//            conversation, parent)
//   messages_fts   FTS5 over from_name, to_name, subject, conference, text,
//                  content=messages, kept in step by triggers
//   reply_prints   what each message's parent is found by (reply_places.h)
//   message_words  each message's length in words, packed for ranking
//                  (message_words.h); an archive without it gains it, filled
//                  from the index, at the first export into it, in one
//                  transaction of its own, its version unchanged (search
//                  ranks the same with it or without)
//   indexes        messages(date), messages(conversation)
//
// Texts are UTF-8 through the code page table; the text has a line end (LF)
// for each line-break mark and every other byte as its character. `date`
// is ISO 8601 ("1994-03-14T09:26:52"), NULL when the record holds no real
// date; `stored_date` is the date as list shows one that is not real (the
// packed value in hexadecimal, or the old date text). `size` is bytes of
// body (a new packet) or line records (an old one). A message already in
// the database (the same Message-ID) is not added again: it stays with the
// packet it came with first. `conversation` is the 32 hexadecimal digits of
// conversation.h that the message's References: names; `parent` the
// Message-ID of the message it answers, NULL for a conversation's first
// (reply_places.h): found again, as the packet commits, for the messages
// of each conversation it adds to whose parent its messages can change,
// so that the parents are those of all the messages the archive holds,
// whatever order they came in.
//
// A database of version 1 (no conversation) is brought to version 4 by the
// first export into it, in one transaction: the column is added and filled
// from each message's conference, subject and Message-ID, and indexed.
// Versions 2 and 3 have version 1's tables and the conversation (a
// website's index of version 3 holds them too, site_index.h); from each of
// them, the parent column is added and every message's parent found, in
// the same one transaction. search reads every version.
//
// Each packet is one transaction (BEGIN IMMEDIATE ... COMMIT): an export
// that stops, at a failure or the user's interrupt, leaves the database as
// it was before that packet. The database is in WAL mode, so that a search
// reads while an export writes; an export that finds another one writing
// waits for it as platform/lock_wait.h waits, as long as it takes, saying
// so once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/lock_wait.h"
#include "read/result.h"
#include "feed/archive_message.h"
#include "archive/query.h"
#include "archive/reply_places.h"
#include "archive/sqlite_db.h"

namespace pkt {

constexpr int kArchiveSchemaVersion = 4;

// The texts of a message as the archive holds them, from the code page's
// bytes: see the schema above.
std::string archive_text(std::string_view bytes, const Cp437& cp);

// Around each matched word in ArchiveHit::snippet: characters of Unicode's
// private use area, which no text of code page 437 gives.
constexpr std::string_view kMatchBegin = "\xEE\x80\x80";  // U+E000
constexpr std::string_view kMatchEnd = "\xEE\x80\x81";    // U+E001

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
  // Words of the text around the match, the matched ones between
  // kMatchBegin and kMatchEnd; the text's beginning when the query has no
  // words to rank by.
  std::string snippet;
};


class SqliteArchive {
 public:
  // Opens the database, creating it and its schema when `create` is set and
  // it is new, and bringing one of version 1 or 2 to this version; refuses
  // a database of another schema, and when `create` is set, a website's
  // index, which export html alone adds to. `cp` turns the texts of an older version
  // back into the bytes its conversations are computed from.
  Result open(const std::string& path, bool create, const Cp437* cp = nullptr);

  // The parts of open() for a database that holds more than the archive
  // (a website's index), whose owner makes and upgrades its schema itself:
  // the connection alone; the archive's tables made, in the owner's
  // transaction; the statements that add packets and messages prepared.
  Result connect(const std::string& path, bool create);
  Result create_tables();
  Result prepare_writes();
  // Every message's parent found (reply_places.h), for an owner that
  // upgrades its archive itself; inside the owner's transaction. The
  // first adds the column to an archive of version 3 first.
  Result upgrade_parents(const Cp437& cp);
  Result place_all_replies(const Cp437& cp);

  // Begins the transaction of one packet and records the packet, unless it
  // is there from an earlier export.
  Result begin_packet(std::string_view path, std::string_view kind);

  // `number` counts from 1 in the packet; `size` as the schema tells.
  Result add_message(const ArchiveMessage& m, int64_t number, int64_t size, const Cp437& cp,
                     bool& added);

  Result commit();

  // Undoes the packet begun; also done when the archive is closed first.
  Result rollback();

  // The messages that match the query, in the order asked, at most
  // `limit` of them (0: all), each handed to `each` as it is read; `total`
  // is how many match in all.
  Result search(const SqlQuery& query, SearchOrder order, int64_t limit,
                const std::function<void(const ArchiveHit&)>& each, int64_t& total);

  // The open connection, for what a search asks of it besides its rows
  // (search_command.cc).
  sqlite3* connection() const { return db_.get(); }

  ~SqliteArchive();

 private:
  Result fail(std::string_view what) const;
  Result exec(const char* sql, std::string_view what);
  Result prepare(const char* sql, SqliteStatement& st);
  // The database's user_version and how many objects its schema holds.
  Result read_schema(int& version, int& objects);
  Result upgrade_from_1(const Cp437& cp);
  // The parents of the conversations this packet added to.
  Result place_replies();
  Result stamp_version();
  // The ids of the `limit` best matches of words alone, in order, and how
  // many match; `picked` false when too many tie to pick them so. For a
  // query with a word*, the snippets of those it could make on the way
  // (`made`).
  Result pick_best(const SqlQuery& query, int64_t limit, std::vector<int64_t>& ids,
                   std::vector<std::string>& snippets, std::vector<bool>& made,
                   int64_t& total, bool& picked);
  // The snippets not `made` yet of the hits `ids` of a query with a word*,
  // in one pass; other queries' are made a hit at a time.
  Result batch_snippets(const SqlQuery& query, const std::vector<int64_t>& ids,
                        std::vector<std::string>& snippets, const std::vector<bool>& made);
  // The writer's cache as large as the file asks for, within bounds: at
  // each packet of an archive that open() made writable; the owner of a
  // database that holds more (a website's index) sizes its own.
  Result size_cache();
  // The packet's rows into the word index, in one pass, and their
  // lengths into message_words.
  Result index_packet();
  // The table of each message's length in words (message_words.h) made
  // and filled where an archive has none yet, in one transaction.
  Result keep_message_words();

  // SQLite's busy handler: one more try after a pause, or none.
  static int busy(void* ctx, int tries);

  std::string path_;
  LockWait wait_;
  bool gave_up_ = false;  // the wait for a lock ended at the interrupt
  SqliteDb db_;
  SqliteStatement add_packet_, find_packet_, add_message_, index_packet_, data_version_;
  // PRAGMA data_version at the last packet's beginning: another
  // connection's commit changes it.
  int64_t last_data_version_ = -1;
  int64_t packet_id_ = 0;
  int64_t last_id_before_ = 0;  // the packet's first new row, indexed at once
  bool in_packet_ = false;
  bool deferred_ = false;  // the packet's rows wait for index_packet()
  // The conversations the packet added to, and the code page their texts
  // go back to bytes by.
  std::set<std::string> touched_;
  const Cp437* cp_ = nullptr;
  // After the connection: its statements go first.
  std::unique_ptr<ReplyPlaces> places_;
  bool grow_cache_ = false;
  bool keeps_words_ = false;  // message_words is kept (not by a website's index)
};

}  // namespace pkt
