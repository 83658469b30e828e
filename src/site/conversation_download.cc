#include "site/conversation_download.h"

#include <sqlite3.h>

#include <mutex>

#include "archive/sqlite_db.h"
#include "feed/mail_date.h"
#include "mail/mail_message.h"
#include "feed/message_id.h"
#include "feed/reply_tree.h"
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
ArchiveMessage message_of_row(sqlite3_stmt* st, const Cp437& cp, std::string& conference,
                              std::string& stored_date) {
  ArchiveMessage m;
  m.hash = column_bytes(st, 0);
  m.from = column_bytes(st, 1);
  m.to = column_bytes(st, 2);
  m.subject = column_bytes(st, 3);
  for (int i = 0; i < 3; ++i) m.node[i] = column_bytes(st, 4 + i);
  m.status = static_cast<uint8_t>(sqlite3_column_int(st, 7));
  conference = stored_bytes(column_bytes(st, 9), cp);
  m.conference = conference;
  m.date = static_cast<int32_t>(static_cast<uint32_t>(sqlite3_column_int64(st, 10)));
  if (m.date == 0) m.date = packed_of(column_bytes(st, 14));
  m.key = static_cast<uint32_t>(sqlite3_column_int64(st, 11));
  stored_date = stored_bytes(column_bytes(st, 12), cp);
  m.stored_date = stored_date;
  return m;
}

// The message of the row `st` with its text, read by `text`; it views the
// rows until their next step. A text of more than kLargeText bytes is
// read, and the message used, under large_text_lock(), which `large`
// holds then.
Result message_of(PageWriter& w, sqlite3_stmt* st, SqliteStatement& text, const Cp437& cp,
                  std::string& conference, std::string& stored_date,
                  std::unique_lock<std::mutex>& large, ArchiveMessage& m) {
  large = {};
  sqlite3_reset(text.get());
  if (sqlite3_column_int64(st, 13) > kLargeText) large = std::unique_lock(large_text_lock());
  sqlite3_bind_int64(text.get(), 1, sqlite3_column_int64(st, 8));
  bool row = false;
  if (Result r = step_sql(w.index, w.db, text.get(), row); r.cannot_run()) return r;
  m = message_of_row(st, cp, conference, stored_date);
  if (row) m.text = column_bytes(text.get(), 0);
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

std::string stored_bytes(std::string_view utf8, const Cp437& cp) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<uint8_t>(utf8[i]);
    if (c < 0x80) {
      out += utf8[i++];
      continue;
    }
    bool found = false;
    for (int b = 0x80; b < 256 && !found; ++b) {
      const std::string_view of = cp.of(static_cast<uint8_t>(b));
      if (!of.empty() && utf8.substr(i, of.size()) == of) {
        out += static_cast<char>(b);
        i += of.size();
        found = true;
      }
    }
    if (!found) out += utf8[i++];
  }
  return out;
}

Result render_conversation_download(PageWriter& w, const std::string& dir, const Cp437& cp,
                                    const std::string& folder, std::string_view conversation) {
  SqliteStatement st, text;
  if (Result r = prepare_sql(w.index, w.db, kRows, st); r.cannot_run()) return r;
  if (Result r = prepare_sql(w.index, w.db, kText, text); r.cannot_run()) return r;
  bind_utf8(st.get(), 1, conversation);
  std::string conference, stored_date;
  std::unique_lock<std::mutex> large;
  ArchiveMessage m;
  ReplyTree tree;
  for (bool row = true;;) {
    if (Result r = step_sql(w.index, w.db, st.get(), row); r.cannot_run()) return r;
    if (!row) break;
    if (Result r = message_of(w, st.get(), text, cp, conference, stored_date, large, m);
        r.cannot_run()) {
      return r;
    }
    tree.add(m);
  }
  sqlite3_reset(text.get());
  large = {};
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
  sqlite3_reset(st.get());
  // No time is a message's own but its date: one with none takes 1970's
  // first moment, the same in every export.
  const MboxStyle style{true, Escapes::kDrop, asctime_at(0)};
  ReplyLinks links;
  for (bool row = true;;) {
    if (Result r = step_sql(w.index, w.db, st.get(), row); r.cannot_run()) return r;
    if (!row) break;
    if (Result r = message_of(w, st.get(), text, cp, conference, stored_date, large, m);
        r.cannot_run()) {
      return r;
    }
    const bool linked = tree.links(m.hash, links);
    put_mbox_message(out, m, message_id_of_hash(m.hash), cp, style, linked ? &links : nullptr);
    out.flush();
    if (download.failed.cannot_run()) return download.failed;
  }
  sqlite3_reset(text.get());
  large = {};
  download.gzip.finish();
  bool changed = false;
  if (Result r = file.end(changed); r.cannot_run()) return r;
  if (changed) ++w.changed;
  return {};
}

}  // namespace pkt
