#include "archive/sqlite_archive.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include "forms/cp437_bytes.h"
#include "feed/conversation.h"
#include "read/record_fields.h"
#include "forms/text_out.h"
#include "feed/mail_date.h"
#include "feed/message_id.h"
#include "platform/process.h"
#include "archive/reply_places.h"
#include "archive/best_matches.h"
#include "archive/match_rank.h"
#include "archive/message_words.h"
#include "archive/typed_match.h"

namespace pkt {

namespace {

// The index's words are held in memory up to 8 MiB before they go to the
// file, rather than 1: fewer and larger segments, and fewer merges of
// them. Indexing the benchmark's 100,000 messages (174 MB of text) takes
// 9.3 s rather than 12.9, for 11 MB more memory.
constexpr const char* kTables = R"(
CREATE TABLE packets(
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('old', 'new')),
  exported_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  UNIQUE (path, kind)
);
CREATE TABLE messages(
  id INTEGER PRIMARY KEY,
  packet_id INTEGER NOT NULL REFERENCES packets(id),
  number INTEGER NOT NULL,
  from_name TEXT NOT NULL,
  to_name TEXT NOT NULL,
  subject TEXT NOT NULL,
  conference TEXT NOT NULL,
  node1 TEXT NOT NULL,
  node2 TEXT NOT NULL,
  node3 TEXT NOT NULL,
  date TEXT,
  stored_date TEXT NOT NULL,
  packed_date INTEGER NOT NULL,
  status INTEGER NOT NULL,
  status_names TEXT NOT NULL,
  key INTEGER NOT NULL,
  message_id TEXT NOT NULL UNIQUE,
  size INTEGER NOT NULL,
  text TEXT NOT NULL,
  conversation TEXT NOT NULL,
  parent TEXT
);
CREATE INDEX messages_date ON messages(date);
CREATE INDEX messages_conversation ON messages(conversation);
CREATE VIRTUAL TABLE messages_fts USING fts5(
  from_name, to_name, subject, conference, text,
  content=messages, content_rowid=id, tokenize='unicode61 remove_diacritics 2'
);
INSERT INTO messages_fts(messages_fts, rank) VALUES ('hashsize', 8388608);
)";

// 1 only inside an export's transaction, while the insert trigger leaves the
// packet's rows to the one pass that indexes them at commit.
constexpr const char* kIndexState = R"(
CREATE TABLE index_state(deferred INTEGER NOT NULL);
INSERT INTO index_state VALUES (0);
)";

// An export indexes a packet's rows once, as it commits them; anyone else
// who adds a row has it indexed by the trigger.
constexpr const char* kInsertTrigger = R"(
CREATE TRIGGER messages_fts_insert AFTER INSERT ON messages
WHEN (SELECT deferred FROM index_state) = 0 BEGIN
  INSERT INTO messages_fts(rowid, from_name, to_name, subject, conference, text)
  VALUES (new.id, new.from_name, new.to_name, new.subject, new.conference, new.text);
END;
)";

constexpr const char* kDeleteTrigger = R"(
CREATE TRIGGER messages_fts_delete AFTER DELETE ON messages BEGIN
  INSERT INTO messages_fts(messages_fts, rowid, from_name, to_name, subject, conference, text)
  VALUES ('delete', old.id, old.from_name, old.to_name, old.subject, old.conference, old.text);
END;
)";

// Only a change to an indexed text is worth re-indexing the row.
constexpr const char* kUpdateTrigger = R"(
CREATE TRIGGER messages_fts_update
AFTER UPDATE OF from_name, to_name, subject, conference, text ON messages BEGIN
  INSERT INTO messages_fts(messages_fts, rowid, from_name, to_name, subject, conference, text)
  VALUES ('delete', old.id, old.from_name, old.to_name, old.subject, old.conference, old.text);
  INSERT INTO messages_fts(rowid, from_name, to_name, subject, conference, text)
  VALUES (new.id, new.from_name, new.to_name, new.subject, new.conference, new.text);
END;
)";

// From version 1: the conversation of each message, computed by
// pkt_conversation (conversation_of below); the insert and update triggers
// of version 1 give way to the ones above, which leave the index alone
// inside an export and when only the conversation is set.
constexpr const char* kUpgradeBegin = R"(
ALTER TABLE messages ADD COLUMN conversation TEXT NOT NULL DEFAULT '';
DROP TRIGGER messages_fts_insert;
DROP TRIGGER messages_fts_update;
)";
constexpr const char* kUpgradeEnd = R"(
UPDATE messages SET conversation = pkt_conversation(conference, subject, message_id);
CREATE INDEX messages_conversation ON messages(conversation);
)";

// From versions 1 to 3: the parents and the fingerprints they are found
// by, filled by place_all_replies().
constexpr const char* kAddParent = "ALTER TABLE messages ADD COLUMN parent TEXT";

