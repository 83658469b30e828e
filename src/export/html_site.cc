/*
 * Keeps a static website of exported messages, backed by a SQLite index in the site folder. open
 * takes the folder's lock, then creates, upgrades or checks the index and prepares the insert
 * statements. Each packet is one transaction from begin_packet to end_packet; add stores a new
 * message and its text, and marks its conference, conversation, address shard and month as dirty.
 * finish writes the pages of everything marked dirty, rewrites the home page and the fixed files,
 * syncs the folder, clears the marks by committing, and rebuilds the search index when some file
 * changed. Because the dirty marks are stored in the index, a later export picks up whatever this
 * one left unwritten.
 */
#include "export/html_site.h"

#include <sqlite3.h>

#include <algorithm>
#include <deque>
#include <unordered_set>
#include <vector>

#include "export/archive_form.h"
#include "export/conversation.h"
#include "export/folder_lock.h"
#include "export/html_chart.h"
#include "export/html_page_file.h"
#include "export/html_pages.h"
#include "export/html_search_index.h"
#include "export/html_text.h"
#include "export/message_id.h"
#include "export/sha256.h"
#include "export/sqlite_archive.h"
#include "formats/new_pointer.h"
#include "keys/dos_date.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "read/record_fields.h"

namespace pkt {

namespace {

// The lock file's name in the site folder, passed to lock_export_folder.
constexpr const char* kLockName = "pktdump-site.lock";
// The number of authors in a "most active authors" chart; authors() binds it as the query's LIMIT.
constexpr int kTopAuthors = 10;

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
CREATE TABLE messages(
  id INTEGER PRIMARY KEY,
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
  status INTEGER NOT NULL
);
CREATE UNIQUE INDEX messages_by_hash ON messages(hash);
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

// Run by end_packet only while loading_. Their column orders match the ORDER BY of the walks in
// render_conversation and render_month and of render_conference's walk over conversations by last
// activity.
constexpr const char* kIndexes = R"(
CREATE INDEX messages_by_conversation ON messages(conversation, date, id);
CREATE INDEX messages_by_month ON messages(conference, month, date, id);
CREATE INDEX conversations_by_activity ON conversations(conference, last_date DESC, hash);
)";

// An index of version 1 held each text in its message's row (and the
// message's hash UNIQUE in the row's own definition): the texts move to
// their table, in place, once.
constexpr const char* kUpgradeFrom1 = R"(
CREATE TABLE texts(
  id INTEGER PRIMARY KEY,
  text BLOB NOT NULL
);
INSERT INTO texts(id, text) SELECT id, text FROM messages ORDER BY id;
ALTER TABLE messages DROP COLUMN text;
)";

// ------------------------------------------------------------- SQLite

int bind_blob(sqlite3_stmt* st, int at, std::string_view bytes) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes when they are bound, so the view may point into a
  // temporary that dies before the step, as folder_of's result does in add.
  return sqlite3_bind_blob64(st, at, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
}
int bind_text(sqlite3_stmt* st, int at, std::string_view text) {
  // Bound as UTF-8 text, so that the TEXT columns (hashes, months, dates) compare as text.
  return sqlite3_bind_text64(st, at, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}
// For bytes that outlive the statement's step: SQLite reads them in place
// instead of copying each message's text and fields first.
int bind_kept_blob(sqlite3_stmt* st, int at, std::string_view bytes) {
  // SQLITE_STATIC: the caller must keep the bytes alive until the statement is reset. done resets
  // right after its step, so locals of add are enough.
  return sqlite3_bind_blob64(st, at, bytes.data(), bytes.size(), SQLITE_STATIC);
}
int bind_kept_text(sqlite3_stmt* st, int at, std::string_view text) {
  return sqlite3_bind_text64(st, at, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}
// A NULL column, such as the date of an undated message, gives an empty view rather than a null
// pointer. The view is valid only until st is stepped or reset again.
std::string_view column(sqlite3_stmt* st, int at) {
  const void* p = sqlite3_column_blob(st, at);
  return p ? std::string_view(static_cast<const char*>(p),
                              static_cast<size_t>(sqlite3_column_bytes(st, at)))
           : std::string_view();
}

// ------------------------------------------------------------- words

std::string status_words(uint8_t status) {
  // The status bits in the order they are named: a byte with PRIVATE and ROUTED set gives
  // "private, routed", and 0 gives "none".
  static constexpr std::pair<uint8_t, std::string_view> kWords[] = {
      {THRDSTRT, "starts a thread"}, {THRDELEM, "in a thread"},
      {PRIVATE, "private"},          {ADDCONFS, "adds conferences"},
      {DELCONFS, "drops conferences"}, {ROUTED, "routed"},
      {BIT6ON, "bit 6"},             {BIT7ON, "bit 7"}};
  std::string words;
  for (const auto& [bit, word] : kWords) {
    if (!(status & bit)) continue;
    if (!words.empty()) words += ", ";
    words += word;
  }
  return words.empty() ? "none" : words;
}

// "1994-03-14T09:26:52" as "1994-03-14 09:26".
std::string shown_date(std::string_view iso) {
  // A date shorter than 16 characters comes back whole. Otherwise the seconds are cut off and the
  // 'T' at index 10 becomes a space.
  if (iso.size() < 16) return std::string(iso);
  std::string s(iso.substr(0, 16));
  s[10] = ' ';
  return s;
}

void put_date(std::string& out, std::string_view iso) {
  // An empty date (a NULL column) is written as plain words, with no time element.
  if (iso.empty()) {
    out += "no date";
    return;
  }
  out += "<time datetime=\"";
  put_html_escaped(out, iso);
  out += "\">";
  put_html_escaped(out, shown_date(iso));
  out += "</time>";
}

// Only ASCII capitals are lowered and other bytes, CP437 letters among them, are kept; so "FIDO"
// and "Fido" fold to one conference row.
std::string fold(std::string_view conference) {
  std::string f(conference);
  for (char& c : f) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return f;
}

// At most 24 ASCII lowercase letters and digits of the folded name are kept, with "conference"
// when none are. The digest of the whole folded name is appended, so "c++" and "c", which both
// shrink to "c", still get different folders.
std::string folder_of(std::string_view folded) {
  std::string folder;
  for (char c : folded) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (word && folder.size() < 24) folder += c;
  }
  if (folder.empty()) folder = "conference";
  Sha256 h;
  h.update(folded);
  return folder + "-" + hex_digest(h.finish(), 4);
}

std::string page_name(int64_t page) {
  // The first listing page is index.html, so links to FOLDER/index.html land on page 1.
  return page == 1 ? "index.html" : "page-" + std::to_string(page) + ".html";
}

// The page of the lasting addresses of the messages whose hash begins
// with `hash`'s first kShardDigits digits: 4096 pages share the messages,
// about 25 each in an archive of 100,000, rather than a file each.
constexpr size_t kShardDigits = 3;
// Takes the first kShardDigits characters of the hash: a hash beginning "a3f" goes to "a3f.html".
// render_shard reads every hash with that beginning.
std::string shard_page(std::string_view hash) {
  return std::string(hash.substr(0, kShardDigits)) + ".html";
}

std::string month_page(std::string_view month) { return std::string(month) + ".html"; }

// "1994-03" gives "March 1994". Any other length, such as "undated", gives "No date"; a
// 7-character month outside 1 to 12 comes back as it is.
std::string month_title(std::string_view month) {
  static constexpr std::string_view kNames[] = {"January", "February", "March",     "April",
                                                "May",     "June",     "July",      "August",
                                                "September", "October", "November", "December"};
  if (month.size() != 7) return "No date";
  // Reads the month from the two ASCII digits at positions 5 and 6 of "YYYY-MM".
  const int m = (month[5] - '0') * 10 + (month[6] - '0');
  if (m < 1 || m > 12) return std::string(month);
  return std::string(kNames[m - 1]) + " " + std::string(month.substr(0, 4));
}

// name and value go in as they are: callers pass numbers, or date markup that put_date has already
// escaped.
void put_figure(std::string& out, std::string_view name, std::string_view value) {
  out += "<div><dt>";
  out += name;
  out += "</dt><dd>";
  out += value;
  out += "</dd></div>";
}

// The months from the first to the last of `counts` (sorted, "YYYY-MM"),
// those with no message at 0.
std::vector<ChartBar> month_bars(const std::vector<ChartBar>& counts) {
  // One bar for every calendar month, starting at the first label and taking each count when its
  // label comes up. For example, 1994-11:3 and 1995-02:1 give 1994-11:3, 1994-12:0, 1995-01:0 and
  // 1995-02:1. Every label must be "YYYY-MM", which is why render_conference drops "undated"
  // first.
  std::vector<ChartBar> bars;
  if (counts.empty()) return bars;
  int y = std::stoi(counts.front().label.substr(0, 4));
  int m = std::stoi(counts.front().label.substr(5, 2));
  size_t next = 0;
  while (next < counts.size()) {
    char label[16];
    std::snprintf(label, sizeof label, "%04d-%02d", y, m);
    ChartBar bar{label, 0};
    if (counts[next].label == label) bar.count = counts[next++].count;
    bars.push_back(bar);
    if (++m == 13) {
      m = 1;
      ++y;
    }
  }
  return bars;
}

// A row of the conversations table as render_conference walks it. newer and older are the hashes
// of its neighbours in the listing's order of activity, empty at either end.
struct Conversation {
  std::string hash;
  std::string subject;
  std::string first_date, last_date;
  int64_t count = 0;
  std::string newer, older;  // as its page was last written
  bool dirty = false;
  // Its authors in the order they first wrote, as far as the listing names
  // them, and how many more there are; known once its page is written,
  // which reads every message of it anyway.
  std::vector<std::string> participants;
  int64_t more_participants = 0;
  bool participants_known = false;
};

// The authors named in a listing row; any beyond them are counted as "and N more".
constexpr size_t kParticipantsNamed = 4;

// Adds the author of the message numbered `id` to `firsts`, each author
// with the number of the first message they wrote.
void note_author(std::vector<std::pair<std::string, int64_t>>& firsts, std::string_view from,
                 int64_t id) {
  // Messages arrive in date order, not id order, so an author's first id is the smallest seen so
  // far. This matches the listing query's ORDER BY min(id).
  for (auto& [name, first] : firsts) {
    if (name == from) {
      first = std::min(first, id);
      return;
    }
  }
  firsts.emplace_back(from, id);
}

}  // namespace

