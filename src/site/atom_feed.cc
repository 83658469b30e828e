#include "site/atom_feed.h"

#include <sqlite3.h>

#include "archive/sqlite_db.h"
#include "feed/sha256.h"
#include "site/html_page_file.h"
#include "site/html_text.h"

namespace pkt {

namespace {

// The bytes of a text read for its summary: enough for kSummaryBytes of
// UTF-8 unless escape sequences, which the summary leaves out, take most.
constexpr int64_t kSummaryRead = 4 * kSummaryBytes;

// 32 hexadecimal digits as a UUID's URN.
std::string uuid_urn(std::string_view hex) {
  std::string s = "urn:uuid:";
  for (size_t i = 0; i < hex.size() && i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) s += '-';
    s += hex[i];
  }
  return s;
}

// "1994-03-14T09:26:52", which has no zone, as RFC 3339 writes a time at
// an unknown place.
void put_feed_date(std::string& out, std::string_view iso) {
  out += iso.empty() ? std::string_view("1970-01-01T00:00:00") : iso;
  out += "-00:00";
}

// At most `limit` bytes of UTF-8 `text`, never cut inside a character.
std::string_view utf8_start(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The first kSummaryRead bytes of the text of the message `id`, read
// alone from the index, however long the text; `cut` when there are more.
Result text_start(PageWriter& w, int64_t id, std::string& out, bool& cut) {
  sqlite3_blob* blob = nullptr;
  if (sqlite3_blob_open(w.db, "main", "texts", "text", id, 0, &blob) != SQLITE_OK) {
    sqlite3_blob_close(blob);
    return database_failure(w.index, w.db, "reading a text");
  }
  const int64_t size = sqlite3_blob_bytes(blob);
  cut = size > kSummaryRead;
  out.resize(static_cast<size_t>(cut ? kSummaryRead : size));
  const int rc = sqlite3_blob_read(blob, out.data(), static_cast<int>(out.size()), 0);
  sqlite3_blob_close(blob);
  if (rc != SQLITE_OK) return database_failure(w.index, w.db, "reading a text");
  return {};
}

void put_element(std::string& out, std::string_view name, std::string_view utf8) {
  out += '<';
  out += name;
  out += '>';
  put_html_escaped(out, utf8);
  out += "</";
  out += name;
  out += ">\n";
}

}  // namespace

Result render_feed(PageWriter& w, const std::string& dir, const Cp437& cp,
                   const std::string_view* fold, std::string_view name,
                   const std::string& folder) {
  const std::string where = fold ? dir + "/" + folder : dir;
  if (Result r = begin_site_page(w.page, where + "/" + std::string(kFeedName)); r.cannot_run()) {
    return r;
  }
  // The site's first message stays its first: with the folder, it names
  // the feed in every export.
  SqliteStatement st;
  if (Result r = prepare_sql(w.index, w.db,
                             "SELECT hash FROM site_messages ORDER BY id LIMIT 1", st);
      r.cannot_run()) {
    return r;
  }
  bool row = false;
  if (Result r = step_sql(w.index, w.db, st.get(), row); r.cannot_run()) return r;
  Sha256 id;
  id.update(row ? column_bytes(st.get(), 0) : std::string_view());
  id.update(std::string_view("/"));
  id.update(fold ? std::string_view(folder) : std::string_view());

  // The texts are not in the rows: sorted with them, they would all be
  // held at once. Only the start of each is read (text_start).
  const char* sql =
      fold ? "SELECT hash, from_name, subject, date, id FROM site_messages "
             "WHERE conference = ?1 AND date IS NOT NULL ORDER BY date DESC, hash LIMIT ?2"
           : "SELECT hash, from_name, subject, date, id FROM site_messages "
             "WHERE date IS NOT NULL ORDER BY date DESC, hash LIMIT ?2";
  if (Result r = prepare_sql(w.index, w.db, sql, st); r.cannot_run()) return r;
  if (fold) bind_bytes(st.get(), 1, *fold);
  sqlite3_bind_int(st.get(), 2, kFeedEntries);
  std::string start_bytes;

  const std::string title = fold ? field_utf8(name, cp) : std::string("Message archive");
  const std::string_view root = fold ? "../" : "";
  std::string& out = w.page.out;
  out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n";
  put_element(out, "id", uuid_urn(hex_digest(id.finish(), 16)));
  put_element(out, "title", title);
  out += "<link rel=\"self\" href=\"";
  out += kFeedName;
  out += "\"/>\n<link rel=\"alternate\" type=\"text/html\" href=\"index.html\"/>\n";
  out += "<generator>pktdump</generator>\n";
  bool first = true;
  for (;;) {
    if (Result r = step_sql(w.index, w.db, st.get(), row); r.cannot_run()) return r;
    if (!row) break;
    const std::string_view hash = column_bytes(st.get(), 0);
    const std::string_view date = column_bytes(st.get(), 3);
    if (first) {
      out += "<updated>";
      put_feed_date(out, date);
      out += "</updated>\n";
      first = false;
    }
    out += "<entry>\n";
    put_element(out, "id", uuid_urn(hash));
    put_element(out, "title", field_utf8(column_bytes(st.get(), 2), cp));
    out += "<author><name>";
    put_html_escaped(out, field_utf8(column_bytes(st.get(), 1), cp));
    out += "</name></author>\n<updated>";
    put_feed_date(out, date);
    out += "</updated>\n<link rel=\"alternate\" type=\"text/html\" href=\"";
    out += root;
    out += "m/";
    out += hash.substr(0, kShardDigits);
    out += ".html#";
    out += hash;
    out += "\"/>\n<summary type=\"text\">";
    bool cut = false;
    if (Result r = text_start(w, sqlite3_column_int64(st.get(), 4), start_bytes, cut);
        r.cannot_run()) {
      return r;
    }
    const std::string text = body_utf8(start_bytes, cp);
    const std::string_view start = utf8_start(text, kSummaryBytes);
    put_html_escaped(out, start);
    if (cut || start.size() < text.size()) out += " …";
    out += "</summary>\n</entry>\n";
  }
  if (first) {
    out += "<updated>";
    put_feed_date(out, {});
    out += "</updated>\n";
  }
  out += "</feed>\n";
  bool changed = false;
  if (Result r = w.page.end(changed); r.cannot_run()) return r;
  if (changed) ++w.changed;
  return {};
}

std::string feed_head_link(std::string_view href, std::string_view title) {
  std::string s = "<link rel=\"alternate\" type=\"application/atom+xml\" title=\"";
  put_html_escaped(s, title);
  s += "\" href=\"";
  s += href;
  s += "\">\n";
  return s;
}

std::string feed_visible_link(std::string_view href) {
  return "<p class=\"meta\"><a href=\"" + std::string(href) +
         "\" type=\"application/atom+xml\">The newest messages as a feed (Atom)</a></p>\n";
}

}  // namespace pkt