// A packet exported again keeps its row, so that an export that adds
// nothing changes nothing.
constexpr const char* kAddPacket =
    "INSERT INTO packets(path, kind) VALUES (?1, ?2) ON CONFLICT(path, kind) DO NOTHING";
constexpr const char* kFindPacket = "SELECT id FROM packets WHERE path = ?1 AND kind = ?2";

constexpr const char* kAddMessage = R"(
INSERT INTO messages(packet_id, number, from_name, to_name, subject, conference,
                     node1, node2, node3, date, stored_date, packed_date, status,
                     status_names, key, message_id, size, text, conversation)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)
ON CONFLICT(message_id) DO NOTHING
)";

// Within a packet's transaction: the rows added since it began go into the
// index in one pass, far faster than a trigger a row. Other connections
// never see the flag set: it is cleared before the commit.
constexpr const char* kDeferIndex =
    "UPDATE index_state SET deferred = 1";
constexpr const char* kIndexPacket = R"(
INSERT INTO messages_fts(rowid, from_name, to_name, subject, conference, text)
SELECT id, from_name, to_name, subject, conference, text FROM messages WHERE id > ?1
)";
constexpr const char* kResumeIndex = "UPDATE index_state SET deferred = 0";

constexpr const char* kHitColumns =
    "SELECT m.id, p.path, p.kind, m.number, m.date, m.stored_date, m.from_name, m.to_name,"
    " m.subject, m.conference, m.status, m.size ";

// About a line of text around the first matches; "…" where text is left out.
constexpr const char* kSnippet =
    "SELECT snippet(messages_fts, 4, ?1, ?2, '\xE2\x80\xA6', 16) FROM messages_fts"
    " WHERE messages_fts MATCH ?3 AND rowid = ?4";
constexpr const char* kTextStart = "SELECT substr(text, 1, 200) FROM messages WHERE id = ?1";

// Every match of words alone with its rank, for the best to be picked
// from (a query of one phrase has them all picked at its first row); and
// what the picked are ordered and shown by. A word* alone goes on with
// the picked alone, for their snippets (the check costs the other queries
// 2 to 3 ms a 40,000 matches).
constexpr const char* kRankMatches =
    "SELECT rowid, pkt_rank(messages_fts, ?2, ?3) FROM messages_fts WHERE messages_fts MATCH ?1";
constexpr const char* kRankPrefix =
    "SELECT rowid, pkt_rank(messages_fts, ?2, ?3), CASE WHEN pkt_rank_shown(?3, rowid, 0) THEN"
    " snippet(messages_fts, 4, ?4, ?5, '\xE2\x80\xA6', 16) END FROM messages_fts"
    " WHERE messages_fts MATCH ?1 AND pkt_rank_shown(?3, rowid, 1)";
constexpr const char* kMatchDate = "SELECT date FROM messages WHERE id = ?1";
constexpr const char* kHitById = "FROM messages m JOIN packets p ON p.id = m.packet_id WHERE m.id = ?1";

// The bounds of the writer's cache (size_cache).
constexpr int64_t kLeastCacheKiB = 2048;
constexpr int64_t kMostCacheKiB = 32768;

// How many matches that tie for the last place shown a search holds, at
// most, to order them by date: past that it orders all matches in SQL.
constexpr size_t kMostTied = 65536;

// SQLITE_STATIC: the text outlives the statement's step, and a copy of a
// text of 8 MB (25 MB in UTF-8) would be one more such text in memory.
int bind_text(sqlite3_stmt* st, int at, std::string_view text) {
  return sqlite3_bind_text64(st, at, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

std::string column_text(sqlite3_stmt* st, int i) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(st, i))) : "";
}

std::string value_text(sqlite3_value* v) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return text ? std::string(text, static_cast<size_t>(sqlite3_value_bytes(v))) : "";
}

// pkt_conversation(conference, subject, message_id): the conversation of a
// message of an older database, from its texts turned back into the code
// page's bytes and the hash of its Message-ID ("<HASH@...>").
void conversation_of(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  const auto& bytes = *static_cast<const Cp437Bytes*>(sqlite3_user_data(context));
  std::string conference = value_text(argv[0]), subject = value_text(argv[1]);
  const std::string id = value_text(argv[2]);
  std::string stored;
  if (bytes.of(conference, stored)) conference = stored;
  if (bytes.of(subject, stored)) subject = stored;
  const std::string hash = id.substr(1, id.find('@') - 1);
  const std::string conversation = conversation_hash(conference, subject, hash);
  sqlite3_result_text(context, conversation.data(), static_cast<int>(conversation.size()),
                      SQLITE_TRANSIENT);
}

}  // namespace