// add only fills the index; every page is written in finish from what the index marks dirty, so
// each affected page is written once per export however many of its messages came in.
class HtmlSite : public ArchiveForm {
 public:
  HtmlSite(std::string dir, const Cp437& cp, SiteSearch search, Output& problems)
      : dir_(std::move(dir)), cp_(cp), search_(search), problems_(problems) {}

  Result open();
  Result begin_packet(const Packet&) override;
  Result add(const PacketMessage& m) override;
  Result end_packet() override;
  Result finish() override;

 private:
  Result fail(std::string_view what) const;
  Result exec(const char* sql, std::string_view what);
  Result prepare(const char* sql, SqliteStatement& st);
  Result reuse(const char* sql, SqliteStatement& st);
  Result step(sqlite3_stmt* st, bool& row);
  Result done(sqlite3_stmt* st);

  // Only a file whose bytes PageFile::end reports as changed counts in changed_, and finish reads
  // changed_ to decide whether to rebuild the search index.
  Result write_page(PageFile& page, bool& changed);
  Result write_fixed(const std::string& name, std::string_view bytes);
  Result render_home();
  void put_article(std::string& out, sqlite3_stmt* st, bool filters, std::string_view shards,
                   std::string_view where);
  Result render_shard(std::string_view shard);
  Result render_conference(std::string_view fold, std::string_view name, const std::string& folder);
  Result render_conversation(std::string_view conf_name, const std::string& folder,
                             Conversation& c);
  Result render_listing(std::string_view conf_name, const std::string& folder, int64_t page,
                        int64_t pages, const std::vector<Conversation>& rows,
                        const std::string& charts);
  Result render_dates(std::string_view fold, std::string_view conf_name, const std::string& folder,
                      const std::vector<ChartBar>& months);
  Result render_month(std::string_view fold, std::string_view conf_name, const std::string& folder,
                      std::string_view month);
  Result authors(std::string_view fold, std::vector<ChartBar>& bars);
  std::string conf_crumbs(std::string_view root, std::string_view conf_name,
                          const std::string& folder) const;

  std::string dir_;
  const Cp437& cp_;
  File lock_;
  SqliteDb db_;
  // Prepared once in open and reused for every message; done resets each one and clears its
  // bindings after its step.
  SqliteStatement add_message_, add_conference_, add_conversation_, add_month_, add_shard_;
  SqliteStatement add_text_;
  // Whether this packet's messages go into an index that has none yet:
  // its rows then go in without the indexes kIndexes makes from them once
  // at the end of the packet.
  bool loading_ = false;
  // The queries run once a page, prepared at their first page.
  SqliteStatement shard_rows_, conversation_rows_, month_rows_, participants_;
  // A member so that its storage is reused from one conversation page to the next.
  std::vector<std::pair<std::string, int64_t>> firsts_;  // see note_author
  // The buffer of every rendered page; small_ is the buffer of the fixed files that write_fixed
  // writes.
  PageFile page_;
  PageFile small_;
  SiteSearch search_;
  Output& problems_;
  int64_t changed_ = 0;  // files written
  // The marks made in this export ("c" conference, "s" address page, "m"
  // month and conference): as many as the pages they name.
  std::unordered_set<std::string> marked_;
  std::string mark_;  // the mark a message would make, built here
  std::string iso_, month_;  // the message's date and month, in add
  // Whether the mark `kind` + `name` + `more` is new in this export; when
  // it is, it is kept.
  bool first_mark(char kind, std::string_view name, std::string_view more = {});
};

// The key is the kind letter followed directly by name and more: 'm', "1994-03" and "fido" give
// "m1994-03fido". It is built in mark_ to save an allocation per message, and the set keeps its
// own copy.
bool HtmlSite::first_mark(char kind, std::string_view name, std::string_view more) {
  mark_.assign(1, kind);
  mark_ += name;
  mark_ += more;
  if (marked_.find(mark_) != marked_.end()) return false;
  marked_.insert(mark_);
  return true;
}

// The verdict is kCannotRun, so every caller's cannot_run check stops the export. The text ends
// with SQLite's last error on this connection.
Result HtmlSite::fail(std::string_view what) const {
  return {Verdict::kCannotRun,
          dir_ + "/" + kSiteIndexName + ": " + std::string(what) + ": " + sqlite3_errmsg(db_.get())};
}

