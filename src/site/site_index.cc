#include "site/site_index.h"

#include <sqlite3.h>

#include <span>

#include "feed/conversation.h"
#include "feed/message_id.h"
#include "keys/dos_date.h"
#include "read/name_fold.h"
#include "read/record_fields.h"
#include "site/html_text.h"
#include "site/url_name.h"

namespace pkt {

namespace {

constexpr int64_t kHintBytes = int64_t{8} << 20;
// The shown name of the messages of no conference (or one of blanks).
constexpr std::string_view kNoConferenceName = "(no conference)";

// The tables of a new index, and the one index that keeps each message in
// once. The others (kIndexes) come with its first packet's messages, made
// once from the rows at the end of the packet rather than kept up to date
// row by row; see begin_packet. A message's text has a table of its own,
// so that walking messages by conversation, month or author reads the
// small rows alone.
constexpr const char* kSchema = R"(
CREATE TABLE conferences(
  fold BLOB PRIMARY KEY,
  name BLOB NOT NULL,
  folder TEXT NOT NULL UNIQUE,
  dirty INTEGER NOT NULL
);
CREATE TABLE conference_names(
  fold BLOB NOT NULL,
  name BLOB NOT NULL,
  count INTEGER NOT NULL,
  PRIMARY KEY (fold, name)
);
CREATE TABLE conversations(
  hash TEXT PRIMARY KEY,
  conference BLOB NOT NULL,
  subject BLOB NOT NULL,
  first_date TEXT,
  last_date TEXT,
  count INTEGER NOT NULL,
  newer TEXT NOT NULL DEFAULT '',
  older TEXT NOT NULL DEFAULT '',
  dirty INTEGER NOT NULL
);
CREATE TABLE site_messages(
  id INTEGER PRIMARY KEY REFERENCES messages(id),
  hash TEXT NOT NULL,
  conversation TEXT NOT NULL,
  conference BLOB NOT NULL,
  month TEXT NOT NULL,
  date TEXT,
  stored_date TEXT NOT NULL,
  from_name BLOB NOT NULL,
  to_name BLOB NOT NULL,
  subject BLOB NOT NULL,
  node1 BLOB NOT NULL,
  node2 BLOB NOT NULL,
  node3 BLOB NOT NULL,
  status INTEGER NOT NULL,
  author BLOB NOT NULL
);
CREATE UNIQUE INDEX messages_by_hash ON site_messages(hash);
CREATE TABLE texts(
  id INTEGER PRIMARY KEY,
  text BLOB NOT NULL
);
CREATE TABLE dirty_shards(shard TEXT PRIMARY KEY);
CREATE TABLE dirty_months(
  conference BLOB NOT NULL,
  month TEXT NOT NULL,
  PRIMARY KEY (conference, month)
);
)";

// The conversations' index holds each message's author and name too, so
// that a listing names a conversation's participants from the index alone
// rather than from every message's row: 100,000 rows fewer read for the
// listings of an archive of 100,000 messages, and as many again each time
// an export touches every conference.
constexpr const char* kIndexes = R"(
CREATE INDEX messages_by_conversation ON site_messages(conversation, date, id, author, from_name);
CREATE INDEX messages_by_month ON site_messages(conference, month, date, id);
CREATE INDEX conversations_by_activity ON conversations(conference, last_date DESC, hash);
CREATE INDEX IF NOT EXISTS messages_by_author ON site_messages(author, from_name);
)";

// An index whose conversations' index (kIndexes) is of the earlier kind,
// without the author and the name: made again, in one transaction.
constexpr const char* kEarlierConversationIndex =
    "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'messages_by_conversation' "
    "AND sql NOT LIKE '%author%'";
constexpr const char* kConversationIndexAgain = R"(
BEGIN IMMEDIATE;
DROP INDEX messages_by_conversation;
CREATE INDEX messages_by_conversation ON site_messages(conversation, date, id, author, from_name);
COMMIT;
)";

// An index of version 1 held each text in its message's row (and the
// message's hash UNIQUE in the row's own definition): the texts move to
// their table, in place, once.
constexpr const char* kUpgradeFrom1 = R"(
CREATE TABLE texts(
  id INTEGER PRIMARY KEY,
  text BLOB NOT NULL
);
INSERT INTO texts(id, text) SELECT id, text FROM site_messages ORDER BY id;
ALTER TABLE site_messages DROP COLUMN text;
)";

// An index of version 2 grouped conferences by their ASCII letters alone,
// blanks kept, while conversations fold names as name_fold.h does: names
// that the two told apart left a conference without its conversations.
// The conferences are grouped again by pkt_fold (name_fold.h), each
// keeping the folder of the old group with the most messages, so that
// addresses stay where they were; the spellings are counted from the
// names the old groups showed, each for the messages of its group.
// kPlaceAgain then makes the conversations again from the messages.
constexpr const char* kUpgradeFrom2 = R"(
CREATE TABLE conference_names(
  fold BLOB NOT NULL,
  name BLOB NOT NULL,
  count INTEGER NOT NULL,
  PRIMARY KEY (fold, name)
);
INSERT INTO conference_names(fold, name, count)
  SELECT pkt_fold(coalesce(c.name, m.conference)), pkt_trim(coalesce(c.name, m.conference)),
         count(*)
  FROM site_messages m LEFT JOIN conferences c ON c.fold = m.conference GROUP BY 1, 2;