// Sized before it is filled: a text of 8 MB is 25 MB in UTF-8, and a
// string grown by doubling would hold up to twice that. Written in place,
// ASCII (0 to 127 are themselves) a byte at a time: appended a character
// at a time, the texts of the benchmark's 100,000 messages took 5% of an
// export html.
std::string archive_text(std::string_view text, const Cp437& cp) {
  size_t size = 0;
  for (char c : text) {
    const auto b = static_cast<uint8_t>(c);
    size += b == LINE_BREAK_MARK ? 1 : cp.len[b];
  }
  std::string out(size, '\0');
  char* at = out.data();
  for (char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if (b == LINE_BREAK_MARK) {
      *at++ = '\n';
    } else if (b < 0x80) {
      *at++ = c;
    } else {
      for (uint8_t i = 0; i < cp.len[b]; ++i) *at++ = cp.utf8[b][i];
    }
  }
  return out;
}

SqliteArchive::~SqliteArchive() {
  if (in_packet_) rollback();
}

Result SqliteArchive::fail(std::string_view what) const {
  if (!gave_up_) return database_failure(path_, db_.get(), what);
  return {Verdict::kCannotRun,
          path_ + ": " + std::string(what) + ": interrupted while waiting for its lock"};
}

int SqliteArchive::busy(void* ctx, int) {
  auto& a = *static_cast<SqliteArchive*>(ctx);
  if (a.wait_.pause()) return 1;
  a.gave_up_ = true;
  return 0;
}

Result SqliteArchive::exec(const char* sql, std::string_view what) {
  return gave_up_ ? fail(what) : run_sql(path_, db_.get(), sql, what);
}

Result SqliteArchive::prepare(const char* sql, SqliteStatement& st) {
  return gave_up_ ? fail("preparing a statement") : prepare_sql(path_, db_.get(), sql, st);
}

Result SqliteArchive::read_schema(int& version, int& objects) {
  SqliteStatement st;
  if (Result r = prepare(
          "SELECT (SELECT user_version FROM pragma_user_version),"
          " (SELECT count(*) FROM sqlite_master)", st);
      r.cannot_run()) {
    return r;
  }
  if (sqlite3_step(st.get()) != SQLITE_ROW) return fail("reading the schema");
  version = sqlite3_column_int(st.get(), 0);
  objects = sqlite3_column_int(st.get(), 1);
  return {};
}

Result SqliteArchive::create_tables() {
  for (const char* sql : {kTables, kReplyPrintsTable, kIndexState, kInsertTrigger,
                          kDeleteTrigger, kUpdateTrigger}) {
    if (Result r = exec(sql, "creating the schema"); r.cannot_run()) return r;
  }
  return {};
}

Result SqliteArchive::stamp_version() {
  const std::string stamp = "PRAGMA user_version = " + std::to_string(kArchiveSchemaVersion);
  return exec(stamp.c_str(), "writing the schema's version");
}

Result SqliteArchive::upgrade_from_1(const Cp437& cp) {
  const Cp437Bytes bytes(cp);
  if (sqlite3_create_function(db_.get(), "pkt_conversation", 3,
                              SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                              const_cast<Cp437Bytes*>(&bytes), conversation_of, nullptr,
                              nullptr) != SQLITE_OK) {
    return fail("upgrading the schema from version 1");
  }
  Result r;
  for (const char* sql : {kUpgradeBegin, kIndexState, kInsertTrigger, kUpdateTrigger, kUpgradeEnd}) {
    r = exec(sql, "upgrading the schema from version 1");
    if (r.cannot_run()) break;
  }
  // The function must not outlive the table it reads.
  sqlite3_create_function(db_.get(), "pkt_conversation", 3, SQLITE_UTF8, nullptr, nullptr,
                          nullptr, nullptr);
  return r;
}

Result SqliteArchive::upgrade_parents(const Cp437& cp) {
  for (const char* sql : {kAddParent, kReplyPrintsTable}) {
    if (Result r = exec(sql, "upgrading the schema"); r.cannot_run()) return r;
  }
  return place_all_replies(cp);
}

Result SqliteArchive::place_all_replies(const Cp437& cp) {
  return ReplyPlaces(path_, db_.get()).place_all(cp);
}

Result SqliteArchive::connect(const std::string& path, bool create) {
  path_ = path;
  const int flags = create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
  if (Result r = open_database(path, flags, db_); r.cannot_run()) return r;
  // Another export holding the database is waited for, not failed at once.
  wait_ = LockWait("pktdump: waiting for " + path +
                   ", which another export is writing (Ctrl-C gives up)\n");
  sqlite3_busy_handler(db_.get(), &SqliteArchive::busy, this);
  // Made once: SQLite will not remake a function while a statement runs.
  if (!make_typed_match(db_.get()) || !make_match_rank(db_.get())) return fail("opening");
  return {};
}

