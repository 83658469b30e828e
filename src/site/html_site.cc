#include "site/html_site.h"

#include <sqlite3.h>

#include <algorithm>
#include <bitset>
#include <deque>
#include <functional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "feed/archive_form.h"
#include "feed/conversation.h"
#include "feed/folder_lock.h"
#include "site/html_pages.h"
#include "site/html_search_index.h"
#include "site/html_text.h"
#include "feed/message_id.h"
#include "site/page_jobs.h"
#include "site/page_leftovers.h"
#include "feed/sha256.h"
#include "site/site_pages.h"
#include "archive/sqlite_archive.h"
#include "formats/new_pointer.h"
#include "keys/dos_date.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/process.h"
#include "read/record_fields.h"

namespace pkt {

namespace {

constexpr const char* kLockName = "pktdump-site.lock";
// The threads that write address and conversation pages; more gain
// little, the disk and the index being shared.
constexpr size_t kPageThreads = 6;
constexpr size_t kHereHeld = 8;
constexpr int64_t kHintBytes = int64_t{8} << 20;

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

// For bytes that outlive the statement's step: SQLite reads them in place
// instead of copying each message's text and fields first.
int bind_kept_blob(sqlite3_stmt* st, int at, std::string_view bytes) {
  return sqlite3_bind_blob64(st, at, bytes.data(), bytes.size(), SQLITE_STATIC);
}
int bind_kept_text(sqlite3_stmt* st, int at, std::string_view text) {
  return sqlite3_bind_text64(st, at, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// ------------------------------------------------------------- names

std::string fold(std::string_view conference) {
  std::string f(conference);
  for (char& c : f) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return f;
}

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

}  // namespace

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
  Result step(sqlite3_stmt* st, bool& row);
  Result done(sqlite3_stmt* st);

  Result write_fixed(const std::string& name, std::string_view bytes);
  Result render_conference(std::string_view fold, std::string_view name, const std::string& folder);
  template <class Visit>
  Result walk_conversations(std::string_view fold, Visit&& visit);
  Result mark_conference(std::string_view fold);
  PageWriter& writer(size_t thread);
  Result write_pages();
  Result add_job(PageJobs::Job job);
  Result defer_here(std::function<Result()> task);
  Result run_here();
  Result conference_here(const std::string& fold, const std::string& name,
                         const std::string& folder, int64_t pages,
                         std::vector<Conversation> first_page);
  Result add_listing(std::string_view conf_name, const std::string& folder, int64_t page,
                     int64_t pages, std::vector<Conversation> rows, const std::string& charts);

  std::string dir_;
  const Cp437& cp_;
  File lock_;
  SqliteDb db_;
  SqliteStatement add_message_, add_conference_, add_conversation_, add_month_, add_shard_;
  SqliteStatement add_text_;
  // The index file as SQLite writes it, for the hint that has the system
  // start writing what SQLite has written so far every kHintBytes of text,
  // so that the flush at the end of a packet finds less to wait for. Not
  // open where the file could not be opened: the hint is only a hint.
  File index_file_;
  int64_t unhinted_ = 0;
  // Whether this packet's messages go into an index that has none yet:
  // its rows then go in without the indexes kIndexes makes from them once
  // at the end of the packet.
  bool loading_ = false;
  // While the pages are written: the threads that write address and
  // conversation pages, and a writer for each (page_jobs.h).
  PageJobs* jobs_ = nullptr;
  std::vector<PageWriter> writers_;
  // The pages this thread writes itself (see render_conference), done
  // while the page threads have jobs enough; at most kHereHeld wait.
  std::deque<std::function<Result()>> here_;
  bool shard_marks_found_ = false;  // address pages were marked to write
  bool conference_marks_found_ = false;  // and a conference's pages
  PageFile small_;
  SiteSearch search_;
  Output& problems_;
  int64_t changed_ = 0;  // files written
  // The marks made in this export ("c" conference, "m" month and
  // conference): as many as the pages they name. The address pages' marks
  // are bits, one for each page, looked up for every message.
  std::unordered_set<std::string> marked_;
  std::bitset<size_t{1} << (4 * kShardDigits)> shard_marked_;
  std::string mark_;  // the mark a message would make, built here
  std::string iso_, month_;  // the message's date and month, in add
  // Whether the mark `kind` + `name` + `more` is new in this export; when
  // it is, it is kept.
  bool first_mark(char kind, std::string_view name, std::string_view more = {});
};

bool HtmlSite::first_mark(char kind, std::string_view name, std::string_view more) {
  mark_.assign(1, kind);
  mark_ += name;
  mark_ += more;
  if (marked_.find(mark_) != marked_.end()) return false;
  marked_.insert(mark_);
  return true;
}

Result HtmlSite::fail(std::string_view what) const {
  return index_failure(dir_, db_.get(), what);
}

Result HtmlSite::exec(const char* sql, std::string_view what) {
  return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK ? Result{}
                                                                               : fail(what);
}

Result HtmlSite::prepare(const char* sql, SqliteStatement& st) {
  return prepare_on(dir_, db_.get(), sql, st);
}

Result HtmlSite::step(sqlite3_stmt* st, bool& row) { return step_on(dir_, db_.get(), st, row); }

Result HtmlSite::done(sqlite3_stmt* st) {
  const int rc = sqlite3_step(st);
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? Result{} : fail("writing the index");
}

Result HtmlSite::open() {
  // One export writes the site at a time; another waits for it.
  if (Result r = lock_export_folder(dir_, kLockName, lock_); r.cannot_run()) return r;
  if (Result r = remove_page_leftovers(dir_); r.cannot_run()) return r;
  const std::string path = dir_ + "/" + kSiteIndexName;
  const int rc = open_sqlite(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, db_);
  if (rc != SQLITE_OK) return fail("opening");
  sqlite3_busy_timeout(db_.get(), 60000);
  stop_at_interrupt(db_.get());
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
  if (Result r = prepare("PRAGMA user_version", version); r.cannot_run()) return r;
  bool row = false;
  if (Result r = step(version.get(), row); r.cannot_run()) return r;
  const int v = row ? sqlite3_column_int(version.get(), 0) : 0;
  version.reset();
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
  if (Result r = prepare(R"(INSERT INTO messages(hash, conversation, conference, month, date,
        stored_date, from_name, to_name, subject, node1, node2, node3, status)
      VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)
      ON CONFLICT(hash) DO NOTHING)",
                         add_message_);
      r.cannot_run()) {
    return r;
  }
  if (Result r = prepare("INSERT INTO texts(id, text) VALUES (?1, ?2)", add_text_);
      r.cannot_run()) {
    return r;
  }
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
  loading_ = !row;
  return {};
}