CREATE TABLE new_conferences(
  fold BLOB PRIMARY KEY,
  name BLOB NOT NULL,
  folder TEXT NOT NULL UNIQUE,
  dirty INTEGER NOT NULL
);
INSERT INTO new_conferences(fold, name, folder, dirty)
  SELECT pkt_fold(o.fold), x'', o.folder, 1 FROM conferences o WHERE true
  ORDER BY (SELECT count(*) FROM site_messages m WHERE m.conference = o.fold) DESC, o.folder
  ON CONFLICT(fold) DO NOTHING;
DROP TABLE conferences;
ALTER TABLE new_conferences RENAME TO conferences;
UPDATE site_messages SET conference = pkt_fold(conference);
DELETE FROM dirty_months;
ALTER TABLE site_messages ADD COLUMN author BLOB NOT NULL DEFAULT x'';
UPDATE site_messages SET author = pkt_fold(from_name);
CREATE INDEX messages_by_author ON site_messages(author, from_name);
)";

// An index of versions 1 to 3 held the site's tables alone, its messages
// in a table of their own (site_messages since). Its messages go into the
// archive's tables under their own row ids, one packet for them all, as
// the index never knew which packet each came from: numbered by row id,
// their key and packed date 0, their size the bytes of their text, and
// their conference the one the site shows them in.
constexpr const char* kFillArchive = R"(
INSERT INTO packets(id, path, kind) VALUES (1, '(earlier export)', 'new');
INSERT INTO messages(id, packet_id, number, from_name, to_name, subject, conference,
                     node1, node2, node3, date, stored_date, packed_date, status,
                     status_names, key, message_id, size, text, conversation)
  SELECT s.id, 1, s.id, pkt_utf8(s.from_name), pkt_utf8(s.to_name), pkt_utf8(s.subject),
         CASE WHEN s.conference = x'' THEN '' ELSE pkt_utf8(c.name) END,
         pkt_utf8(s.node1), pkt_utf8(s.node2), pkt_utf8(s.node3), s.date, s.stored_date, 0,
         s.status, pkt_status_names(s.status), 0, pkt_message_id(s.hash), length(t.text),
         pkt_utf8(t.text), s.conversation
  FROM site_messages s JOIN texts t ON t.id = s.id
  LEFT JOIN conferences c ON c.fold = s.conference
  ORDER BY s.id;
)";

// An index of before the messages' parents: every conversation's page is
// marked, so that its replies are nested under their parents.
constexpr const char* kNestAgain = R"(
UPDATE conversations SET dirty = 1;
UPDATE conferences SET dirty = 1;
)";

// Whether the index holds messages the pages cannot place: conversations
// that do not count every message, a conference without conversations, or
// messages of a conference the index does not know. Each reads an index,
// not the messages' rows: 30 ms on 100,000 messages, where a look at each
// message took 400.
constexpr const char* kUnplaced = R"(
SELECT (SELECT count(*) FROM site_messages) != (SELECT coalesce(sum(count), 0) FROM conversations)
    OR EXISTS (SELECT 1 FROM conferences c
               WHERE NOT EXISTS (SELECT 1 FROM conversations v WHERE v.conference = c.fold))
    OR EXISTS (SELECT 1 FROM (SELECT DISTINCT conference FROM site_messages) m
               WHERE NOT EXISTS (SELECT 1 FROM conferences c WHERE c.fold = m.conference))
)";

// The conversations made again from the messages, and every page marked
// to be written: a conversation's subject is its first message's, as
// when its messages go in one by one.
constexpr const char* kPlaceAgain = R"(
DELETE FROM conversations;
INSERT INTO conversations(hash, conference, subject, first_date, last_date, count, dirty)
  SELECT m.conversation, m.conference,
         (SELECT s.subject FROM site_messages s WHERE s.conversation = m.conversation
          ORDER BY s.id LIMIT 1),
         min(m.date), max(m.date), count(*), 1
  FROM site_messages m WHERE true GROUP BY m.conversation;
UPDATE conferences SET dirty = 1;
INSERT OR IGNORE INTO dirty_months(conference, month)
  SELECT DISTINCT conference, month FROM site_messages;
INSERT OR IGNORE INTO dirty_shards(shard) SELECT DISTINCT substr(hash, 1, 3) FROM site_messages;
)";

// ------------------------------------------------------------- names

// The spelling of a conference name that counts for its shown name:
// without the blanks at either end.
std::string_view trimmed(std::string_view name) {
  while (!name.empty() && is_fold_blank(static_cast<unsigned char>(name.front()))) {
    name.remove_prefix(1);
  }
  while (!name.empty() && is_fold_blank(static_cast<unsigned char>(name.back()))) {
    name.remove_suffix(1);
  }
  return name;
}

std::string_view value_bytes(sqlite3_value* v) {
  const void* p = sqlite3_value_blob(v);
  return p ? std::string_view(static_cast<const char*>(p),
                              static_cast<size_t>(sqlite3_value_bytes(v)))
           : std::string_view();
}

// pkt_fold(name) and pkt_trim(name), for the upgrade from version 2.
void sql_fold(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  const std::string f = fold_name(value_bytes(argv[0]));
  sqlite3_result_blob64(context, f.data(), f.size(), SQLITE_TRANSIENT);
}
void sql_trim(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  const std::string_view t = trimmed(value_bytes(argv[0]));
  sqlite3_result_blob64(context, t.data(), t.size(), SQLITE_TRANSIENT);
}