Result SqliteArchive::open(const std::string& path, bool create, const Cp437* cp) {
  if (Result r = connect(path, create); r.cannot_run()) return r;
  int version = 0, objects = 0;
  if (Result r = read_schema(version, objects); r.cannot_run()) return r;
  const bool older = version > 0 && version < kArchiveSchemaVersion;
  if (create && ((version == 0 && objects == 0) || (older && cp))) {
    if (Result r = exec("BEGIN IMMEDIATE", "creating the schema"); r.cannot_run()) return r;
    // Another export may have made or upgraded it while this one waited for
    // the lock.
    Result r = read_schema(version, objects);
    if (!r.cannot_run() && version == 0 && objects == 0) {
      r = create_tables();
    } else if (!r.cannot_run() && version == 1) {
      r = upgrade_from_1(*cp);
    }
    if (!r.cannot_run() && version >= 1 && version < kArchiveSchemaVersion) {
      r = upgrade_parents(*cp);
    }
    if (!r.cannot_run() && version < kArchiveSchemaVersion) {
      r = stamp_version();
      if (!r.cannot_run()) version = kArchiveSchemaVersion;
    }
    if (!r.cannot_run()) r = exec("COMMIT", "creating the schema");
    if (r.cannot_run()) {
      exec("ROLLBACK", "creating the schema");
      return r;
    }
  }
  // search reads a database of an older version too: it needs no
  // conversation and no parent.
  if (version < 1 || version > kArchiveSchemaVersion ||
      (create && version != kArchiveSchemaVersion)) {
    Result r;
    r.verdict = Verdict::kCannotRun;
    r.error = path + ": not a pktdump archive of schema version " +
              std::to_string(kArchiveSchemaVersion) + " (user_version " +
              std::to_string(version) + ")";
    return r;
  }
  if (!create) return {};
  // A website's index takes its messages from export html alone: added
  // here, they would be in no page.
  SqliteStatement site;
  if (Result r = prepare("SELECT 1 FROM sqlite_master WHERE name = 'conferences'", site);
      r.cannot_run()) {
    return r;
  }
  if (sqlite3_step(site.get()) == SQLITE_ROW) {
    return {Verdict::kCannotRun,
            path + ": the index of a website: export html adds messages to it, export sqlite "
                   "writes an archive of its own"};
  }
  site.reset();
  // Kept in the file: every later connection, a search's too, finds it.
  if (Result r = exec("PRAGMA journal_mode=WAL", "setting the journal mode"); r.cannot_run()) {
    return r;
  }
  // SQLite copies the log into the file at every commit past 4 MiB of it
  // (a statement left stepped past each commit kept it from doing so until
  // the export closed the archive): each packet's pages written twice and
  // the file synced once more, 2.4 s more of the 34 weeks of
  // make_reply_archive. The log grows to 256 MiB before it is copied, and
  // is copied at the latest as the export closes the archive; a commit is
  // as durable as it was.
  if (Result r = exec("PRAGMA wal_autocheckpoint = 65536", "setting the journal mode");
      r.cannot_run()) {
    return r;
  }
  grow_cache_ = true;
  if (Result r = keep_message_words(); r.cannot_run()) return r;
  return prepare_writes();
}

Result SqliteArchive::keep_message_words() {
  auto held = [&](bool& has) {
    SqliteStatement st;
    if (Result r = prepare("SELECT 1 FROM sqlite_master WHERE name = 'message_words'", st);
        r.cannot_run()) {
      return r;
    }
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail("reading the schema");
    has = rc == SQLITE_ROW;
    return Result{};
  };
  bool has = false;
  if (Result r = held(has); r.cannot_run() || has) {
    keeps_words_ = has;
    return r;
  }
  if (Result r = exec("BEGIN IMMEDIATE", "adding the lengths of the messages"); r.cannot_run()) {
    return r;
  }
  // Another export may have added it while this one waited for the lock.
  Result r = held(has);
  if (!r.cannot_run() && !has) r = exec(kMessageWordsTable, "adding the lengths of the messages");
  if (!r.cannot_run() && !has && record_message_words(db_.get(), 0) != SQLITE_OK) {
    r = fail("adding the lengths of the messages");
  }
  if (!r.cannot_run()) r = exec("COMMIT", "adding the lengths of the messages");
  if (r.cannot_run()) {
    exec("ROLLBACK", "adding the lengths of the messages");
    return r;
  }
  keeps_words_ = true;
  return {};
}

Result SqliteArchive::prepare_writes() {
  if (Result r = prepare(kAddPacket, add_packet_); r.cannot_run()) return r;
  if (Result r = prepare(kFindPacket, find_packet_); r.cannot_run()) return r;
  if (Result r = prepare(kIndexPacket, index_packet_); r.cannot_run()) return r;
  if (Result r = prepare("PRAGMA data_version", data_version_); r.cannot_run()) return r;
  places_ = std::make_unique<ReplyPlaces>(path_, db_.get());
  return prepare(kAddMessage, add_message_);
}