Result HtmlSite::exec(const char* sql, std::string_view what) {
  return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK ? Result{}
                                                                               : fail(what);
}

// st takes the new handle even on failure, when it is null, so a statement from an earlier use is
// finalized either way.
Result HtmlSite::prepare(const char* sql, SqliteStatement& st) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(db_.get(), sql, -1, &raw, nullptr);
  st.reset(raw);
  return rc == SQLITE_OK ? Result{} : fail("preparing a statement");
}

// A statement run for many pages is prepared once, then reset for each.
Result HtmlSite::reuse(const char* sql, SqliteStatement& st) {
  // The first call prepares the statement. Later calls only reset it and clear its bindings, since
  // it runs once for each of possibly thousands of pages.
  if (!st) return prepare(sql, st);
  sqlite3_reset(st.get());
  sqlite3_clear_bindings(st.get());
  return {};
}

// row is true only for SQLITE_ROW, so SQLITE_DONE ends a walk. Any other code fails as a read.
Result HtmlSite::step(sqlite3_stmt* st, bool& row) {
  const int rc = sqlite3_step(st);
  row = rc == SQLITE_ROW;
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) return {};
  return fail("reading the index");
}

// Steps a write once, then resets the statement and clears its bindings. The statement is then
// ready for its next use and no longer points at the caller's SQLITE_STATIC bytes. SQLITE_ROW is
// accepted as well as SQLITE_DONE.
Result HtmlSite::done(sqlite3_stmt* st) {
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? Result{} : fail("writing the index");
}

Result HtmlSite::open() {
  // One export writes the site at a time; another waits for it.
  if (Result r = lock_export_folder(dir_, kLockName, lock_); r.cannot_run()) return r;
  const std::string path = dir_ + "/" + kSiteIndexName;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr);
  db_.reset(raw);
  if (rc != SQLITE_OK) return fail("opening");
  // While another connection holds the database, a call is retried for up to 60,000 ms before it
  // fails as busy.
  sqlite3_busy_timeout(db_.get(), 60000);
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
  if (Result r = prepare("PRAGMA user_version", version); r.cannot_run()) return r;
  bool row = false;
  if (Result r = step(version.get(), row); r.cannot_run()) return r;
  // SQLite's user_version is 0 in a file it has just created, so 0 means an empty index that needs
  // kSchema. A missing row is also read as 0.
  const int v = row ? sqlite3_column_int(version.get(), 0) : 0;
  version.reset();
  // Version 0 gets the whole schema and version 1 gets its texts moved out. Either way the new
  // version number is set in the same transaction as the tables it describes, and they are
  // committed together.
  if (v == 0 || v == 1) {
    if (Result r = exec("BEGIN IMMEDIATE", "creating"); r.cannot_run()) return r;
    if (Result r = exec(v == 0 ? kSchema : kUpgradeFrom1, v == 0 ? "creating" : "upgrading");
        r.cannot_run()) {
      return r;
    }
    const std::string set = "PRAGMA user_version = " + std::to_string(kSiteSchemaVersion);
    if (Result r = exec(set.c_str(), "creating"); r.cannot_run()) return r;
    if (Result r = exec("COMMIT", "creating"); r.cannot_run()) return r;
  } else if (v != kSiteSchemaVersion) {
    return {Verdict::kCannotRun, path + ": a site index of another version (" +
                                     std::to_string(v) + ")"};
  }
  // A message whose hash is already there changes no row; add reads sqlite3_changes to tell.
  if (Result r = prepare(R"(INSERT INTO messages(hash, conversation, conference, month, date,
        stored_date, from_name, to_name, subject, node1, node2, node3, status)
      VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)
      ON CONFLICT(hash) DO NOTHING)",
                         add_message_);
      r.cannot_run()) {
    return r;
  }
  // The text row takes the id of its message row, so the two join on id.
  if (Result r = prepare("INSERT INTO texts(id, text) VALUES (?1, ?2)", add_text_);
      r.cannot_run()) {
    return r;
  }
  // A new conference gets its name and folder from its first message. One already there only gets
  // dirty set again, so its name and folder never change.
  if (Result r = prepare(R"(INSERT INTO conferences(fold, name, folder, dirty)
      VALUES (?1, ?2, ?3, 1) ON CONFLICT(fold) DO UPDATE SET dirty = 1)",
                         add_conference_);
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
  // INSERT OR IGNORE: a shard already marked, by this export or by one whose pages were never
  // written, stays one row.
  if (Result r = prepare("INSERT OR IGNORE INTO dirty_shards(shard) VALUES (?1)", add_shard_);
      r.cannot_run()) {
    return r;
  }
  return prepare("INSERT OR IGNORE INTO dirty_months(conference, month) VALUES (?1, ?2)",
                 add_month_);
}

// A packet's messages go into an index that has messages (and so its
// indexes) one by one, each kept in every index as it goes in; into an
// index with none yet they are loaded as they come, kept in the hash's
// index alone, and the other indexes made at the end of the packet, in the
// same transaction, from the rows in order: much less work than keeping
// them up to date row by row.
Result HtmlSite::begin_packet(const Packet&) {
  // BEGIN IMMEDIATE takes the write lock at the start of the packet, so any wait for another
  // writer happens here and not at some later insert. Every row of the packet commits together in
  // end_packet.
  if (Result r = exec("BEGIN IMMEDIATE", "beginning"); r.cannot_run()) return r;
  SqliteStatement indexed;
  if (Result r = prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND "
                         "name = 'messages_by_conversation'",
                         indexed);
      r.cannot_run()) {
    return r;
  }
  bool row = false;
  if (Result r = step(indexed.get(), row); r.cannot_run()) return r;
  // messages_by_conversation exists only once kIndexes has run, so its absence means the rows of
  // this packet go in without the other indexes.
  loading_ = !row;
  return {};
}

Result HtmlSite::end_packet() {
  // The indexes are made before COMMIT, in the same transaction as the rows they cover.
  if (loading_) {
    if (Result r = exec(kIndexes, "indexing"); r.cannot_run()) return r;
    loading_ = false;
  }
  return exec("COMMIT", "committing");
}