Result HtmlSite::end_packet() {
  if (loading_) {
    if (Result r = exec(kIndexes, "indexing"); r.cannot_run()) return r;
    loading_ = false;
  }
  return exec("COMMIT", "committing");
}

Result HtmlSite::add(const PacketMessage& pm) {
  const ArchiveMessage& m = pm.fields;
  const std::string hash = message_hash(m);
  const std::string conversation = conversation_hash(m.conference, m.subject, hash);
  const std::string folded = fold(m.conference);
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
  if (Result r = done(st); r.cannot_run()) return r;
  if (sqlite3_changes(db_.get()) == 0) return {};  // there from an earlier export
  st = add_text_.get();
  rc = sqlite3_bind_int64(st, 1, sqlite3_last_insert_rowid(db_.get()));
  if (rc == SQLITE_OK) rc = bind_kept_blob(st, 2, m.text);
  if (rc != SQLITE_OK) return fail("adding a message");
  if (Result r = done(st); r.cannot_run()) return r;
  unhinted_ += static_cast<int64_t>(m.text.size());
  if (unhinted_ >= kHintBytes && index_file_.is_open()) {
    start_writeback(index_file_);
    unhinted_ = 0;
  }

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

  st = add_conversation_.get();
  rc = bind_kept_text(st, 1, conversation);
  if (rc == SQLITE_OK) rc = bind_kept_blob(st, 2, folded);
  if (rc == SQLITE_OK) rc = bind_kept_blob(st, 3, m.subject);
  if (rc == SQLITE_OK) rc = iso.empty() ? sqlite3_bind_null(st, 4) : bind_kept_text(st, 4, iso);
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
    if (bind_text(st, 1, shard) != SQLITE_OK) return fail("adding a message");
    if (Result r = done(st); r.cannot_run()) return r;
  }

  if (!first_mark('m', month, folded)) return {};
  st = add_month_.get();
  rc = bind_blob(st, 1, folded);
  if (rc == SQLITE_OK) rc = bind_text(st, 2, month);
  if (rc != SQLITE_OK) return fail("adding a month");
  return done(st);
}