Result SqliteArchive::begin_packet(std::string_view path, std::string_view kind) {
  if (Result r = exec("BEGIN IMMEDIATE", "beginning a packet"); r.cannot_run()) return r;
  in_packet_ = true;
  if (grow_cache_) {
    if (Result r = size_cache(); r.cannot_run()) return r;
  }
  sqlite3_stmt* add = add_packet_.get();
  sqlite3_stmt* find = find_packet_.get();
  sqlite3_reset(add);
  sqlite3_reset(find);
  if (bind_text(add, 1, path) != SQLITE_OK || bind_text(add, 2, kind) != SQLITE_OK ||
      sqlite3_step(add) != SQLITE_DONE || bind_text(find, 1, path) != SQLITE_OK ||
      bind_text(find, 2, kind) != SQLITE_OK || sqlite3_step(find) != SQLITE_ROW) {
    return fail("recording the packet");
  }
  packet_id_ = sqlite3_column_int64(find, 0);
  // Left stepped, the statement would hold its snapshot past the commit,
  // and the next packet could not begin once another export had written.
  sqlite3_reset(find);
  deferred_ = false;
  touched_.clear();
  // What the placing of replies keeps from packet to packet holds while
  // this connection alone writes.
  sqlite3_stmt* version = data_version_.get();
  sqlite3_reset(version);
  if (sqlite3_step(version) != SQLITE_ROW) return fail("reading the data version");
  const int64_t seen = sqlite3_column_int64(version, 0);
  sqlite3_reset(version);
  places_->begin_packet(seen != last_data_version_);
  last_data_version_ = seen;
  return {};
}

// Every packet adds to the indexes of Message-IDs and of conversations,
// hashes that fall all over them. With SQLite's 2 MiB of cache, each packet
// read most of their pages from the file again, more with every week the
// archive held: the export of 34 weeks took 4.5 to 6 times that of 10. The
// cache grows with the file, to a third of it, and stops at 32 MiB: the
// indexes stay in memory from packet to packet, a small archive's export
// holds little more than its texts (one of 25 MB as well), and the memory
// stays bounded however large the archive grows.
Result SqliteArchive::size_cache() {
  SqliteStatement st;
  if (Result r = prepare("SELECT page_count * page_size FROM pragma_page_count, pragma_page_size",
                         st);
      r.cannot_run()) {
    return r;
  }
  if (sqlite3_step(st.get()) != SQLITE_ROW) return fail("sizing the cache");
  const int64_t kib = std::clamp<int64_t>(sqlite3_column_int64(st.get(), 0) / 3 / 1024,
                                          kLeastCacheKiB, kMostCacheKiB);
  const std::string pragma = "PRAGMA cache_size = -" + std::to_string(kib);
  return exec(pragma.c_str(), "sizing the cache");
}

Result SqliteArchive::add_message(const ArchiveMessage& m, int64_t number, int64_t size,
                                  const Cp437& cp, bool& added) {
  added = false;
  sqlite3_stmt* st = add_message_.get();
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  int at = 1;
  int rc = SQLITE_OK;  // the first binding that failed
  auto bound = [&](int r) {
    if (rc == SQLITE_OK) rc = r;
    ++at;
  };
  // Bound without a copy: each text lives here until the step is done.
  const std::string texts[] = {archive_text(m.from, cp),       archive_text(m.to, cp),
                               archive_text(m.subject, cp),    archive_text(m.conference, cp),
                               archive_text(m.node[0], cp),    archive_text(m.node[1], cp),
                               archive_text(m.node[2], cp)};
  MailDate date;
  const bool dated = mail_date(m.date, date);
  const std::string stored_date = archive_text(m.stored_date, cp);
  const std::string names = status_names(m.status);
  const std::string hash = message_hash(m);
  const std::string id = message_id_of_hash(hash);
  const std::string text = archive_text(m.text, cp);
  const std::string conversation = conversation_hash(m.conference, m.subject, hash);
  bound(sqlite3_bind_int64(st, at, packet_id_));
  bound(sqlite3_bind_int64(st, at, number));
  for (const std::string& field : texts) bound(bind_text(st, at, field));
  bound(dated ? bind_text(st, at, date.iso) : sqlite3_bind_null(st, at));
  bound(bind_text(st, at, stored_date));
  bound(sqlite3_bind_int64(st, at, static_cast<uint32_t>(m.date)));
  bound(sqlite3_bind_int(st, at, m.status));
  bound(bind_text(st, at, names));
  bound(sqlite3_bind_int64(st, at, m.key));
  bound(bind_text(st, at, id));
  bound(sqlite3_bind_int64(st, at, size));
  bound(bind_text(st, at, text));
  bound(bind_text(st, at, conversation));
  // The statement keeps pointers to the texts after they go, but reads its
  // bindings only in a step, and the next step binds anew.
  const bool stepped = rc == SQLITE_OK && sqlite3_step(st) == SQLITE_DONE;
  if (!stepped) return fail("adding a message");
  added = sqlite3_changes(db_.get()) == 1;
  // The packet's first new row is indexed by the trigger, the others in
  // one pass at its end (row ids only grow: they are those above it), so
  // that a packet that adds nothing writes nothing.
  if (added && !deferred_) {
    last_id_before_ = sqlite3_last_insert_rowid(db_.get());
    if (Result r = exec(kDeferIndex, "adding a message"); r.cannot_run()) return r;
    deferred_ = true;
  }
  if (!added) return {};
  cp_ = &cp;
  touched_.insert(conversation);
  // The fingerprint's row takes the message's id: the last row id stays
  // the message's, for an owner that keys its own rows by it.
  return places_->keep(sqlite3_last_insert_rowid(db_.get()), m, conversation, id,
                       dated ? std::string_view(date.iso) : std::string_view());
}