// pkt_utf8(bytes), pkt_status_names(status) and pkt_message_id(hash): the
// archive's columns of a message of an index that held the site's tables
// alone.
void sql_utf8(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  const auto& cp = *static_cast<const Cp437*>(sqlite3_user_data(context));
  const std::string t = archive_text(value_bytes(argv[0]), cp);
  sqlite3_result_text64(context, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}
void sql_status_names(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  const std::string t = status_names(static_cast<uint8_t>(sqlite3_value_int(argv[0])));
  sqlite3_result_text64(context, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}
void sql_message_id(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  const std::string t = message_id_of_hash(value_bytes(argv[0]));
  sqlite3_result_text64(context, t.data(), t.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

}  // namespace

SiteIndex::SiteIndex(const std::string& dir, const Cp437& cp, Output& problems)
    : dir_(dir), path_(dir + "/" + kSiteIndexName), cp_(cp), problems_(problems) {}

bool SiteIndex::first_mark(char kind, std::string_view name, std::string_view more) {
  mark_.assign(1, kind);
  mark_ += name;
  mark_ += more;
  if (marked_.find(mark_) != marked_.end()) return false;
  marked_.insert(mark_);
  return true;
}

Result SiteIndex::fail(std::string_view what) const {
  return database_failure(path_, db_, what);
}

Result SiteIndex::exec(const char* sql, std::string_view what) {
  return run_sql(path_, db_, sql, what);
}

Result SiteIndex::prepare(const char* sql, SqliteStatement& st) {
  return prepare_sql(path_, db_, sql, st);
}

Result SiteIndex::step(sqlite3_stmt* st, bool& row) {
  return step_sql(path_, db_, st, row, "reading the index");
}

Result SiteIndex::done(sqlite3_stmt* st) {
  return write_sql(path_, db_, st, "writing the index");
}

Result SiteIndex::open() {
  const std::string& path = path_;
  if (Result r = archive_.connect(path, true); r.cannot_run()) return r;
  db_ = archive_.connection();
  // One export writes the site at a time (its folder's lock); a search
  // reading the index holds it only for a moment.
  sqlite3_busy_timeout(db_, 60000);
  stop_at_interrupt(db_);
  if (open_existing(path, Access::kReadRegular, index_file_)) index_file_ = File();
  // Larger pages for a new index: a message's text mostly fits in one.
  // The page size comes first: set after the cache's size, it would leave
  // the cache without its bound, and a packet's transaction would keep
  // every page it writes in memory. The pages' walks read the texts all
  // over the file, a page for each: the first 128 MiB of the index are
  // read where they lie, mapped into memory, at less than half the cost
  // of copying each page into the 32 MiB cache. Both count to the export's
  // memory, and both are bounded, however large the index grows.
  if (Result r = exec("PRAGMA page_size = 16384; PRAGMA cache_size = -32768; "
                      "PRAGMA mmap_size = 134217728",
                      "opening");
      r.cannot_run()) {
    return r;
  }
  SqliteStatement version;
  if (Result r = prepare("SELECT (SELECT user_version FROM pragma_user_version), "
                         "EXISTS (SELECT 1 FROM sqlite_master WHERE name = 'packets')",
                         version);
      r.cannot_run()) {
    return r;
  }
  bool row = false;
  if (Result r = step(version.get(), row); r.cannot_run()) return r;
  const int v = row ? sqlite3_column_int(version.get(), 0) : 0;
  // An index of version 3 and on is an archive too; before, it held the
  // site's tables alone, and version 3 was both.
  const bool archive = row && sqlite3_column_int(version.get(), 1) != 0;
  version.reset();
  if (v > kArchiveSchemaVersion || (archive && v < 3)) {
    return {Verdict::kCannotRun, path + ": a site index of another version (" +
                                     std::to_string(v) + ")"};
  }
  if (Result r = check_tables(v, archive); r.cannot_run()) return r;
  if (!archive || v < kArchiveSchemaVersion) {
    if (Result r = upgrade(v, archive); r.cannot_run()) return r;
  }
  if (Result r = add_authors_table(); r.cannot_run()) return r;
  if (v > 0) {
    if (Result r = place_unplaced(); r.cannot_run()) return r;
    SqliteStatement earlier;
    if (Result r = prepare(kEarlierConversationIndex, earlier); r.cannot_run()) return r;
    if (Result r = step(earlier.get(), row); r.cannot_run()) return r;
    earlier.reset();
    if (row) {
      if (Result r = exec(kConversationIndexAgain, "upgrading"); r.cannot_run()) return r;
    }
  }
  if (Result r = archive_.prepare_writes(); r.cannot_run()) return r;
  if (Result r = prepare(R"(INSERT INTO site_messages(id, hash, conversation, conference, month,
        date, stored_date, from_name, to_name, subject, node1, node2, node3, status, author)
      VALUES (?15, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14))",
                         add_message_);
      r.cannot_run()) {
    return r;
  }
  if (Result r = prepare("INSERT INTO texts(id, text) VALUES (?1, ?2)", add_text_);
      r.cannot_run()) {
    return r;
  }
  // A NULL date is no date: it neither starts nor ends a conversation's
  // span when the others have one.
  if (Result r = prepare(R"(INSERT INTO conversations(hash, conference, subject, first_date,
        last_date, count, dirty) VALUES (?1, ?2, ?3, ?4, ?4, 1, 1)
      ON CONFLICT(hash) DO UPDATE SET count = count + 1, dirty = 1,
        first_date = coalesce(min(first_date, excluded.first_date), first_date, excluded.first_date),
        last_date = coalesce(max(last_date, excluded.last_date), last_date, excluded.last_date))",
                         add_conversation_);
      r.cannot_run()) {
    return r;
  }
  if (Result r = prepare("INSERT OR IGNORE INTO dirty_shards(shard) VALUES (?1)", add_shard_);
      r.cannot_run()) {
    return r;
  }
  return prepare("INSERT OR IGNORE INTO dirty_months(conference, month) VALUES (?1, ?2)",
                 add_month_);
}