Result HtmlSite::add(const PacketMessage& pm) {
  const ArchiveMessage& m = pm.fields;
  // message_hash gives the same message the same hash in every export, so a message exported again
  // is dropped by the insert's ON CONFLICT.
  const std::string hash = message_hash(m);
  const std::string conversation = conversation_hash(m.conference, m.subject, hash);
  const std::string folded = fold(m.conference);
  // The date as the tool shows it, "1994-03-14 09:26:52", is ISO 8601 but
  // for the T.
  std::string& iso = iso_;
  std::string& month = month_;
  // format_packed_date writes "1994-03-14 09:26:52"; the space at index 10 becomes 'T' and the
  // month is the first 7 characters, "1994-03". A date that cannot be formatted is stored as NULL
  // with the month "undated", which render_conference sorts last and month_title shows as "No
  // date".
  if (format_packed_date(m.date, iso)) {
    iso[10] = 'T';
    month.assign(iso, 0, 7);
  } else {
    iso.clear();
    month = "undated";
  }
  // The stored date is kept as UTF-8 text, so that a message with no real date can still show what
  // its field held.
  const std::string stored_date = field_utf8(m.stored_date, cp_);
  // Every bound value lives until the end of this call, past each step.
  sqlite3_stmt* st = add_message_.get();
  int rc = bind_kept_text(st, 1, hash);
  if (rc == SQLITE_OK) rc = bind_kept_text(st, 2, conversation);
  if (rc == SQLITE_OK) rc = bind_kept_blob(st, 3, folded);
  if (rc == SQLITE_OK) rc = bind_kept_text(st, 4, month);
  if (rc == SQLITE_OK) rc = iso.empty() ? sqlite3_bind_null(st, 5) : bind_kept_text(st, 5, iso);
  if (rc == SQLITE_OK) rc = bind_kept_text(st, 6, stored_date);
  if (rc == SQLITE_OK) rc = bind_kept_blob(st, 7, m.from);
  if (rc == SQLITE_OK) rc = bind_kept_blob(st, 8, m.to);
  if (rc == SQLITE_OK) rc = bind_kept_blob(st, 9, m.subject);
  for (int i = 0; i < 3 && rc == SQLITE_OK; ++i) rc = bind_kept_blob(st, 10 + i, m.node[i]);
  if (rc == SQLITE_OK) rc = sqlite3_bind_int(st, 13, m.status);
  if (rc != SQLITE_OK) return fail("adding a message");
  // done resets add_message_ here, which drops its SQLITE_STATIC bindings to hash, conversation
  // and the other locals before they go.
  if (Result r = done(st); r.cannot_run()) return r;
  // sqlite3_changes is 0 when the hash was already there. The text, conference, conversation and
  // marks are then all skipped, so a message exported again makes no page dirty.
  if (sqlite3_changes(db_.get()) == 0) return {};  // there from an earlier export
  st = add_text_.get();
  // The id that the messages insert has just given, read before any other insert can change it.
  rc = sqlite3_bind_int64(st, 1, sqlite3_last_insert_rowid(db_.get()));
  if (rc == SQLITE_OK) rc = bind_kept_blob(st, 2, m.text);
  if (rc != SQLITE_OK) return fail("adding a message");
  if (Result r = done(st); r.cannot_run()) return r;

  // A mark made once in this export stays until its end: each conference,
  // month and address page is marked by its first new message only.
  if (first_mark('c', folded)) {
    st = add_conference_.get();
    rc = bind_blob(st, 1, folded);
    if (rc == SQLITE_OK) rc = bind_blob(st, 2, m.conference);
    if (rc == SQLITE_OK) rc = bind_text(st, 3, folder_of(folded));
    if (rc != SQLITE_OK) return fail("adding a conference");
    if (Result r = done(st); r.cannot_run()) return r;
  }

  // SQLite's min and max with several arguments return NULL when any argument is NULL, which is
  // why the upsert uses coalesce. A conversation spanning "1994-03-10…" to "1994-03-12…" that gets
  // an undated message binds NULL: min gives NULL, coalesce falls back to the old first_date, and
  // the span stays while the count goes up by one and dirty is set.
  st = add_conversation_.get();
  rc = bind_kept_text(st, 1, conversation);
  if (rc == SQLITE_OK) rc = bind_kept_blob(st, 2, folded);
  if (rc == SQLITE_OK) rc = bind_kept_blob(st, 3, m.subject);
  if (rc == SQLITE_OK) rc = iso.empty() ? sqlite3_bind_null(st, 4) : bind_kept_text(st, 4, iso);
  if (rc != SQLITE_OK) return fail("adding a conversation");
  if (Result r = done(st); r.cannot_run()) return r;

  // The first three hash characters name the address page, marked once per export.
  const std::string_view shard = std::string_view(hash).substr(0, kShardDigits);
  if (first_mark('s', shard)) {
    st = add_shard_.get();
    if (bind_text(st, 1, shard) != SQLITE_OK) return fail("adding a message");
    if (Result r = done(st); r.cannot_run()) return r;
  }

  // The month mark includes the conference, because one month in two conferences names two pages.
  // The table's primary key likewise keeps one row per pair.
  if (!first_mark('m', month, folded)) return {};
  st = add_month_.get();
  rc = bind_blob(st, 1, folded);
  if (rc == SQLITE_OK) rc = bind_text(st, 2, month);
  if (rc != SQLITE_OK) return fail("adding a month");
  return done(st);
}

// ------------------------------------------------------------- pages

Result HtmlSite::write_page(PageFile& page, bool& changed) {
  if (Result r = page.end(changed); r.cannot_run()) return r;
  if (changed) ++changed_;
  return {};
}

Result HtmlSite::write_fixed(const std::string& name, std::string_view bytes) {
  // The fixed files are written on every finish, but a file counts in changed_ only when end
  // reports a change.
  small_.begin(dir_ + "/" + name);
  small_.out = bytes;
  bool changed = false;
  return write_page(small_, changed);
}

std::string HtmlSite::conf_crumbs(std::string_view root, std::string_view conf_name,
                                  const std::string& folder) const {
  // root leads from the page's folder to the site root: "../" from a conference folder, "../../"
  // from a conversation page under t/.
  std::string s = "<a href=\"";
  s += root;
  s += folder;
  s += "/index.html\">";
  put_html_field(s, conf_name, cp_);
  s += "</a>";
  return s;
}

Result HtmlSite::authors(std::string_view fold, std::vector<ChartBar>& bars) {
  SqliteStatement st;
  // A null fold.data(), as render_home passes with {}, selects the whole site; a conference's fold
  // selects its rows alone. ORDER BY 2 DESC, 1 puts the most messages first and breaks ties by
  // name, so the chart comes out the same each time.
  const char* sql =
      fold.data() ? "SELECT from_name, count(*) FROM messages WHERE conference = ?1 "
                    "GROUP BY from_name ORDER BY 2 DESC, 1 LIMIT ?2"
                  : "SELECT from_name, count(*) FROM messages "
                    "GROUP BY from_name ORDER BY 2 DESC, 1 LIMIT ?2";
  if (Result r = prepare(sql, st); r.cannot_run()) return r;
  if (fold.data()) bind_blob(st.get(), 1, fold);
  sqlite3_bind_int(st.get(), 2, kTopAuthors);
  for (bool row = true;;) {
    if (Result r = step(st.get(), row); r.cannot_run()) return r;
    if (!row) break;
    // Authors are grouped by their raw bytes and converted to UTF-8 only for the label.
    bars.push_back({field_utf8(column(st.get(), 0), cp_), sqlite3_column_int64(st.get(), 1)});
  }
  return {};
}