Result SqliteArchive::commit() {
  if (Result r = place_replies(); r.cannot_run()) return r;
  if (Result r = index_packet(); r.cannot_run()) return r;
  Result r = exec("COMMIT", "committing the packet");
  // A COMMIT that failed leaves the transaction open, for rollback().
  if (!r.cannot_run()) in_packet_ = false;
  return r;
}

// Each conversation the packet added to is placed again where its new
// messages can change it: one may be the message an earlier reply quotes.
// Placed whole, every conversation a packet touched, the 34 weeks of
// make_reply_archive read 277,537 rows with their fingerprints for
// 101,972 messages, a third of the export.
Result SqliteArchive::place_replies() {
  if (touched_.empty()) return {};
  for (const std::string& conversation : touched_) {
    if (Result r = places_->place_added(conversation, last_id_before_, *cp_); r.cannot_run()) {
      return r;
    }
    if (interrupt_requested()) return {Verdict::kCannotRun, "interrupted"};
  }
  touched_.clear();
  return {};
}

Result SqliteArchive::index_packet() {
  if (!deferred_) return {};
  sqlite3_stmt* index = index_packet_.get();
  sqlite3_reset(index);
  // The pass takes a while on a large packet; Ctrl-C during it undoes the
  // packet as it does between messages.
  sqlite3_progress_handler(
      db_.get(), 10000, [](void*) { return interrupt_requested() ? 1 : 0; }, nullptr);
  const bool indexed = sqlite3_bind_int64(index, 1, last_id_before_) == SQLITE_OK &&
                       sqlite3_step(index) == SQLITE_DONE;
  sqlite3_progress_handler(db_.get(), 0, nullptr, nullptr);
  if (!indexed) {
    if (interrupt_requested()) {
      sqlite3_reset(index);
      return {Verdict::kCannotRun, "interrupted"};
    }
    return fail("indexing the packet");
  }
  sqlite3_reset(index);
  if (keeps_words_ && record_message_words(db_.get(), last_id_before_) != SQLITE_OK) {
    return fail("indexing the packet");
  }
  deferred_ = false;
  return exec(kResumeIndex, "indexing the packet");
}

Result SqliteArchive::rollback() {
  in_packet_ = false;
  touched_.clear();
  if (places_) places_->forget();
  return exec("ROLLBACK", "undoing the packet");
}

namespace {

void read_hit(sqlite3_stmt* s, ArchiveHit& h) {
  h.path = column_text(s, 1);
  h.kind = column_text(s, 2);
  h.number = sqlite3_column_int64(s, 3);
  h.date.reset();
  if (sqlite3_column_type(s, 4) != SQLITE_NULL) h.date = column_text(s, 4);
  h.stored_date = column_text(s, 5);
  h.from = column_text(s, 6);
  h.to = column_text(s, 7);
  h.subject = column_text(s, 8);
  h.conference = column_text(s, 9);
  h.status = sqlite3_column_int(s, 10);
  h.size = sqlite3_column_int64(s, 11);
}

// A match among the best, with its date as SQLite orders dates: NULL
// before any text, a text before any blob, texts and blobs by their bytes.
struct Candidate {
  double rank = 0;
  int64_t id = 0;
  int date_class = 0;
  std::string date;
};

// The order of "ORDER BY rank, m.date DESC, m.id".
bool better(const Candidate& a, const Candidate& b) {
  if (a.rank != b.rank) return a.rank < b.rank;
  if (a.date_class != b.date_class) return a.date_class > b.date_class;
  if (a.date != b.date) return a.date > b.date;
  return a.id < b.id;
}

}  // namespace

