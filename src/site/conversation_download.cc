#include "site/conversation_download.h"

#include <sqlite3.h>

#include "archive/sqlite_db.h"
#include "feed/mail_date.h"
#include "feed/message_id.h"
#include "feed/reply_tree.h"
#include "mail/mbox.h"
#include "site/gzip_stream.h"

namespace pkt {

namespace {

// A message's row: what the site keeps of it, and what the archive keeps
// beside. In the order the messages went in, as export mbox writes them.
constexpr const char* kRows =
    "SELECT s.hash, s.from_name, s.to_name, s.subject, s.node1, s.node2, s.node3, s.status, "
    "t.text, a.conference, a.packed_date, a.key, a.stored_date, "
    "coalesce(CAST(strftime('%s', p.exported_at) AS INTEGER), 0), s.date "
    "FROM site_messages s JOIN texts t ON t.id = s.id JOIN messages a ON a.id = s.id "
    "JOIN packets p ON p.id = a.packet_id WHERE s.conversation = ?1 ORDER BY s.id";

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

// The message of the row `st`; its conference and date as stored go to
// `conference` and `stored_date`, which it views.
ArchiveMessage message_of(sqlite3_stmt* st, const Cp437& cp, std::string& conference,
                          std::string& stored_date) {
  ArchiveMessage m;
  m.hash = column_bytes(st, 0);
  m.from = column_bytes(st, 1);
  m.to = column_bytes(st, 2);
  m.subject = column_bytes(st, 3);
  for (int i = 0; i < 3; ++i) m.node[i] = column_bytes(st, 4 + i);
  m.status = static_cast<uint8_t>(sqlite3_column_int(st, 7));
  m.text = column_bytes(st, 8);
  conference = stored_bytes(column_bytes(st, 9), cp);
  m.conference = conference;
  m.date = static_cast<int32_t>(static_cast<uint32_t>(sqlite3_column_int64(st, 10)));
  if (m.date == 0) m.date = packed_of(column_bytes(st, 14));
  m.key = static_cast<uint32_t>(sqlite3_column_int64(st, 11));
  stored_date = stored_bytes(column_bytes(st, 12), cp);
  m.stored_date = stored_date;
  return m;
}

void write_to_gzip(void* ctx, std::string_view bytes) {
  static_cast<GzipStream*>(ctx)->write(bytes);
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
  SqliteStatement st;
  if (Result r = prepare_sql(w.index, w.db, kRows, st); r.cannot_run()) return r;
  bind_utf8(st.get(), 1, conversation);
  std::string conference, stored_date;
  ReplyTree tree;
  for (bool row = true;;) {
    if (Result r = step_sql(w.index, w.db, st.get(), row); r.cannot_run()) return r;
    if (!row) break;
    tree.add(message_of(st.get(), cp, conference, stored_date));
  }
  tree.resolve();

  PageFile file;
  if (Result r = begin_site_page(
          file, dir + "/" + folder + "/t/" + conversation_download_name(conversation));
      r.cannot_run()) {
    return r;
  }
  GzipStream gzip(file.out);
  Output out;
  out.write = write_to_gzip;
  out.ctx = &gzip;
  sqlite3_reset(st.get());
  MboxStyle style;
  ReplyLinks links;
  for (bool row = true;;) {
    if (Result r = step_sql(w.index, w.db, st.get(), row); r.cannot_run()) return r;
    if (!row) break;
    const ArchiveMessage m = message_of(st.get(), cp, conference, stored_date);
    style.undated = asctime_at(sqlite3_column_int64(st.get(), 13));
    const bool linked = tree.links(m.hash, links);
    put_mbox_message(out, m, message_id_of_hash(m.hash), cp, style, linked ? &links : nullptr);
    out.flush();
    if (Result r = file.spill(); r.cannot_run()) return r;
  }
  gzip.finish();
  bool changed = false;
  if (Result r = file.end(changed); r.cannot_run()) return r;
  if (changed) ++w.changed;
  return {};
}

}  // namespace pkt