// ------------------------------------------------------------- pages

Result HtmlSite::write_fixed(const std::string& name, std::string_view bytes) {
  small_.begin(dir_ + "/" + name);
  small_.out = bytes;
  bool changed = false;
  if (Result r = small_.end(changed); r.cannot_run()) return r;
  if (changed) ++changed_;
  return {};
}






Result HtmlSite::render_conference(std::string_view fold, std::string_view name,
                                   const std::string& folder) {
  const std::string path = dir_ + "/" + folder;
  if (SysError e = make_directory(path); e) return cannot_run(path, e);
  if (SysError e = make_directory(path + "/t"); e) return cannot_run(path + "/t", e);

  // The conversations newest activity first: each page of the listing but
  // the first, and each conversation page that is new, has new messages or
  // has new neighbours, a job for the page threads. The first page of the
  // listing waits for the charts at its head, which this thread works out
  // with the conference's other pages when the page threads have jobs
  // enough (conference_here).
  SqliteStatement count;
  if (Result r = prepare("SELECT count(*) FROM conversations WHERE conference = ?1", count);
      r.cannot_run()) {
    return r;
  }
  bind_blob(count.get(), 1, fold);
  bool row = false;
  if (Result r = step(count.get(), row); r.cannot_run()) return r;
  const int64_t total = sqlite3_column_int64(count.get(), 0);
  const int64_t pages = std::max<int64_t>(1, (total + kConversationsPerPage - 1) /
                                                 kConversationsPerPage);
  std::vector<Conversation> listing, first_page;
  int64_t page = 1;
  const std::string conf_name(name);
  const auto page_done = [&]() -> Result {
    if (page++ == 1) {
      first_page = std::move(listing);
      listing.clear();
      return {};
    }
    Result r = add_listing(name, folder, page - 1, pages, std::move(listing), "");
    listing.clear();
    return r;
  };
  Result walked = walk_conversations(fold, [&](const Conversation& c, bool write) -> Result {
    if (write) {
      if (Result r = add_job([this, conf_name, folder, c](size_t thread) {
            return render_conversation(writer(thread), dir_, cp_, conf_name, folder, c);
          });
          r.cannot_run()) {
        return r;
      }
    }
    listing.push_back(c);
    if (static_cast<int64_t>(listing.size()) < kConversationsPerPage) return {};
    return page_done();
  });
  if (walked.cannot_run()) return walked;
  if (!listing.empty() || page == 1) {
    if (Result r = page_done(); r.cannot_run()) return r;
  }

  return defer_here([this, fold = std::string(fold), name = std::string(name), folder, pages,
                     first_page = std::move(first_page)]() mutable {
    return conference_here(fold, name, folder, pages, std::move(first_page));
  });
}

// The conference's pages that read many rows for a little text each:
// written by this thread, through the connection that holds the most of
// the index in memory (the page threads read theirs a page at a time, at
// a cost that pays only for pages of whole messages); and the first page
// of its listing, headed by its charts.
Result HtmlSite::conference_here(const std::string& fold, const std::string& name,
                                 const std::string& folder, int64_t pages,
                                 std::vector<Conversation> first_page) {
  PageWriter& here = writers_[0];
  std::vector<ChartBar> months;
  SqliteStatement st;
  if (Result r = prepare("SELECT month, count(*) FROM messages WHERE conference = ?1 "
                         "GROUP BY month ORDER BY month = 'undated', month",
                         st);
      r.cannot_run()) {
    return r;
  }
  bind_blob(st.get(), 1, fold);
  for (bool more = true;;) {
    if (Result r = step(st.get(), more); r.cannot_run()) return r;
    if (!more) break;
    months.push_back({std::string(column(st.get(), 0)), sqlite3_column_int64(st.get(), 1)});
  }
  if (Result r = render_dates(here, dir_, cp_, name, folder, months); r.cannot_run()) return r;
  if (Result r = prepare("SELECT month FROM dirty_months WHERE conference = ?1", st);
      r.cannot_run()) {
    return r;
  }
  bind_blob(st.get(), 1, fold);
  for (bool more = true;;) {
    if (Result r = step(st.get(), more); r.cannot_run()) return r;
    if (!more) break;
    if (Result r = render_month(here, dir_, cp_, fold, name, folder, column(st.get(), 0));
        r.cannot_run()) {
      return r;
    }
  }
  std::string charts;
  if (Result r = conference_charts(here, dir_, cp_, fold, months, charts); r.cannot_run()) {
    return r;
  }
  return add_listing(name, folder, 1, pages, std::move(first_page), charts);
}