Result SqliteArchive::pick_best(const SqlQuery& query, int64_t limit,
                                std::vector<int64_t>& ids, std::vector<std::string>& snippets,
                                std::vector<bool>& made, int64_t& total, bool& picked) {
  picked = false;
  const bool prefix = query.one_phrase && !query.prefixes.empty();
  SqliteStatement st;
  if (Result r = prepare(prefix ? kRankPrefix : kRankMatches, st); r.cannot_run()) return r;
  BestMatches best(static_cast<size_t>(limit), kMostTied);
  double ceiling = best.ceiling();
  RankAll all;
  all.wanted = static_cast<size_t>(limit);
  all.most = kMostTied;
  if (bind_text(st.get(), 1, query.match) != SQLITE_OK ||
      sqlite3_bind_pointer(st.get(), 2, &ceiling, kRankCeiling, nullptr) != SQLITE_OK ||
      sqlite3_bind_pointer(st.get(), 3, &all, kRankAll, nullptr) != SQLITE_OK ||
      (prefix && (bind_text(st.get(), 4, kMatchBegin) != SQLITE_OK ||
                  bind_text(st.get(), 5, kMatchEnd) != SQLITE_OK))) {
    return fail("searching");
  }
  int64_t matches = 0;
  int rc;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    if (all.walked) {
      if (all.tied) return {};
      matches = all.matches;
      rc = SQLITE_DONE;
      break;
    }
    ++matches;
    if (!best.offer(sqlite3_column_double(st.get(), 1), sqlite3_column_int64(st.get(), 0))) {
      return {};
    }
    ceiling = best.ceiling();
  }
  if (rc != SQLITE_DONE) return fail("searching");
  std::vector<Candidate> candidates;
  SqliteStatement date;
  if (Result r = prepare(kMatchDate, date); r.cannot_run()) return r;
  for (const RankedMatch& m : all.walked ? std::move(all.best) : best.take()) {
    sqlite3_stmt* d = date.get();
    sqlite3_reset(d);
    if (sqlite3_bind_int64(d, 1, m.id) != SQLITE_OK) return fail("searching");
    rc = sqlite3_step(d);
    // The index and the messages are kept in step; a match without its
    // message would not be found by a join either.
    if (rc == SQLITE_DONE) continue;
    if (rc != SQLITE_ROW) return fail("searching");
    const int type = sqlite3_column_type(d, 0);
    candidates.push_back({m.rank, m.id,
                          type == SQLITE_NULL ? 0 : type == SQLITE_BLOB ? 2 : 1,
                          std::string(column_bytes(d, 0))});
  }
  std::sort(candidates.begin(), candidates.end(), better);
  if (candidates.size() > static_cast<size_t>(limit)) candidates.resize(static_cast<size_t>(limit));
  ids.clear();
  for (const Candidate& c : candidates) ids.push_back(c.id);
  snippets.assign(ids.size(), {});
  made.assign(ids.size(), false);
  total = matches;
  picked = true;
  // A word*'s words were merged for this statement already: it goes on to
  // the last hit, handing over the hits alone, each with its snippet (the
  // first row's was asked for before the hits were known).
  if (!all.walked || !prefix || ids.empty()) return {};
  all.shown = ids;
  std::sort(all.shown.begin(), all.shown.end());
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    const int64_t id = sqlite3_column_int64(st.get(), 0);
    const auto at = std::find(ids.begin(), ids.end(), id);
    if (at != ids.end() && sqlite3_column_type(st.get(), 2) != SQLITE_NULL) {
      const auto i = static_cast<size_t>(at - ids.begin());
      snippets[i] = column_text(st.get(), 2);
      made[i] = true;
    }
    if (id >= all.shown.back()) break;
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return fail("searching");
  return {};
}