Result HtmlSite::render_home() {
  // Rewritten on every finish, since its figures cover every conference.
  page_.begin(dir_ + "/index.html");
  std::string& out = page_.out;
  open_page(out, {.root = "", .title = "Message archive", .search = false, .refresh = {}}, {});
  out += "<h1>Message archive</h1>\n";

  SqliteStatement st;
  // An aggregate with no GROUP BY gives one row even when there are no messages: the counts are 0
  // and min and max are NULL, shown as "no date".
  if (Result r = prepare("SELECT count(*), min(date), max(date), count(DISTINCT from_name), "
                         "(SELECT count(*) FROM conversations), "
                         "(SELECT count(*) FROM conferences) FROM messages",
                         st);
      r.cannot_run()) {
    return r;
  }
  bool row = false;
  if (Result r = step(st.get(), row); r.cannot_run()) return r;
  out += "<dl class=\"figures\">";
  put_figure(out, "Messages", std::to_string(sqlite3_column_int64(st.get(), 0)));
  put_figure(out, "Conversations", std::to_string(sqlite3_column_int64(st.get(), 4)));
  put_figure(out, "Conferences", std::to_string(sqlite3_column_int64(st.get(), 5)));
  put_figure(out, "Authors", std::to_string(sqlite3_column_int64(st.get(), 3)));
  std::string span;
  put_date(span, column(st.get(), 1));
  span += " to ";
  put_date(span, column(st.get(), 2));
  put_figure(out, "Dates", span);
  out += "</dl>\n";

  out += "<h2>Conferences</h2>\n<div class=\"table\"><table>\n<thead><tr><th>Conference</th>"
         "<th class=\"n\">Messages</th><th class=\"n\">Conversations</th><th>First</th>"
         "<th>Last activity</th></tr></thead>\n<tbody>\n";
  // Grouped by fold, so each conference with messages gives one table row with its message count,
  // first and last date, and the number of its conversations.
  if (Result r = prepare(
          "SELECT c.name, c.folder, count(*), min(m.date), max(m.date), "
          "(SELECT count(*) FROM conversations v WHERE v.conference = c.fold) "
          "FROM conferences c JOIN messages m ON m.conference = c.fold "
          "GROUP BY c.fold ORDER BY c.fold",
          st);
      r.cannot_run()) {
    return r;
  }
  for (;;) {
    if (Result r = step(st.get(), row); r.cannot_run()) return r;
    if (!row) break;
    out += "<tr><td><a href=\"";
    out += column(st.get(), 1);
    out += "/index.html\">";
    put_html_field(out, column(st.get(), 0), cp_);
    out += "</a></td><td class=\"n\">";
    out += std::to_string(sqlite3_column_int64(st.get(), 2));
    out += "</td><td class=\"n\">";
    out += std::to_string(sqlite3_column_int64(st.get(), 5));
    out += "</td><td>";
    put_date(out, column(st.get(), 3));
    out += "</td><td>";
    put_date(out, column(st.get(), 4));
    out += "</td></tr>\n";
  }
  out += "</tbody></table></div>\n";

  std::vector<ChartBar> years;
  if (Result r = prepare("SELECT substr(date, 1, 4), count(*) FROM messages "
                         "WHERE date IS NOT NULL GROUP BY 1 ORDER BY 1",
                         st);
      r.cannot_run()) {
    return r;
  }
  for (;;) {
    if (Result r = step(st.get(), row); r.cannot_run()) return r;
    if (!row) break;
    // The year column is text such as "1994" and is read here as a number; missing years are
    // filled with zero bars, so rows for 1991 and 1994 give 1991, 1992:0, 1993:0 and 1994.
    const int year = sqlite3_column_int(st.get(), 0);
    while (!years.empty() && std::stoi(years.back().label) + 1 < year) {
      years.push_back({std::to_string(std::stoi(years.back().label) + 1), 0});
    }
    years.push_back({std::string(column(st.get(), 0)), sqlite3_column_int64(st.get(), 1)});
  }
  std::vector<ChartBar> top;
  // {} has a null data pointer, which makes authors() count over the whole site.
  if (Result r = authors({}, top); r.cannot_run()) return r;
  out += "<h2>Activity</h2>\n<div class=\"charts\">\n";
  put_column_chart(out, "chart-years", "Messages per year", years);
  put_bar_chart(out, "chart-authors", "Most active authors", top);
  out += "</div>\n";
  close_page(out);
  bool changed = false;
  return write_page(page_, changed);
}

// One message under its anchor: the row holds hash, from_name, to_name,
// subject, node1 to node3, date, stored_date, status and text, in this
// order. `shards` leads to the folder of the lasting addresses; `where`,
// when given, to the message in its conversation.
void HtmlSite::put_article(std::string& out, sqlite3_stmt* st, bool filters,
                           std::string_view shards, std::string_view where) {
  // The caller's SELECT must list columns 0 to 10 in the order named above. Columns after 10, such
  // as conversation, folder or id, are not read here.
  const std::string_view hash = column(st, 0);
  const std::string_view date = column(st, 7);
  out += "<article class=\"message\"";
  // filters is true only on conversation pages, the pages inside data-pagefind-body. The year
  // filter is the first four characters of the ISO date, and undated messages get none.
  if (filters && !date.empty()) {
    out += " data-pagefind-filter=\"year:";
    out += date.substr(0, 4);
    out += "\"";
  }
  out += ">\n<h2 id=\"";
  // The hash is the element's id, the anchor that shard pages and month listings link to with
  // #HASH.
  out += hash;
  out += "\"><a href=\"#";
  out += hash;
  out += "\">";
  put_html_field(out, column(st, 1), cp_);
  out += ", ";
  put_date(out, date);
  out += "</a></h2>\n<dl class=\"fields\"><dt>From</dt><dd>";
  put_html_field(out, column(st, 1), cp_);
  out += "</dd><dt>To</dt><dd>";
  put_html_field(out, column(st, 2), cp_);
  out += "</dd><dt>Subject</dt><dd>";
  put_html_field(out, column(st, 3), cp_);
  out += "</dd><dt>Date</dt><dd>";
  // For an undated message the raw stored date (column 8) is shown instead.
  if (date.empty()) {
    out += "no real date (stored as ";
    put_html_escaped(out, column(st, 8));
    out += ")";
  } else {
    put_date(out, date);
  }
  out += "</dd><dt>Nodes</dt><dd>";
  bool first = true;
  // Columns 4 to 6 are node1 to node3; empty ones are skipped, the rest joined with arrows, and
  // "none" is shown when all three are empty.
  for (int i = 4; i <= 6; ++i) {
    const std::string_view node = column(st, i);
    if (node.empty()) continue;
    if (!first) out += " → ";
    first = false;
    put_html_field(out, node, cp_);
  }
  if (first) out += "none";
  out += "</dd><dt>Status</dt><dd>";
  // The status is stored as an integer and cast back to the byte that status_words reads.
  out += status_words(static_cast<uint8_t>(sqlite3_column_int(st, 9)));
  out += "</dd><dt>Address</dt><dd><a href=\"";
  // shards is "" on a shard page itself, which sits in m/, and "../../m/" from a conversation
  // page.
  out += shards;
  out += shard_page(hash);
  out += "#";
  out += hash;
  out += "\">";
  put_html_escaped(out, message_id_of_hash(hash));
  out += "</a>";
  // Only shard pages pass where, which links back into the message's conversation page.
  if (!where.empty()) {
    out += " (<a href=\"";
    out += where;
    out += "\">in its conversation</a>)";
  }
  out += "</dd></dl>\n<pre class=\"text\">";
  put_html_body(out, column(st, 10), cp_);
  out += "</pre>\n</article>\n";
}