// A job for the page threads; while they have jobs enough waiting, this
// thread writes a page of its own.
Result HtmlSite::add_job(PageJobs::Job job) {
  for (;;) {
    bool added = false;
    if (Result r = jobs_->try_add(job, added); r.cannot_run() || added) return r;
    if (here_.empty()) return jobs_->add(std::move(job));
    if (Result r = run_here(); r.cannot_run()) return r;
  }
}

// A page for this thread to write when the page threads have jobs enough.
Result HtmlSite::defer_here(std::function<Result()> task) {
  here_.push_back(std::move(task));
  return here_.size() > kHereHeld ? run_here() : Result{};
}

Result HtmlSite::run_here() {
  std::function<Result()> task = std::move(here_.front());
  here_.pop_front();
  return task();
}

// A page of the listing, a job for the page threads.
Result HtmlSite::add_listing(std::string_view conf_name, const std::string& folder, int64_t page,
                             int64_t pages, std::vector<Conversation> rows,
                             const std::string& charts) {
  return add_job([this, conf_name = std::string(conf_name), folder, page, pages,
                     rows = std::move(rows), charts](size_t thread) {
    return render_listing(writer(thread), dir_, cp_, conf_name, folder, page, pages, rows,
                          charts);
  });
}

// Hands `visit` each conversation of the conference, newest activity
// first, with the neighbours in that order that its page names, and
// whether that page is to be written: the conversation is new, has new
// messages, or has other neighbours than its page names. Three rows are
// held at a time.
template <class Visit>
Result HtmlSite::walk_conversations(std::string_view fold, Visit&& visit) {
  SqliteStatement walk;
  if (Result r = prepare("SELECT hash, subject, first_date, last_date, count, newer, older, dirty "
                         "FROM conversations WHERE conference = ?1 "
                         "ORDER BY last_date DESC, hash",
                         walk);
      r.cannot_run()) {
    return r;
  }
  bind_blob(walk.get(), 1, fold);
  std::deque<Conversation> window;  // the one before, the one under way, the next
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
        if (window.size() < 2) continue;
      }
    }
    Conversation& c = window.front();
    const std::string older = window.size() > 1 ? window[1].hash : std::string();
    const bool write = c.dirty || c.newer != newer || c.older != older;
    c.newer = newer;
    c.older = older;
    if (Result r = visit(c, write); r.cannot_run()) return r;
    newer = c.hash;
    window.pop_front();
  }
  return {};
}

// The conference's pages are written: its marks go, and each conversation
// page written keeps the neighbours it names.
Result HtmlSite::mark_conference(std::string_view fold) {
  SqliteStatement st;
  if (Result r = prepare("DELETE FROM dirty_months WHERE conference = ?1", st); r.cannot_run()) {
    return r;
  }
  bind_blob(st.get(), 1, fold);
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
    bind_text(mark.get(), 1, c.hash);
    bind_text(mark.get(), 2, c.newer);
    bind_text(mark.get(), 3, c.older);
    return done(mark.get());
  });
  if (walked.cannot_run()) return walked;
  if (Result r = prepare("UPDATE conferences SET dirty = 0 WHERE fold = ?1", st); r.cannot_run()) {
    return r;
  }
  bind_blob(st.get(), 1, fold);
  return done(st.get());
}