// Whether the database is a site index of version `version` (0: none
// yet): a database of another program's, or damaged, is refused before
// anything is written to it.
Result SiteIndex::check_tables(int version, bool archive) {
  struct Table {
    const char* name;
    int since;  // the version that brought it
  };
  static constexpr Table kSiteTables[] = {
      {"messages", 1},      {"texts", 2},         {"conferences", 1},  {"conference_names", 3},
      {"conversations", 1}, {"dirty_months", 1}, {"dirty_shards", 1}};
  static constexpr Table kArchiveTables[] = {
      {"packets", 3},       {"messages", 3},      {"messages_fts", 3}, {"site_messages", 3},
      {"texts", 3},         {"conferences", 3},   {"conference_names", 3},
      {"conversations", 3}, {"dirty_months", 3}, {"dirty_shards", 3}};
  const std::span<const Table> tables =
      archive ? std::span<const Table>(kArchiveTables) : std::span<const Table>(kSiteTables);
  SqliteStatement st;
  if (Result r = prepare("SELECT count(*), count(*) FILTER (WHERE type = 'table' AND name = ?1) "
                         "FROM sqlite_master",
                         st);
      r.cannot_run()) {
    return r;
  }
  for (const Table& t : tables) {
    sqlite3_reset(st.get());
    bind_utf8(st.get(), 1, t.name);
    bool row = false;
    if (Result r = step(st.get(), row); r.cannot_run()) return r;
    if (!row) return fail("reading the schema");
    if (version == 0 && sqlite3_column_int(st.get(), 0) > 0) {
      return {Verdict::kCannotRun, path_ + ": not a pktdump archive (user_version 0, and "
                                            "tables of its own)"};
    }
    if (version >= t.since && sqlite3_column_int(st.get(), 1) == 0) {
      return {Verdict::kCannotRun,
              path_ + ": not a pktdump archive (no table " + std::string(t.name) + ")"};
    }
  }
  return {};
}