Result HtmlSite::render_shard(std::string_view shard) {
  page_.begin(dir_ + "/m/" + shard_page(shard));
  std::string& out = page_.out;
  const std::string title = "Messages by address, " + std::string(shard);
  open_page(out, {.root = "../", .title = title, .search = false, .refresh = {}}, {});
  out += "<h1>";
  put_html_escaped(out, title);
  out += "</h1>\n";
  SqliteStatement& st = shard_rows_;
  // With lowercase hex hashes, the range from the shard to the shard followed by 'g' holds exactly
  // the hashes that begin with it: "a3f" takes "a3f0…" through "a3ff…", since 'g' sorts after
  // every hex digit. The join to conferences gives the folder of the conversation link.
  if (Result r = reuse("SELECT m.hash, m.from_name, m.to_name, m.subject, m.node1, m.node2, "
                       "m.node3, m.date, m.stored_date, m.status, t.text, m.conversation, "
                       "c.folder FROM messages m JOIN conferences c ON c.fold = m.conference "
                       "JOIN texts t ON t.id = m.id "
                       "WHERE m.hash >= ?1 AND m.hash < ?1 || 'g' ORDER BY m.hash",
                       st);
      r.cannot_run()) {
    return r;
  }
  bind_text(st.get(), 1, shard);
  for (bool row = true;;) {
    if (Result r = step(st.get(), row); r.cannot_run()) return r;
    if (!row) break;
    // For example "../FOLDER/t/CONVERSATION.html#HASH".
    const std::string where = "../" + std::string(column(st.get(), 12)) + "/t/" +
                              std::string(column(st.get(), 11)) + ".html#" +
                              std::string(column(st.get(), 0));
    put_article(out, st.get(), false, "", where);
    if (Result r = page_.spill(); r.cannot_run()) return r;
  }
  close_page(out);
  bool changed = false;
  return write_page(page_, changed);
}