// The pages are written first, outside any transaction: the page threads
// read the index through connections of their own, which a transaction
// under way here could keep waiting. Then, in one transaction, the marks
// of the pages written go; the pages are on the disk before that.
Result HtmlSite::finish() {
  const std::string addresses = dir_ + "/m";
  if (SysError e = make_directory(addresses); e) return cannot_run(addresses, e);
  Result written, waited;
  {
    PageJobs jobs(std::min<size_t>(std::thread::hardware_concurrency(), kPageThreads));
    jobs_ = &jobs;
    writers_ = std::vector<PageWriter>(jobs.threads() + 1);
    writers_[0].db = db_.get();
    written = write_pages();
    // After a failure here, the jobs not yet begun are dropped as the
    // threads stop.
    if (!written.cannot_run()) waited = jobs.wait();
  }
  jobs_ = nullptr;
  here_.clear();  // left only after a failure
  for (const PageWriter& w : writers_) changed_ += w.changed;
  writers_.clear();
  if (written.cannot_run()) return written;
  if (waited.cannot_run()) return waited;
  if (SysError e = sync_file_system(dir_); e) return cannot_run(dir_, e);
  // The search index is made again only when there were pages to write,
  // so that an export that adds nothing leaves every file as it was; and
  // before the marks go, so that an export stopped while Pagefind runs
  // leaves them for the next one, which then runs it again.
  if (changed_ > 0 || shard_marks_found_ || conference_marks_found_ ||
      search_ == SiteSearch::kRequired) {
    if (Result r = index_for_search(dir_, search_, problems_); r.cannot_run()) return r;
  }
  if (interrupt_requested()) return {Verdict::kCannotRun, "interrupted"};

  if (Result r = exec("BEGIN IMMEDIATE", "writing the pages"); r.cannot_run()) return r;
  SqliteStatement dirty;
  if (Result r = prepare("SELECT fold FROM conferences WHERE dirty = 1", dirty); r.cannot_run()) {
    return r;
  }
  for (bool row = true;;) {
    if (Result r = step(dirty.get(), row); r.cannot_run()) return r;
    if (!row) break;
    if (Result r = mark_conference(column(dirty.get(), 0)); r.cannot_run()) return r;
  }
  dirty.reset();
  // Only when there were marks: a delete of nothing would still write the
  // index, and an export that adds nothing changes no file.
  if (shard_marks_found_) {
    if (Result r = exec("DELETE FROM dirty_shards", "writing the pages"); r.cannot_run()) {
      return r;
    }
  }
  return exec("COMMIT", "writing the pages");
}

// The writer of the thread numbered `thread` (0: this one), its connection
// opened at its first page.
PageWriter& HtmlSite::writer(size_t thread) {
  PageWriter& w = writers_[thread];
  if (w.db) return w;
  const std::string path = dir_ + "/" + kSiteIndexName;
  const int rc = open_sqlite(path, SQLITE_OPEN_READONLY, w.own);
  w.db = w.own.get();
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(w.db, 60000);
    stop_at_interrupt(w.db);
    sqlite3_exec(w.db, "PRAGMA cache_size = -8192", nullptr, nullptr, nullptr);
  }
  return w;
}

// Every page whose marks ask for it: the address, conversation and listing
// pages as jobs of the page threads, the others here.
Result HtmlSite::write_pages() {
  SqliteStatement dirty;
  if (Result r = prepare("SELECT fold, name, folder FROM conferences WHERE dirty = 1", dirty);
      r.cannot_run()) {
    return r;
  }
  for (bool row = true;;) {
    if (Result r = step(dirty.get(), row); r.cannot_run()) return r;
    if (!row) break;
    conference_marks_found_ = true;
    const std::string fold(column(dirty.get(), 0));
    const std::string name(column(dirty.get(), 1));
    const std::string folder(column(dirty.get(), 2));
    if (Result r = render_conference(fold, name, folder); r.cannot_run()) return r;
  }
  if (Result r = prepare("SELECT shard FROM dirty_shards", dirty); r.cannot_run()) return r;
  for (bool row = true;;) {
    if (Result r = step(dirty.get(), row); r.cannot_run()) return r;
    if (!row) break;
    shard_marks_found_ = true;
    if (Result r = add_job([this, shard = std::string(column(dirty.get(), 0))](size_t thread) {
          return render_shard(writer(thread), dir_, cp_, shard);
        });
        r.cannot_run()) {
      return r;
    }
  }
  // The front page reads every message: through this thread's connection,
  // which holds the most of the index in memory.
  if (Result r = render_home(writers_[0], dir_, cp_); r.cannot_run()) return r;
  while (!here_.empty()) {
    if (Result r = run_here(); r.cannot_run()) return r;
  }
  if (Result r = write_fixed("style.css", stylesheet()); r.cannot_run()) return r;
  if (Result r = write_fixed("search.js", search_script()); r.cannot_run()) return r;
  if (Result r = write_fixed("icon.svg", icon()); r.cannot_run()) return r;
  return write_fixed("search.html", search_page());
}

Result open_html_form(const std::string& dir, const Cp437& cp, SiteSearch search,
                      Output& problems, std::unique_ptr<ArchiveForm>& form) {
  auto site = std::make_unique<HtmlSite>(dir, cp, search, problems);
  if (Result r = site->open(); r.cannot_run()) return r;
  form = std::move(site);
  return {};
}

}  // namespace pkt
