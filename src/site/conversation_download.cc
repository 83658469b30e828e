#include "site/conversation_download.h"

#include <sqlite3.h>

#include <mutex>

#include "archive/sqlite_db.h"
#include "feed/mail_date.h"
#include "mail/mail_message.h"
#include "feed/message_id.h"
#include "feed/reply_tree.h"
#include "forms/cp437_bytes.h"
#include "mail/mbox.h"
#include "site/gzip_stream.h"

namespace pkt {

namespace {

// A message's row: what the site keeps of it, and what the archive keeps
// beside. In the order the messages went in, as export mbox writes them.
// The text is read on its own (kText), for one message at a time.
constexpr const char* kRows =
    "SELECT s.hash, s.from_name, s.to_name, s.subject, s.node1, s.node2, s.node3, s.status, "
    "s.id, a.conference, a.packed_date, a.key, a.stored_date, length(t.text), s.date "
    "FROM site_messages s JOIN texts t ON t.id = s.id JOIN messages a ON a.id = s.id "
    "WHERE s.conversation = ?1 ORDER BY s.id";
constexpr const char* kText = "SELECT text FROM texts WHERE id = ?1";

// The packed DOS date (date word high, time word low) of an ISO 8601 date
// of the site, "1994-03-14T09:26:52"; 0 for none. A message of an index
// that held the site's tables alone went into the archive's rows without
// its packed date, which its date gives back exactly (a DOS time counts
// seconds by two). Its key is lost: it is written as 0.
int32_t packed_of(std::string_view iso) {
  if (iso.size() < 19) return 0;
  const auto number = [&](size_t at, size_t digits) {
    uint32_t n = 0;
    for (size_t i = at; i < at + digits; ++i) n = n * 10 + static_cast<uint32_t>(iso[i] - '0');
    return n;
  };
  const uint32_t year = number(0, 4);
  if (year < 1980) return 0;
  const uint32_t date = (year - 1980) << 9 | number(5, 2) << 5 | number(8, 2);
  const uint32_t time = number(11, 2) << 11 | number(14, 2) << 5 | number(17, 2) / 2;
  return static_cast<int32_t>(date << 16 | time);
}

// The message of the row `st`, but its text; its conference and date as
// stored go to `conference` and `stored_date`, which it views.
ArchiveMessage message_of_row(sqlite3_stmt* st, const Cp437Bytes& bytes, std::string& conference,
                              std::string& stored_date) {
  // A character the table has no byte for (a row another program wrote)
  // is kept as it is.
  const auto bytes_of = [&](std::string_view utf8, std::string& out) {
    if (!bytes.of(utf8, out)) out.assign(utf8);
  };
  ArchiveMessage m;
  m.hash = column_bytes(st, 0);
  m.from = column_bytes(st, 1);
  m.to = column_bytes(st, 2);
  m.subject = column_bytes(st, 3);
  for (int i = 0; i < 3; ++i) m.node[i] = column_bytes(st, 4 + i);
  m.status = static_cast<uint8_t>(sqlite3_column_int(st, 7));
  bytes_of(column_bytes(st, 9), conference);
  m.conference = conference;
  m.date = static_cast<int32_t>(static_cast<uint32_t>(sqlite3_column_int64(st, 10)));
  if (m.date == 0) m.date = packed_of(column_bytes(st, 14));
  m.key = static_cast<uint32_t>(sqlite3_column_int64(st, 11));
  bytes_of(column_bytes(st, 12), stored_date);
  m.stored_date = stored_date;
  return m;
}

// The messages of the conversation bound to `rows`, each with its text
// (read by `text`) handed to `take`; `m` views the rows until their next
// step. A text of more than kLargeText bytes is read, and the message
// used, under large_text_lock().
template <typename Take>
Result each_message(PageWriter& w, sqlite3_stmt* rows, sqlite3_stmt* text,
                    const Cp437Bytes& bytes, Take take) {
  std::string conference, stored_date;
  for (bool row = true;;) {
    if (Result r = step_sql(w.index, w.db, rows, row); r.cannot_run()) return r;
    if (!row) break;
    std::unique_lock<std::mutex> large;
    if (sqlite3_column_int64(rows, 13) > kLargeText) large = std::unique_lock(large_text_lock());
    sqlite3_reset(text);
    sqlite3_bind_int64(text, 1, sqlite3_column_int64(rows, 8));
    bool found = false;
    if (Result r = step_sql(w.index, w.db, text, found); r.cannot_run()) return r;
    ArchiveMessage m = message_of_row(rows, bytes, conference, stored_date);
    if (found) m.text = column_bytes(text, 0);
    if (Result r = take(m); r.cannot_run()) return r;
  }
  sqlite3_reset(rows);
  sqlite3_reset(text);
  return {};
}

// The mbox's bytes compressed into the file, handed on to it whenever it
// holds kHeld: a large message is never held whole.
struct Download {
  PageFile& file;
  GzipStream gzip;
  Result failed;
};

void write_to_gzip(void* ctx, std::string_view bytes) {
  auto& d = *static_cast<Download*>(ctx);
  d.gzip.write(bytes);
  if (!d.failed.cannot_run() && d.file.out.size() >= PageFile::kHeld) d.failed = d.file.spill();
}

}  // namespace

std::string conversation_download_name(std::string_view conversation) {
  return std::string(conversation) + ".mbox.gz";
}

Result render_conversation_download(PageWriter& w, const std::string& dir, const Cp437& cp,
                                    const std::string& folder, std::string_view conversation) {
  SqliteStatement st, text;
  if (Result r = prepare_sql(w.index, w.db, kRows, st); r.cannot_run()) return r;
  if (Result r = prepare_sql(w.index, w.db, kText, text); r.cannot_run()) return r;
  bind_utf8(st.get(), 1, conversation);
  const Cp437Bytes bytes(cp);
  ReplyTree tree;
  if (Result r = each_message(w, st.get(), text.get(), bytes, [&](const ArchiveMessage& m) {
        tree.add(m);
        return Result{};
      });
      r.cannot_run()) {
    return r;
  }
  tree.resolve();

  PageFile file;
  if (Result r = begin_site_page(
          file, dir + "/" + folder + "/t/" + conversation_download_name(conversation));
      r.cannot_run()) {
    return r;
  }
  Download download{file, GzipStream(file.out), {}};
  Output out;
  out.write = write_to_gzip;
  out.ctx = &download;
  // No time is a message's own but its date: one with none takes 1970's
  // first moment, the same in every export.
  const MboxStyle style{true, Escapes::kDrop, asctime_at(0)};
  ReplyLinks links;
  if (Result r = each_message(w, st.get(), text.get(), bytes, [&](const ArchiveMessage& m) {
        const bool linked = tree.links(m.hash, links);
        put_mbox_message(out, m, message_id_of_hash(m.hash), cp, style,
                         linked ? &links : nullptr);
        out.flush();
        return download.failed;
      });
      r.cannot_run()) {
    return r;
  }
  download.gzip.finish();
  bool changed = false;
  if (Result r = file.end(changed); r.cannot_run()) return r;
  if (changed) ++w.changed;
  return {};
}

}  // namespace pkt