// A new index made, or an older one brought to this version, in one
// transaction: an export that stops leaves it as it was.
Result SiteIndex::upgrade(int version, bool archive) {
  const char* what = version == 0 ? "creating" : "upgrading";
  if (Result r = exec("BEGIN IMMEDIATE", what); r.cannot_run()) return r;
  if (archive) {
    if (Result r = archive_.upgrade_parents(cp_); r.cannot_run()) return r;
  } else if (version == 0) {
    if (Result r = archive_.create_tables(); r.cannot_run()) return r;
    if (Result r = exec(kSchema, what); r.cannot_run()) return r;
  } else {
    if (Result r = exec("ALTER TABLE messages RENAME TO site_messages", what); r.cannot_run()) {
      return r;
    }
  }
  if (!archive && version > 0 && version < 3) {
    if (version == 1) {
      if (Result r = exec(kUpgradeFrom1, what); r.cannot_run()) return r;
    }
    if (sqlite3_create_function(db_, "pkt_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                nullptr, sql_fold, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function(db_, "pkt_trim", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                nullptr, sql_trim, nullptr, nullptr) != SQLITE_OK) {
      return fail(what);
    }
    if (Result r = exec(kUpgradeFrom2, what); r.cannot_run()) return r;
    if (Result r = name_conferences(); r.cannot_run()) return r;
    if (Result r = exec(kPlaceAgain, what); r.cannot_run()) return r;
  }
  if (!archive && version > 0) {
    if (Result r = archive_.create_tables(); r.cannot_run()) return r;
    void* cp = const_cast<Cp437*>(&cp_);
    if (sqlite3_create_function(db_, "pkt_utf8", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, cp,
                                sql_utf8, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function(db_, "pkt_status_names", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                nullptr, sql_status_names, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function(db_, "pkt_message_id", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                nullptr, sql_message_id, nullptr, nullptr) != SQLITE_OK) {
      return fail(what);
    }
    Result filled = exec(kFillArchive, what);
    // The code page must not outlive this call in the connection.
    sqlite3_create_function(db_, "pkt_utf8", 1, SQLITE_UTF8, nullptr, nullptr, nullptr,
                            nullptr);
    if (filled.cannot_run()) return filled;
    if (Result r = archive_.place_all_replies(cp_); r.cannot_run()) return r;
  }
  // Every conversation's page is written again, its replies nested.
  if (version > 0) {
    if (Result r = exec(kNestAgain, what); r.cannot_run()) return r;
  }
  const std::string set = "PRAGMA user_version = " + std::to_string(kArchiveSchemaVersion);
  if (Result r = exec(set.c_str(), what); r.cannot_run()) return r;
  return exec("COMMIT", what);
}

// Messages the pages cannot place (an index left so by a failure this
// export cannot know of) are said, and placed again from the messages:
// the pages never meet a conference without its conversations.
Result SiteIndex::place_unplaced() {
  SqliteStatement st;
  if (Result r = prepare(kUnplaced, st); r.cannot_run()) return r;
  bool row = false;
  if (Result r = step(st.get(), row); r.cannot_run()) return r;
  if (!row || sqlite3_column_int(st.get(), 0) == 0) return {};
  problems_.put("pktdump: " + dir_ + "/" + kSiteIndexName +
                ": messages the pages cannot place (in no conference or conversation of the "
                "index): their conferences and conversations made again from the messages\n");
  problems_.flush();
  if (Result r = exec("BEGIN IMMEDIATE", "mending"); r.cannot_run()) return r;
  if (prepare("SELECT DISTINCT conference FROM site_messages m WHERE NOT EXISTS "
              "(SELECT 1 FROM conferences c WHERE c.fold = m.conference)",
              st)
          .cannot_run()) {
    return fail("mending");
  }
  for (;;) {
    if (Result r = step(st.get(), row); r.cannot_run()) return r;
    if (!row) break;
    if (Result r = add_conference(std::string(column_bytes(st.get(), 0))); r.cannot_run()) return r;
  }
  st.reset();
  if (Result r = name_conferences(); r.cannot_run()) return r;
  if (Result r = exec(kPlaceAgain, "mending"); r.cannot_run()) return r;
  return exec("COMMIT", "mending");
}

// A conference's row, made at its first message with a folder no other
// conference has: its name's folder (url_name.h), or where another holds
// that already (two names whose hashes begin alike), the same with "-2",
// "-3"... after it. The folder is kept in the row, so that the first
// conference keeps its own whatever comes later.
Result SiteIndex::add_conference(const std::string& fold) {
  SqliteStatement st;
  if (Result r = prepare("UPDATE conferences SET dirty = 1 WHERE fold = ?1", st);
      r.cannot_run()) {
    return r;
  }
  bind_bytes(st.get(), 1, fold);
  if (Result r = done(st.get()); r.cannot_run()) return r;
  if (sqlite3_changes(db_) > 0) return {};
  if (Result r = prepare("SELECT 1 FROM conferences WHERE folder = ?1", st); r.cannot_run()) {
    return r;
  }
  const std::string base = url_name(fold, "conference");
  std::string folder = base;
  for (int n = 2;; ++n) {
    bind_utf8(st.get(), 1, folder);
    bool taken = false;
    if (Result r = step(st.get(), taken); r.cannot_run()) return r;
    sqlite3_reset(st.get());
    if (!taken) break;
    folder = base + "-" + std::to_string(n);
  }
  if (Result r = prepare("INSERT INTO conferences(fold, name, folder, dirty) "
                         "VALUES (?1, x'', ?2, 1)",
                         st);
      r.cannot_run()) {
    return r;
  }
  bind_bytes(st.get(), 1, fold);
  bind_utf8(st.get(), 2, folder);
  return done(st.get());
}

// The name a conference is shown by: the spelling most of its messages
// use, blanks at either end aside, and of those used as often the one
// that sorts first in bytes, so that the same messages give the same name
// in whatever order they came; "(no conference)" for messages of none.
// When it changes, every page that shows it is marked.
Result SiteIndex::name_conference(const std::string& fold) {
  SqliteStatement st;
  if (Result r = prepare("SELECT c.name, (SELECT n.name FROM conference_names n "
                         "WHERE n.fold = c.fold ORDER BY n.count DESC, n.name LIMIT 1) "
                         "FROM conferences c WHERE c.fold = ?1",
                         st);
      r.cannot_run()) {
    return r;
  }
  bind_bytes(st.get(), 1, fold);
  bool row = false;
  if (Result r = step(st.get(), row); r.cannot_run()) return r;
  if (!row) return {};
  const std::string was(column_bytes(st.get(), 0));
  const std::string name = fold.empty() ? std::string(kNoConferenceName)
                                        : std::string(column_bytes(st.get(), 1));
  if (name == was) return {};
  if (Result r = prepare("UPDATE conferences SET name = ?2, dirty = 1 WHERE fold = ?1", st);
      r.cannot_run()) {
    return r;
  }
  bind_bytes(st.get(), 1, fold);
  bind_bytes(st.get(), 2, name);
  if (Result r = done(st.get()); r.cannot_run()) return r;
  if (was.empty()) return {};  // new: its pages are all marked already
  if (Result r = prepare("UPDATE conversations SET dirty = 1 WHERE conference = ?1", st);
      r.cannot_run()) {
    return r;
  }
  bind_bytes(st.get(), 1, fold);
  if (Result r = done(st.get()); r.cannot_run()) return r;
  if (Result r = prepare("INSERT OR IGNORE INTO dirty_months(conference, month) "
                         "SELECT DISTINCT conference, month FROM site_messages WHERE conference = ?1",
                         st);
      r.cannot_run()) {
    return r;
  }
  bind_bytes(st.get(), 1, fold);
  if (Result r = done(st.get()); r.cannot_run()) return r;
  // Authors' pages name the conference of each message.
  if (Result r = prepare("UPDATE authors SET dirty = 1 WHERE fold IN "
                         "(SELECT author FROM site_messages WHERE conference = ?1)",
                         st);
      r.cannot_run()) {
    return r;
  }
  bind_bytes(st.get(), 1, fold);
  return done(st.get());
}

// Every conference's shown name, after an upgrade or a mend.
Result SiteIndex::name_conferences() {
  SqliteStatement st;
  if (Result r = prepare("SELECT fold FROM conferences", st); r.cannot_run()) return r;
  std::vector<std::string> folds;
  for (bool row = true;;) {
    if (Result r = step(st.get(), row); r.cannot_run()) return r;
    if (!row) break;
    folds.emplace_back(column_bytes(st.get(), 0));
  }
  for (const std::string& fold : folds) {
    if (Result r = name_conference(fold); r.cannot_run()) return r;
  }
  return {};
}

// A packet's messages go into an index that has messages (and so its
// indexes) one by one, each kept in every index as it goes in; into an
// index with none yet they are loaded as they come, kept in the hash's
// index alone, and the other indexes made at the end of the packet, in the
// same transaction, from the rows in order: much less work than keeping
// them up to date row by row.
Result SiteIndex::begin_packet(std::string_view path, std::string_view kind) {
  if (Result r = archive_.begin_packet(path, kind); r.cannot_run()) return r;
  SqliteStatement indexed;
  if (Result r = prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND "
                         "name = 'messages_by_conversation'",
                         indexed);
      r.cannot_run()) {
    return r;
  }
  bool row = false;
  if (Result r = step(indexed.get(), row); r.cannot_run()) return r;
  loading_ = !row;
  return {};
}

Result SiteIndex::end_packet() {
  if (loading_) {
    if (Result r = exec(kIndexes, "indexing"); r.cannot_run()) return r;
    loading_ = false;
  }
  if (!spellings_.empty()) {
    SqliteStatement st;
    if (Result r = prepare("INSERT INTO conference_names(fold, name, count) VALUES (?1, ?2, ?3) "
                           "ON CONFLICT(fold, name) DO UPDATE SET count = count + excluded.count",
                           st);
        r.cannot_run()) {
      return r;
    }
    for (const auto& [spelling, count] : spellings_) {
      bind_bytes(st.get(), 1, spelling.first);
      bind_bytes(st.get(), 2, spelling.second);
      sqlite3_bind_int64(st.get(), 3, count);
      if (Result r = done(st.get()); r.cannot_run()) return r;
    }
    const std::string* named = nullptr;
    for (const auto& [spelling, count] : spellings_) {
      if (named && *named == spelling.first) continue;
      named = &spelling.first;
      if (Result r = name_conference(spelling.first); r.cannot_run()) return r;
    }
    spellings_.clear();
  }
  return archive_.commit();
}

Result SiteIndex::add(const ArchiveMessage& m, int64_t number, int64_t size, bool& added) {
  // The archive's row first: its id is the site's row's, and a message
  // there from an earlier export is in neither again.
  if (Result r = archive_.add_message(m, number, size, cp_, added); r.cannot_run()) return r;
  if (!added) return {};
  const int64_t id = sqlite3_last_insert_rowid(db_);
  const std::string hash = message_hash(m);
  const std::string conversation = conversation_hash(m.conference, m.subject, hash);
  const std::string folded = fold_name(m.conference);
  const std::string author = fold_name(m.from);
  // The date as the tool shows it, "1994-03-14 09:26:52", is ISO 8601 but
  // for the T.
  std::string& iso = iso_;
  std::string& month = month_;
  if (format_packed_date(m.date, iso)) {
    iso[10] = 'T';
    month.assign(iso, 0, 7);
  } else {
    iso.clear();
    month = "undated";
  }
  const std::string stored_date = field_utf8(m.stored_date, cp_);
  // Every bound value lives until the end of this call, past each step.
  sqlite3_stmt* st = add_message_.get();
  int rc = bind_kept_utf8(st, 1, hash);
  if (rc == SQLITE_OK) rc = bind_kept_utf8(st, 2, conversation);
  if (rc == SQLITE_OK) rc = bind_kept_bytes(st, 3, folded);
  if (rc == SQLITE_OK) rc = bind_kept_utf8(st, 4, month);
  if (rc == SQLITE_OK) rc = iso.empty() ? sqlite3_bind_null(st, 5) : bind_kept_utf8(st, 5, iso);
  if (rc == SQLITE_OK) rc = bind_kept_utf8(st, 6, stored_date);
  if (rc == SQLITE_OK) rc = bind_kept_bytes(st, 7, m.from);
  if (rc == SQLITE_OK) rc = bind_kept_bytes(st, 8, m.to);
  if (rc == SQLITE_OK) rc = bind_kept_bytes(st, 9, m.subject);
  for (int i = 0; i < 3 && rc == SQLITE_OK; ++i) rc = bind_kept_bytes(st, 10 + i, m.node[i]);
  if (rc == SQLITE_OK) rc = sqlite3_bind_int(st, 13, m.status);
  if (rc == SQLITE_OK) rc = bind_kept_bytes(st, 14, author);
  if (rc == SQLITE_OK) rc = sqlite3_bind_int64(st, 15, id);
  if (rc != SQLITE_OK) return fail("adding a message");
  if (Result r = done(st); r.cannot_run()) return r;
  st = add_text_.get();
  rc = sqlite3_bind_int64(st, 1, id);
  if (rc == SQLITE_OK) rc = bind_kept_bytes(st, 2, m.text);
  if (rc != SQLITE_OK) return fail("adding a message");
  if (Result r = done(st); r.cannot_run()) return r;
  unhinted_ += static_cast<int64_t>(m.text.size());
  if (unhinted_ >= kHintBytes && index_file_.is_open()) {
    start_writeback(index_file_);
    unhinted_ = 0;
  }

  // A mark made once in this export stays until its end: each conference,
  // month and address page is marked by its first new message only.
  ++spellings_[{folded, std::string(trimmed(m.conference))}];
  if (first_mark('c', folded)) {
    if (Result r = add_conference(folded); r.cannot_run()) return r;
  }
  if (first_mark('a', author)) {
    if (Result r = add_author(author); r.cannot_run()) return r;
  }

  st = add_conversation_.get();
  rc = bind_kept_utf8(st, 1, conversation);
  if (rc == SQLITE_OK) rc = bind_kept_bytes(st, 2, folded);
  if (rc == SQLITE_OK) rc = bind_kept_bytes(st, 3, m.subject);
  if (rc == SQLITE_OK) rc = iso.empty() ? sqlite3_bind_null(st, 4) : bind_kept_utf8(st, 4, iso);
  if (rc != SQLITE_OK) return fail("adding a conversation");
  if (Result r = done(st); r.cannot_run()) return r;

  const std::string_view shard = std::string_view(hash).substr(0, kShardDigits);
  size_t shard_bit = 0;  // the hash's digits are lower-case hexadecimal
  for (const char c : shard) {
    shard_bit = shard_bit * 16 + static_cast<size_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  if (!shard_marked_.test(shard_bit)) {
    shard_marked_.set(shard_bit);
    st = add_shard_.get();
    if (bind_utf8(st, 1, shard) != SQLITE_OK) return fail("adding a message");
    if (Result r = done(st); r.cannot_run()) return r;
  }

  if (!first_mark('m', month, folded)) return {};
  st = add_month_.get();
  rc = bind_bytes(st, 1, folded);
  if (rc == SQLITE_OK) rc = bind_utf8(st, 2, month);
  if (rc != SQLITE_OK) return fail("adding a month");
  return done(st);
}

Result SiteIndex::dirty_conferences(std::vector<SiteConference>& out) {
  SqliteStatement st;
  if (Result r = prepare("SELECT fold, name, folder FROM conferences WHERE dirty = 1", st);
      r.cannot_run()) {
    return r;
  }
  for (bool row = true;;) {
    if (Result r = step(st.get(), row); r.cannot_run()) return r;
    if (!row) return {};
    out.push_back({std::string(column_bytes(st.get(), 0)), std::string(column_bytes(st.get(), 1)),
                   std::string(column_bytes(st.get(), 2))});
  }
}

Result SiteIndex::dirty_shards(std::vector<std::string>& out) {
  SqliteStatement st;
  if (Result r = prepare("SELECT shard FROM dirty_shards", st); r.cannot_run()) return r;
  for (bool row = true;;) {
    if (Result r = step(st.get(), row); r.cannot_run()) return r;
    if (!row) return {};
    out.emplace_back(column_bytes(st.get(), 0));
  }
}

Result SiteIndex::search_rows(int64_t first,
                              const std::function<Result(const SearchRow&)>& each) {
  SqliteStatement st;
  if (Result r = prepare("SELECT m.hash, c.name, c.folder, m.conversation, m.date, m.from_name, "
                         "m.to_name, m.subject, t.text FROM site_messages m "
                         "JOIN conferences c ON c.fold = m.conference JOIN texts t ON t.id = m.id "
                         "ORDER BY m.id LIMIT -1 OFFSET ?1",
                         st);
      r.cannot_run()) {
    return r;
  }
  sqlite3_bind_int64(st.get(), 1, first);
  SearchRow row;
  for (bool more = true;;) {
    if (Result r = step(st.get(), more); r.cannot_run()) return r;
    if (!more) return {};
    sqlite3_stmt* s = st.get();
    row.hash = column_bytes(s, 0);
    row.conference = field_utf8(column_bytes(s, 1), cp_);
    row.folder = column_bytes(s, 2);
    row.conversation = column_bytes(s, 3);
    row.date = column_bytes(s, 4);
    row.from = field_utf8(column_bytes(s, 5), cp_);
    row.to = field_utf8(column_bytes(s, 6), cp_);
    row.subject = field_utf8(column_bytes(s, 7), cp_);
    row.text = body_utf8(column_bytes(s, 8), cp_);
    if (Result r = each(row); r.cannot_run()) return r;
  }
}

Result SiteIndex::conversation_count(std::string_view fold, int64_t& count) {
  SqliteStatement st;
  if (Result r = prepare("SELECT count(*) FROM conversations WHERE conference = ?1", st);
      r.cannot_run()) {
    return r;
  }
  bind_bytes(st.get(), 1, fold);
  bool row = false;
  if (Result r = step(st.get(), row); r.cannot_run()) return r;
  count = row ? sqlite3_column_int64(st.get(), 0) : 0;
  return {};
}

Result SiteIndex::months(std::string_view fold, std::vector<ChartBar>& out) {
  SqliteStatement st;
  if (Result r = prepare("SELECT month, count(*) FROM site_messages WHERE conference = ?1 "
                         "GROUP BY month ORDER BY month = 'undated', month",
                         st);
      r.cannot_run()) {
    return r;
  }
  bind_bytes(st.get(), 1, fold);
  for (bool row = true;;) {
    if (Result r = step(st.get(), row); r.cannot_run()) return r;
    if (!row) return {};
    out.push_back({std::string(column_bytes(st.get(), 0)), sqlite3_column_int64(st.get(), 1)});
  }
}

Result SiteIndex::dirty_months(std::string_view fold, std::vector<std::string>& out) {
  SqliteStatement st;
  if (Result r = prepare("SELECT month FROM dirty_months WHERE conference = ?1", st);
      r.cannot_run()) {
    return r;
  }
  bind_bytes(st.get(), 1, fold);
  for (bool row = true;;) {
    if (Result r = step(st.get(), row); r.cannot_run()) return r;
    if (!row) return {};
    out.emplace_back(column_bytes(st.get(), 0));
  }
}

// Hands `visit` each conversation of the conference, newest activity
// first, with the conversations that began just before and after it, and
// whether its page is to be written: the conversation is new, has new
// messages, or has other neighbours than its page names. The neighbours
// are in the order of first dates, the undated last and ties by hash, so
// that they are the same whatever order the messages came in.
Result SiteIndex::walk_conversations(std::string_view fold, const ConversationVisit& visit) {
  SqliteStatement walk;
  if (Result r = prepare("SELECT hash, subject, first_date, last_date, count, newer, older, dirty, "
                         "lead(hash, 1, '') OVER begun, lag(hash, 1, '') OVER begun, "
                         "lead(subject, 1, x'') OVER begun, lag(subject, 1, x'') OVER begun "
                         "FROM conversations WHERE conference = ?1 "
                         "WINDOW begun AS (ORDER BY first_date IS NULL, first_date, hash) "
                         "ORDER BY last_date DESC, hash",
                         walk);
      r.cannot_run()) {
    return r;
  }
  bind_bytes(walk.get(), 1, fold);
  Conversation c;
  for (bool more = true;;) {
    if (Result r = step(walk.get(), more); r.cannot_run()) return r;
    if (!more) return {};
    sqlite3_stmt* s = walk.get();
    c.hash = column_bytes(s, 0);
    c.subject = column_bytes(s, 1);
    c.first_date = column_bytes(s, 2);
    c.last_date = column_bytes(s, 3);
    c.count = sqlite3_column_int64(s, 4);
    c.dirty = sqlite3_column_int(s, 7) != 0;
    const std::string_view newer = column_bytes(s, 8), older = column_bytes(s, 9);
    const bool write = c.dirty || column_bytes(s, 5) != newer || column_bytes(s, 6) != older;
    c.newer = newer;
    c.older = older;
    c.newer_subject = column_bytes(s, 10);
    c.older_subject = column_bytes(s, 11);
    if (Result r = visit(c, write); r.cannot_run()) return r;
  }
}

// The conference's pages are written: its marks go, and each conversation
// page written keeps the neighbours it names.
Result SiteIndex::mark_conference(std::string_view fold) {
  SqliteStatement st;
  if (Result r = prepare("DELETE FROM dirty_months WHERE conference = ?1", st); r.cannot_run()) {
    return r;
  }
  bind_bytes(st.get(), 1, fold);
  if (Result r = done(st.get()); r.cannot_run()) return r;
  SqliteStatement mark;
  if (Result r = prepare("UPDATE conversations SET newer = ?2, older = ?3, dirty = 0 "
                         "WHERE hash = ?1",
                         mark);
      r.cannot_run()) {
    return r;
  }
  Result walked = walk_conversations(fold, [&](const Conversation& c, bool write) -> Result {
    if (!write) return {};
    bind_utf8(mark.get(), 1, c.hash);
    bind_utf8(mark.get(), 2, c.newer);
    bind_utf8(mark.get(), 3, c.older);
    return done(mark.get());
  });
  if (walked.cannot_run()) return walked;
  if (Result r = prepare("UPDATE conferences SET dirty = 0 WHERE fold = ?1", st); r.cannot_run()) {
    return r;
  }
  bind_bytes(st.get(), 1, fold);
  return done(st.get());
}

Result SiteIndex::mark_all_shards() {
  return exec("INSERT OR IGNORE INTO dirty_shards(shard) "
              "SELECT DISTINCT substr(hash, 1, 3) FROM site_messages",
              "marking the address pages");
}

// The pages the marks named are on the disk: in one transaction, the marks
// go.
Result SiteIndex::clear_marks(bool shards) {
  if (Result r = exec("BEGIN IMMEDIATE", "writing the pages"); r.cannot_run()) return r;
  SqliteStatement dirty;
  if (Result r = prepare("SELECT fold FROM conferences WHERE dirty = 1", dirty); r.cannot_run()) {
    return r;
  }
  for (bool row = true;;) {
    if (Result r = step(dirty.get(), row); r.cannot_run()) return r;
    if (!row) break;
    if (Result r = mark_conference(column_bytes(dirty.get(), 0)); r.cannot_run()) return r;
  }
  dirty.reset();
  if (Result r = exec("UPDATE authors SET dirty = 0 WHERE dirty = 1", "writing the pages");
      r.cannot_run()) {
    return r;
  }
  // Only when there were marks: a delete of nothing would still write the
  // index, and an export that adds nothing changes no file.
  if (shards) {
    if (Result r = exec("DELETE FROM dirty_shards", "writing the pages"); r.cannot_run()) {
      return r;
    }
  }
  return exec("COMMIT", "writing the pages");
}

}  // namespace pkt