Result SqliteArchive::search(const SqlQuery& query, SearchOrder order, int64_t limit,
                             const std::function<void(const ArchiveHit&)>& each,
                             int64_t& total) {
  const bool words = !query.match.empty();
  const bool ranked = words && order == SearchOrder::kRank;

  // Snippets of the hits alone: made in the query below, one would be made
  // for every match before the best were picked.
  SqliteStatement snip;
  if (Result r = prepare(words ? kSnippet : kTextStart, snip); r.cannot_run()) return r;
  auto snippet = [&](int64_t id, std::string& text) {
    sqlite3_stmt* s = snip.get();
    sqlite3_reset(s);
    int at = 1;
    if (words && (bind_text(s, at++, kMatchBegin) != SQLITE_OK ||
                  bind_text(s, at++, kMatchEnd) != SQLITE_OK ||
                  bind_text(s, at++, query.match) != SQLITE_OK)) {
      return false;
    }
    if (sqlite3_bind_int64(s, at, id) != SQLITE_OK) return false;
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) text = column_text(s, 0);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
  };

  // Words alone, best first, a page of them: the best are picked from the
  // index alone, and only they are read from the messages.
  if (ranked && query.where.empty() && limit > 0) {
    std::vector<int64_t> ids;
    bool picked = false;
    std::vector<std::string> snippets;
    std::vector<bool> made;
    if (Result r = pick_best(query, limit, ids, snippets, made, total, picked); r.cannot_run()) {
      return r;
    }
    if (picked) {
      if (Result r = batch_snippets(query, ids, snippets, made); r.cannot_run()) return r;
      SqliteStatement hit;
      if (Result r = prepare((kHitColumns + std::string(kHitById)).c_str(), hit); r.cannot_run()) {
        return r;
      }
      ArchiveHit h;
      for (size_t i = 0; i < ids.size(); ++i) {
        sqlite3_stmt* s = hit.get();
        sqlite3_reset(s);
        if (sqlite3_bind_int64(s, 1, ids[i]) != SQLITE_OK) return fail("searching");
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_DONE) continue;
        if (rc != SQLITE_ROW) return fail("searching");
        read_hit(s, h);
        h.snippet = std::move(snippets[i]);
        if (query.prefixes.empty() && !snippet(ids[i], h.snippet)) return fail("searching");
        each(h);
      }
      return {};
    }
  }

  std::string from = words ? "FROM messages_fts JOIN messages m ON m.id = messages_fts.rowid"
                           : "FROM messages m";
  from += " JOIN packets p ON p.id = m.packet_id";
  std::string where = words ? "messages_fts MATCH ?" : "";
  if (!query.where.empty()) where += (where.empty() ? "(" : " AND (") + query.where + ")";
  if (!where.empty()) from += " WHERE " + where;
  std::string sql = kHitColumns + from + " ORDER BY " +
                    (ranked ? "pkt_rank(messages_fts), " : "") + "m.date DESC, m.id";
  if (limit > 0) sql += " LIMIT " + std::to_string(limit);

  // The match and the filters' values, in the order of their places.
  auto bind_query = [&](sqlite3_stmt* st) {
    int at = 1;
    if (words && bind_text(st, at++, query.match) != SQLITE_OK) return false;
    for (const std::string& value : query.params) {
      if (bind_text(st, at++, value) != SQLITE_OK) return false;
    }
    return true;
  };

  // Each hit is handed on as it is read: one is held at a time, however
  // many match.
  SqliteStatement st;
  if (Result r = prepare(sql.c_str(), st); r.cannot_run()) return r;
  if (!bind_query(st.get())) return fail("searching");
  int64_t shown = 0;
  int rc;
  ArchiveHit h;
  while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    read_hit(st.get(), h);
    h.snippet.clear();
    if (!snippet(sqlite3_column_int64(st.get(), 0), h.snippet)) return fail("searching");
    each(h);
    ++shown;
  }
  if (rc != SQLITE_DONE) return fail("searching");
  total = shown;
  if (limit > 0 && shown == limit) {
    // Words alone are counted in the index alone: on the benchmark's
    // 100,000 messages, the most common word in 24 ms rather than 208 ms
    // through the rows.
    const std::string counted = query.where.empty() && words
                                    ? "FROM messages_fts WHERE messages_fts MATCH ?"
                                    : from;
    SqliteStatement count;
    if (Result r = prepare(("SELECT count(*) " + counted).c_str(), count); r.cannot_run()) {
      return r;
    }
    if (!bind_query(count.get()) || sqlite3_step(count.get()) != SQLITE_ROW) {
      return fail("searching");
    }
    total = sqlite3_column_int64(count.get(), 0);
  }
  return {};
}

Result SqliteArchive::batch_snippets(const SqlQuery& query, const std::vector<int64_t>& ids,
                                     std::vector<std::string>& snippets,
                                     const std::vector<bool>& made) {
  // A word* is the index's words that begin so merged anew for every
  // statement that matches it, the rowid's look too: 5 ms for "mod*" on
  // the benchmark's archive, each. The snippets of a query with one are
  // made in one pass over the matches between the first hit and the last.
  if (query.prefixes.empty()) return {};
  std::string wanted;
  int64_t low = 0, high = 0;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (made[i]) continue;
    low = wanted.empty() ? ids[i] : std::min(low, ids[i]);
    high = wanted.empty() ? ids[i] : std::max(high, ids[i]);
    if (!wanted.empty()) wanted += ',';
    wanted += std::to_string(ids[i]);
  }
  if (wanted.empty()) return {};
  // The hits are told from the rest inside SQLite ("+" keeps the index
  // from taking the IN as ids to look up, one merge each): the others are
  // never handed over, a row at a time.
  const std::string sql = "SELECT rowid, snippet(messages_fts, 4, ?1, ?2, '\xE2\x80\xA6', 16)"
                          " FROM messages_fts WHERE messages_fts MATCH ?3"
                          " AND rowid >= ?4 AND rowid <= ?5 AND +rowid IN (" + wanted + ")";
  SqliteStatement st;
  if (Result r = prepare(sql.c_str(), st); r.cannot_run()) return r;
  sqlite3_stmt* s = st.get();
  if (bind_text(s, 1, kMatchBegin) != SQLITE_OK || bind_text(s, 2, kMatchEnd) != SQLITE_OK ||
      bind_text(s, 3, query.match) != SQLITE_OK || sqlite3_bind_int64(s, 4, low) != SQLITE_OK ||
      sqlite3_bind_int64(s, 5, high) != SQLITE_OK) {
    return fail("searching");
  }
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    const auto at = std::find(ids.begin(), ids.end(), sqlite3_column_int64(s, 0));
    if (at != ids.end()) snippets[static_cast<size_t>(at - ids.begin())] = column_text(s, 1);
  }
  if (rc != SQLITE_DONE) return fail("searching");
  return {};
}

}  // namespace pkt