Result HtmlSite::render_conversation(std::string_view conf_name, const std::string& folder,
                                     Conversation& c) {
  // The page of a conversation is FOLDER/t/HASH.html, named by the conversation's hash.
  page_.begin(dir_ + "/" + folder + "/t/" + c.hash + ".html");
  std::string& out = page_.out;
  const std::string subject = field_utf8(c.subject, cp_);
  open_page(out, {.root = "../../", .title = subject, .search = false, .refresh = {}},
            conf_crumbs("../../", conf_name, folder));
  // Only conversation pages carry data-pagefind-body, so the search index holds their content and
  // skips the listings, month pages and address pages.
  out += "<div data-pagefind-body>\n<h1 data-pagefind-meta=\"title\">";
  put_html_field(out, c.subject, cp_);
  out += "</h1>\n<p class=\"meta\">In <span data-pagefind-filter=\"conference\">";
  put_html_field(out, conf_name, cp_);
  out += "</span>, ";
  out += std::to_string(c.count);
  out += c.count == 1 ? " message" : " messages";
  // Nothing is shown when no message of the conversation has a date, and only one date when the
  // first and last are the same.
  if (!c.first_date.empty()) {
    out += ", ";
    put_date(out, c.first_date);
    if (c.last_date != c.first_date) {
      out += " to ";
      put_date(out, c.last_date);
    }
  }
  out += ".</p>\n";

  SqliteStatement& st = conversation_rows_;
  // SQLite sorts NULL first, so undated messages come before dated ones, and ties fall back to id.
  if (Result r = reuse("SELECT m.hash, m.from_name, m.to_name, m.subject, m.node1, m.node2, "
                       "m.node3, m.date, m.stored_date, m.status, t.text, m.id FROM messages m "
                       "JOIN texts t ON t.id = m.id WHERE m.conversation = ?1 "
                       "ORDER BY m.date, m.id",
                       st);
      r.cannot_run()) {
    return r;
  }
  bind_text(st.get(), 1, c.hash);
  firsts_.clear();
  for (bool row = true;;) {
    if (Result r = step(st.get(), row); r.cannot_run()) return r;
    if (!row) break;
    put_article(out, st.get(), true, "../../m/", {});
    note_author(firsts_, column(st.get(), 1), sqlite3_column_int64(st.get(), 11));
    if (Result r = page_.spill(); r.cannot_run()) return r;
  }
  // Sorted by first id, the authors come out in the order the listing query's ORDER BY min(id)
  // gives, so the participants column reads the same whichever way it is filled.
  std::sort(firsts_.begin(), firsts_.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  c.participants.clear();
  for (size_t i = 0; i < firsts_.size() && i < kParticipantsNamed; ++i) {
    c.participants.push_back(firsts_[i].first);
  }
  // For example, 6 authors give 4 named and 2 more.
  c.more_participants = static_cast<int64_t>(firsts_.size() - c.participants.size());
  c.participants_known = true;
  out += "</div>\n<nav aria-label=\"Conversations\" class=\"pager\">";
  // newer and older were set by render_conference just before this call; both pages are siblings
  // in t/.
  if (!c.newer.empty()) {
    out += "<a rel=\"prev\" href=\"" + c.newer + ".html\">Newer conversation</a>";
  }
  out += "<a href=\"../index.html\">All conversations of ";
  put_html_field(out, conf_name, cp_);
  out += "</a>";
  if (!c.older.empty()) {
    out += "<a rel=\"next\" href=\"" + c.older + ".html\">Older conversation</a>";
  }
  out += "</nav>\n";
  close_page(out);
  bool changed = false;
  return write_page(page_, changed);
}

Result HtmlSite::render_listing(std::string_view conf_name, const std::string& folder,
                                int64_t page, int64_t pages, const std::vector<Conversation>& rows,
                                const std::string& charts) {
  page_.begin(dir_ + "/" + folder + "/" + page_name(page));
  std::string& out = page_.out;
  std::string title = field_utf8(conf_name, cp_);
  if (page > 1) title += ", page " + std::to_string(page);
  open_page(out, {.root = "../", .title = title, .search = false, .refresh = {}},
            conf_crumbs("../", conf_name, folder));
  out += "<h1>";
  put_html_field(out, conf_name, cp_);
  if (page > 1) out += ", page " + std::to_string(page);
  out += "</h1>\n<p><a href=\"dates.html\">Messages by date</a></p>\n";
  // charts is empty on every page but the first.
  out += charts;
  out += "<h2>Conversations, newest activity first</h2>\n<div class=\"table\"><table>\n"
         "<thead><tr><th>Subject</th><th>Participants</th><th class=\"n\">Messages</th>"
         "<th>First</th><th>Last</th></tr></thead>\n<tbody>\n";
  SqliteStatement& who = participants_;
  if (Result r = reuse("SELECT from_name FROM messages WHERE conversation = ?1 "
                       "GROUP BY from_name ORDER BY min(id)",
                       who);
      r.cannot_run()) {
    return r;
  }
  for (const Conversation& c : rows) {
    out += "<tr><td><a href=\"t/";
    out += c.hash;
    out += ".html\">";
    put_html_field(out, c.subject, cp_);
    out += "</a></td><td>";
    int64_t more = c.more_participants;
    // participants_known is true only for conversations whose page was written in this export. For
    // the others the authors are read here, in the order of their first message's id.
    if (c.participants_known) {
      for (size_t i = 0; i < c.participants.size(); ++i) {
        if (i) out += ", ";
        put_html_field(out, c.participants[i], cp_);
      }
    } else {
      // Reset before binding, since the previous conversation's walk ran the statement to its end.
      sqlite3_reset(who.get());
      bind_text(who.get(), 1, c.hash);
      size_t named = 0;
      for (bool row = true;;) {
        if (Result r = step(who.get(), row); r.cannot_run()) return r;
        if (!row) break;
        // Past kParticipantsNamed, the authors are only counted. more starts at
        // c.more_participants, which is 0 for a conversation whose page was not written.
        if (named == kParticipantsNamed) {
          ++more;
          continue;
        }
        if (named++) out += ", ";
        put_html_field(out, column(who.get(), 0), cp_);
      }
    }
    if (more) out += " and " + std::to_string(more) + " more";
    out += "</td><td class=\"n\">";
    out += std::to_string(c.count);
    out += "</td><td>";
    put_date(out, c.first_date);
    out += "</td><td>";
    put_date(out, c.last_date);
    out += "</td></tr>\n";
  }
  out += "</tbody></table></div>\n";
  // The pager lists every page number, with the current page as plain text rather than a link.
  if (pages > 1) {
    out += "<nav aria-label=\"Pages\" class=\"pager\">";
    for (int64_t p = 1; p <= pages; ++p) {
      if (p == page) {
        out += "<span aria-current=\"page\">" + std::to_string(p) + "</span>";
      } else {
        out += "<a href=\"" + page_name(p) + "\">" + std::to_string(p) + "</a>";
      }
    }
    out += "</nav>\n";
  }
  close_page(out);
  bool changed = false;
  return write_page(page_, changed);
}

Result HtmlSite::render_dates(std::string_view, std::string_view conf_name,
                              const std::string& folder, const std::vector<ChartBar>& months) {
  page_.begin(dir_ + "/" + folder + "/dates.html");
  std::string& out = page_.out;
  const std::string title = field_utf8(conf_name, cp_) + " by date";
  open_page(out, {.root = "../", .title = title, .search = false, .refresh = {}},
            conf_crumbs("../", conf_name, folder));
  out += "<h1>";
  put_html_field(out, conf_name, cp_);
  out += " by date</h1>\n";
  std::string year;
  // The months arrive sorted, with "undated" last, so each year's months sit together and a new
  // heading and list begin whenever the year changes.
  for (const ChartBar& m : months) {
    const std::string y = m.label == "undated" ? "No date" : m.label.substr(0, 4);
    if (y != year) {
      if (!year.empty()) out += "</ul>\n";
      out += "<h2>" + y + "</h2>\n<ul class=\"months\">";
      year = y;
    }
    // "undated" gives the link undated.html with the title "No date".
    out += "<li><a href=\"" + month_page(m.label) + "\">" + month_title(m.label) + "</a> (" +
           std::to_string(m.count) + ")</li>";
  }
  if (!year.empty()) out += "</ul>\n";
  close_page(out);
  bool changed = false;
  return write_page(page_, changed);
}

Result HtmlSite::render_month(std::string_view fold, std::string_view conf_name,
                              const std::string& folder, std::string_view month) {
  page_.begin(dir_ + "/" + folder + "/" + month_page(month));
  std::string& out = page_.out;
  const std::string title = field_utf8(conf_name, cp_) + ", " + month_title(month);
  open_page(out, {.root = "../", .title = title, .search = false, .refresh = {}},
            conf_crumbs("../", conf_name, folder) + " <a href=\"dates.html\">by date</a>");
  out += "<h1>";
  put_html_field(out, conf_name, cp_);
  out += ", " + month_title(month) + "</h1>\n";
  out += "<div class=\"table\"><table>\n<thead><tr><th>Date</th><th>From</th><th>Subject</th>"
         "</tr></thead>\n<tbody>\n";
  SqliteStatement& st = month_rows_;
  // The month is compared as text, so "undated" takes exactly the messages with no date.
  if (Result r = reuse("SELECT hash, conversation, date, from_name, subject FROM messages "
                       "WHERE conference = ?1 AND month = ?2 ORDER BY date, id",
                       st);
      r.cannot_run()) {
    return r;
  }
  bind_blob(st.get(), 1, fold);
  bind_text(st.get(), 2, month);
  for (bool row = true;;) {
    if (Result r = step(st.get(), row); r.cannot_run()) return r;
    if (!row) break;
    out += "<tr><td>";
    put_date(out, column(st.get(), 2));
    out += "</td><td>";
    put_html_field(out, column(st.get(), 3), cp_);
    // Each row links to its message's anchor in the conversation page, t/CONVERSATION.html#HASH.
    out += "</td><td><a href=\"t/";
    out += column(st.get(), 1);
    out += ".html#";
    out += column(st.get(), 0);
    out += "\">";
    put_html_field(out, column(st.get(), 4), cp_);
    out += "</a></td></tr>\n";
    if (Result r = page_.spill(); r.cannot_run()) return r;
  }
  out += "</tbody></table></div>\n";
  close_page(out);
  bool changed = false;
  return write_page(page_, changed);
}

Result HtmlSite::render_conference(std::string_view fold, std::string_view name,
                                   const std::string& folder) {
  // The folder, and its t/ for conversation pages, are made before any page is written into them.
  const std::string path = dir_ + "/" + folder;
  if (SysError e = make_directory(path); e) return cannot_run(path, e);
  if (SysError e = make_directory(path + "/t"); e) return cannot_run(path + "/t", e);

  // The months, for the charts and the by-date index.
  std::vector<ChartBar> months;
  SqliteStatement st;
  // The test month = 'undated' is 0 for every real month and 1 for "undated", so "undated" sorts
  // last. Real months sort as text, which for "YYYY-MM" is date order.
  if (Result r = prepare("SELECT month, count(*) FROM messages WHERE conference = ?1 "
                         "GROUP BY month ORDER BY month = 'undated', month",
                         st);
      r.cannot_run()) {
    return r;
  }
  bind_blob(st.get(), 1, fold);
  for (bool row = true;;) {
    if (Result r = step(st.get(), row); r.cannot_run()) return r;
    if (!row) break;
    months.push_back({std::string(column(st.get(), 0)), sqlite3_column_int64(st.get(), 1)});
  }
  // The by-date page is written for every dirty conference, since its counts change with any new
  // message.
  if (Result r = render_dates(fold, name, folder, months); r.cannot_run()) return r;
  // Only the months marked dirty get their page written; their marks are then deleted inside
  // finish's transaction.
  if (Result r = prepare("SELECT month FROM dirty_months WHERE conference = ?1", st);
      r.cannot_run()) {
    return r;
  }
  bind_blob(st.get(), 1, fold);
  for (bool row = true;;) {
    if (Result r = step(st.get(), row); r.cannot_run()) return r;
    if (!row) break;
    if (Result r = render_month(fold, name, folder, column(st.get(), 0)); r.cannot_run()) {
      return r;
    }
  }
  if (Result r = prepare("DELETE FROM dirty_months WHERE conference = ?1", st); r.cannot_run()) {
    return r;
  }
  bind_blob(st.get(), 1, fold);
  if (Result r = done(st.get()); r.cannot_run()) return r;

  // "undated" is dropped because month_bars reads every label as "YYYY-MM".
  std::vector<ChartBar> dated(months);
  if (!dated.empty() && dated.back().label == "undated") dated.pop_back();
  std::vector<ChartBar> top;
  if (Result r = authors(fold, top); r.cannot_run()) return r;
  std::string charts = "<h2>Activity</h2>\n<div class=\"charts\">\n";
  put_column_chart(charts, "chart-months", "Messages per month", month_bars(dated));
  put_bar_chart(charts, "chart-authors", "Most active authors", top);
  charts += "</div>\n";

  // The conversations newest activity first: each page of the listing,
  // and each conversation page that is new, has new messages or has new
  // neighbours. Three rows are held at a time, one page of the listing.
  SqliteStatement count;
  if (Result r = prepare("SELECT count(*) FROM conversations WHERE conference = ?1", count);
      r.cannot_run()) {
    return r;
  }
  bind_blob(count.get(), 1, fold);
  bool row = false;
  if (Result r = step(count.get(), row); r.cannot_run()) return r;
  const int64_t total = sqlite3_column_int64(count.get(), 0);
  // A ceiling division, at least 1 so that a conference with no conversations still gets
  // index.html. Were kConversationsPerPage 50, 101 conversations would give (101 + 49) / 50 = 3
  // pages.
  const int64_t pages = std::max<int64_t>(1, (total + kConversationsPerPage - 1) /
                                                 kConversationsPerPage);
  SqliteStatement walk, mark;
  if (Result r = prepare("SELECT hash, subject, first_date, last_date, count, newer, older, dirty "
                         "FROM conversations WHERE conference = ?1 "
                         "ORDER BY last_date DESC, hash",
                         walk);
      r.cannot_run()) {
    return r;
  }
  if (Result r = prepare("UPDATE conversations SET newer = ?2, older = ?3, dirty = 0 "
                         "WHERE hash = ?1",
                         mark);
      r.cannot_run()) {
    return r;
  }
  bind_blob(walk.get(), 1, fold);
  // window holds the conversation under way at its front and the next one behind it, while newer
  // holds the hash of the one before.
  std::deque<Conversation> window;  // the one before, the one under way, the next
  std::vector<Conversation> listing;
  int64_t page = 1;
  bool more = true;
  std::string newer;
  while (more || !window.empty()) {
    if (more) {
      if (Result r = step(walk.get(), more); r.cannot_run()) return r;
      if (more) {
        Conversation c;
        c.hash = column(walk.get(), 0);
        c.subject = column(walk.get(), 1);
        c.first_date = column(walk.get(), 2);
        c.last_date = column(walk.get(), 3);
        c.count = sqlite3_column_int64(walk.get(), 4);
        c.newer = column(walk.get(), 5);
        c.older = column(walk.get(), 6);
        c.dirty = sqlite3_column_int(walk.get(), 7) != 0;
        window.push_back(std::move(c));
        // The first conversation waits for its successor, so that its older neighbour is known.
        // Once the walk ends, the last one goes through with no older neighbour.
        if (window.size() < 2) continue;
      }
    }
    Conversation& c = window.front();
    const std::string older = window.size() > 1 ? window[1].hash : std::string();
    // A page is written when the conversation has new messages, or when its neighbours differ from
    // those its page links to. A conversation that moves in the order of activity changes the
    // links of the conversations around it.
    if (c.dirty || c.newer != newer || c.older != older) {
      c.newer = newer;
      c.older = older;
      if (Result r = render_conversation(name, folder, c); r.cannot_run()) return r;
      // Storing the new neighbours and clearing dirty lets the next export skip this page unless
      // something changes.
      bind_text(mark.get(), 1, c.hash);
      bind_text(mark.get(), 2, c.newer);
      bind_text(mark.get(), 3, c.older);
      if (Result r = done(mark.get()); r.cannot_run()) return r;
    }
    // This conversation becomes the newer neighbour of the next one.
    newer = c.hash;
    listing.push_back(std::move(c));
    window.pop_front();
    // A listing page is written as soon as it is full. Listing pages are written whenever the
    // conference is dirty, since conversations shift between them.
    if (static_cast<int64_t>(listing.size()) == kConversationsPerPage) {
      if (Result r = render_listing(name, folder, page, pages, listing, page == 1 ? charts : "");
          r.cannot_run()) {
        return r;
      }
      listing.clear();
      ++page;
    }
  }
  // What is left is a partial last page; page 1 is written even when empty. When the last page
  // came out exactly full, nothing more is written.
  if (!listing.empty() || page == 1) {
    if (Result r = render_listing(name, folder, page, pages, listing, page == 1 ? charts : "");
        r.cannot_run()) {
      return r;
    }
  }
  return {};
}

Result HtmlSite::finish() {
  // All page writing shares one transaction. The cleared marks last only once COMMIT runs after
  // the sync, so an export that stops midway leaves them for the next export to write.
  if (Result r = exec("BEGIN IMMEDIATE", "writing the pages"); r.cannot_run()) return r;
  SqliteStatement dirty, clean;
  if (Result r = prepare("SELECT fold, name, folder FROM conferences WHERE dirty = 1", dirty);
      r.cannot_run()) {
    return r;
  }
  if (Result r = prepare("UPDATE conferences SET dirty = 0 WHERE fold = ?1", clean);
      r.cannot_run()) {
    return r;
  }
  const std::string addresses = dir_ + "/m";
  // m/ is made once, before render_shard writes into it.
  if (SysError e = make_directory(addresses); e) return cannot_run(addresses, e);
  for (bool row = true;;) {
    if (Result r = step(dirty.get(), row); r.cannot_run()) return r;
    if (!row) break;
    const std::string fold(column(dirty.get(), 0));
    const std::string name(column(dirty.get(), 1));
    const std::string folder(column(dirty.get(), 2));
    // Each conference's pages are written first, and only then is its dirty flag cleared.
    if (Result r = render_conference(fold, name, folder); r.cannot_run()) return r;
    bind_blob(clean.get(), 1, fold);
    if (Result r = done(clean.get()); r.cannot_run()) return r;
  }
  // Finalizes the statement, so that dirty can be prepared again for the shards.
  dirty.reset();
  if (Result r = prepare("SELECT shard FROM dirty_shards", dirty); r.cannot_run()) return r;
  int64_t shards = 0;
  for (bool row = true;;) {
    if (Result r = step(dirty.get(), row); r.cannot_run()) return r;
    if (!row) break;
    if (Result r = render_shard(column(dirty.get(), 0)); r.cannot_run()) return r;
    ++shards;
  }
  dirty.reset();
  // Only when there were marks: a delete of nothing would still write the
  // index, and an export that adds nothing changes no file.
  if (shards > 0) {
    if (Result r = exec("DELETE FROM dirty_shards", "writing the pages"); r.cannot_run()) {
      return r;
    }
  }
  // The home page and the fixed files are written on every finish; write_page counts only those
  // whose bytes changed.
  if (Result r = render_home(); r.cannot_run()) return r;
  if (Result r = write_fixed("style.css", stylesheet()); r.cannot_run()) return r;
  if (Result r = write_fixed("search.js", search_script()); r.cannot_run()) return r;
  if (Result r = write_fixed("icon.svg", icon()); r.cannot_run()) return r;
  if (Result r = write_fixed("search.html", search_page()); r.cannot_run()) return r;
  // The pages on the disk before the marks that asked for them go.
  if (SysError e = sync_file_system(dir_); e) return cannot_run(dir_, e);
  if (Result r = exec("COMMIT", "writing the pages"); r.cannot_run()) return r;
  // The search index is made again only when a page changed, so that an
  // export that adds nothing leaves every file as it was.
  if (changed_ == 0 && search_ != SiteSearch::kRequired) return {};
  return index_for_search(dir_, search_, problems_);
}

// form is set only when open succeeds; otherwise the site, with its lock and its connection, is
// destroyed here.
Result open_html_form(const std::string& dir, const Cp437& cp, SiteSearch search,
                      Output& problems, std::unique_ptr<ArchiveForm>& form) {
  auto site = std::make_unique<HtmlSite>(dir, cp, search, problems);
  if (Result r = site->open(); r.cannot_run()) return r;
  form = std::move(site);
  return {};
}

}  // namespace pkt
