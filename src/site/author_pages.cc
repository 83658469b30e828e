/*
 * Writes the author pages from the site's index in SQLite. render_author_lists reads the initials,
 * writes authors/index.html from their counts, then each initial's pages; render_author writes one
 * author's message pages on its own. Both paged writers follow one pattern: a begin lambda opens
 * the next file and writes its table head, and a finish lambda closes the table, adds page numbers
 * and ends the file. A row that arrives at a full page calls finish and then begin, so no empty
 * trailing page is written. Every page goes through the one PageFile in w.page, so a page must be
 * ended before the next one begins.
 */
#include "site/author_pages.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "archive/sqlite_db.h"
#include "site/html_pages.h"
#include "site/html_text.h"

namespace pkt {

namespace {

// The folded names an initial's page lists: the half-open ranges of bytes
// they begin in. Folded names hold no 255 (a blank, name_fold.h), so every
// one is below x'ff'.
struct Initial {
  std::string key;    // "a" to "z", "other": its page's name
  std::string label;  // "A" to "Z", "Other"
  // How many authors fall under the initial, from the count in initials(); it sizes the pager
  // before any row is read.
  int64_t authors = 0;
  // Bound as ?1 and ?2 in render_initial (author >= low AND author < high). A letter has one range
  // and Other has two; they are read in ascending order, so the list stays in folded order across
  // them.
  std::vector<std::pair<std::string, std::string>> ranges;
};

// Page 1 is by-m.html and page 2 is by-m-2.html.
std::string initial_page(std::string_view key, int64_t page) {
  std::string name = "by-" + std::string(key);
  if (page > 1) name += "-" + std::to_string(page);
  return name + ".html";
}

// Page 1 is FILE.html and page 3 is FILE-p3.html.
std::string author_page(const std::string& file, int64_t page) {
  return page == 1 ? file + ".html" : file + "-p" + std::to_string(page) + ".html";
}

// The initials that have authors, a to z, then the others.
Result initials(PageWriter& w, std::vector<Initial>& out) {
  SqliteStatement st;
  // A fold whose first byte is a to z is grouped under that letter. Any other fold, the empty one
  // included, goes under '~', which sorts after 'z', so Other comes last under ORDER BY initial.
  if (Result r = prepare_sql(w.index, w.db,
                             "SELECT CASE WHEN fold >= x'61' AND fold < x'7b' "
                             "THEN CAST(substr(fold, 1, 1) AS TEXT) ELSE '~' END AS initial, "
                             "count(*) FROM authors GROUP BY initial ORDER BY initial",
                             st);
      r.cannot_run()) {
    return r;
  }
  for (bool row = true;;) {
    if (Result r = step_sql(w.index, w.db, st.get(), row); r.cannot_run()) return r;
    if (!row) return {};
    const std::string c(column_bytes(st.get(), 0));
    Initial i;
    if (c == "~") {
      i.key = "other";
      i.label = "Other";
      // Other spans every fold that sorts before 'a', and every fold from '{' (the byte after 'z')
      // up to x'ff', which no fold reaches.
      i.ranges = {{std::string(), "a"}, {"{", "\xFF"}};
    } else {
      i.key = c;
      // For example 'm' gives the label 'M' and the range ['m', 'n'), which holds every fold
      // beginning with m.
      i.label = std::string(1, static_cast<char>(c[0] - 'a' + 'A'));
      i.ranges = {{c, std::string(1, static_cast<char>(c[0] + 1))}};
    }
    i.authors = sqlite3_column_int64(st.get(), 1);
    out.push_back(std::move(i));
  }
}

// Page numbers, `page` of `pages`, each leading to `name(p)`.
template <typename Name>
void put_pages(std::string& out, int64_t page, int64_t pages, const Name& name) {
  // A single page needs no pager.
  if (pages < 2) return;
  out += "<nav aria-label=\"Pages\" class=\"pager\">";
  for (int64_t p = 1; p <= pages; ++p) {
    if (p == page) {
      out += "<span aria-current=\"page\">" + std::to_string(p) + "</span>";
    } else {
      out += "<a href=\"" + name(p) + "\">" + std::to_string(p) + "</a>";
    }
  }
  out += "</nav>\n";
}

Result render_index(PageWriter& w, const std::string& dir, const std::vector<Initial>& all) {
  if (Result r = begin_site_page(w.page, dir + "/authors/index.html"); r.cannot_run()) return r;
  std::string& out = w.page.out;
  open_page(out, {.root = "../", .title = "Authors", .search = false, .refresh = {}}, {});
  int64_t total = 0;
  for (const Initial& i : all) total += i.authors;
  out += "<h1>Authors</h1>\n<p class=\"meta\">" + std::to_string(total) +
         (total == 1 ? " author" : " authors") +
         ", by the first letter of their names.</p>\n<ul class=\"months\">";
  // Each initial links to its first page; its other pages are reached only from there.
  for (const Initial& i : all) {
    out += "<li><a href=\"" + initial_page(i.key, 1) + "\">" + i.label + "</a> (" +
           std::to_string(i.authors) + ")</li>";
  }
  out += "</ul>\n";
  close_page(out);
  return end_page(w);
}

// The pages of one initial: its authors in the order of their folded
// names, each shown by the spelling most of its messages use. They lead
// back to the initials, not to each other, so that an initial new to the
// site changes no other initial's pages.
Result render_initial(PageWriter& w, const std::string& dir, const Cp437& cp,
                      const Initial& initial) {
  // The ceiling of the authors over kAuthorsPerPage, at least 1: 2500 authors give 3 pages, and
  // 1000 give 1.
  const int64_t pages = std::max<int64_t>(1, (initial.authors + kAuthorsPerPage - 1) /
                                                 kAuthorsPerPage);
  std::string& out = w.page.out;
  int64_t page = 0, on_page = 0;
  // Starts the next page: it numbers the page, opens its file through w.page and writes the
  // heading and table head. finish must already have ended the previous page.
  const auto begin = [&]() -> Result {
    ++page;
    on_page = 0;
    if (Result r = begin_site_page(w.page, dir + "/authors/" + initial_page(initial.key, page));
        r.cannot_run()) {
      return r;
    }
    std::string title = "Authors, " + initial.label;
    if (page > 1) title += ", page " + std::to_string(page);
    open_page(out, {.root = "../", .title = title, .search = false, .refresh = {}},
              "<a href=\"index.html\">Authors</a>");
    out += "<h1>";
    put_html_escaped(out, title);
    out += "</h1>\n";
    out += "<div class=\"table\"><table>\n<thead><tr><th>Author</th>"
           "<th class=\"n\">Messages</th></tr></thead>\n<tbody>\n";
    return {};
  };
  const auto finish = [&]() -> Result {
    out += "</tbody></table></div>\n";
    // The pager counts pages from initial.authors, so it can link a page before that page is
    // written.
    put_pages(out, page, pages, [&](int64_t p) { return initial_page(initial.key, p); });
    close_page(out);
    return end_page(w);
  };
  // The author being gathered. Spellings of one fold arrive on consecutive rows, and these hold
  // the shown name, that name's message count (best) and the total over all spellings, until the
  // fold changes.
  std::string name, file;
  int64_t best = 0, count = 0;
  const auto put_author = [&]() -> Result {
    // A row that arrives at a full page ends that page and opens the next, so a page is begun only
    // when it has a row to hold.
    if (on_page == kAuthorsPerPage) {
      if (Result r = finish(); r.cannot_run()) return r;
      if (Result r = begin(); r.cannot_run()) return r;
    }
    ++on_page;
    out += "<tr><td><a href=\"" + author_page(file, 1) + "\">";
    put_html_shown(out, name, cp, kNoName);
    out += "</a></td><td class=\"n\">" + std::to_string(count) + "</td></tr>\n";
    // Each row ends with w.page.spill(), and its Result becomes the lambda's.
    return w.page.spill();
  };

  // The first page is begun before any row, so an initial whose ranges match nothing still gets
  // one page with an empty table.
  if (Result r = begin(); r.cannot_run()) return r;
  SqliteStatement st;
  // One row per author and spelling, with that spelling's message count and the author's file,
  // ordered by fold and then by spelling, so the loop needs no map. For example, SMITH 3, Smith 5
  // and smith 5 of one fold are shown as Smith (5 beats 3, and the later 5 only ties), with a
  // count of 13.
  if (Result r = prepare_sql(w.index, w.db,
                             "SELECT s.author, s.from_name, s.n, a.file FROM "
                             "(SELECT author, from_name, count(*) AS n FROM site_messages "
                             "WHERE author >= ?1 AND author < ?2 GROUP BY author, from_name) s "
                             "JOIN authors a ON a.fold = s.author ORDER BY s.author, s.from_name",
                             st);
      r.cannot_run()) {
    return r;
  }
  std::string fold;
  bool any = false;
  for (const auto& [low, high] : initial.ranges) {
    // The statement is reset before it is rebound for Other's second range; the gathered author
    // carries over between ranges.
    sqlite3_reset(st.get());
    bind_bytes(st.get(), 1, low);
    bind_bytes(st.get(), 2, high);
    for (bool row = true;;) {
      if (Result r = step_sql(w.index, w.db, st.get(), row); r.cannot_run()) return r;
      if (!row) break;
      sqlite3_stmt* s = st.get();
      const int64_t n = sqlite3_column_int64(s, 2);
      // A new fold: the previous author, if there is one, is written first, and then the state
      // starts over from this row.
      if (!any || column_bytes(s, 0) != fold) {
        if (any) {
          if (Result r = put_author(); r.cannot_run()) return r;
        }
        any = true;
        fold = column_bytes(s, 0);
        file = column_bytes(s, 3);
        name = column_bytes(s, 1);
        best = n;
        count = 0;
      } else if (n > best) {  // the spellings come in byte order: ties keep the first
        name = column_bytes(s, 1);
        best = n;
      }
      count += n;
    }
  }
  // The last author has no following fold to trigger its row.
  if (any) {
    if (Result r = put_author(); r.cannot_run()) return r;
  }
  // This ends the page begun above, even when no row came.
  return finish();
}

}  // namespace

Result render_author(PageWriter& w, const std::string& dir, const Cp437& cp,
                     std::string_view fold, const std::string& file) {
  SqliteStatement st;
  // An aggregate with no GROUP BY gives one row even when there are no messages: the count is 0,
  // and the name and both dates are NULL, so they come out empty. The shown spelling is the one
  // with the most messages, ties going to the first in bytes, as in render_initial.
  if (Result r = prepare_sql(w.index, w.db,
                             "SELECT (SELECT from_name FROM site_messages WHERE author = ?1 "
                             "GROUP BY from_name ORDER BY count(*) DESC, from_name LIMIT 1), "
                             "count(*), min(date), max(date) FROM site_messages WHERE author = ?1",
                             st);
      r.cannot_run()) {
    return r;
  }
  bind_bytes(st.get(), 1, fold);
  bool row = false;
  if (Result r = step_sql(w.index, w.db, st.get(), row); r.cannot_run()) return r;
  const std::string name(row ? column_bytes(st.get(), 0) : std::string_view());
  const int64_t count = row ? sqlite3_column_int64(st.get(), 1) : 0;
  const std::string first(row ? column_bytes(st.get(), 2) : std::string_view());
  const std::string last(row ? column_bytes(st.get(), 3) : std::string_view());
  // With kAuthorMessagesPerPage at 500, 1200 messages give 3 pages: FILE.html, FILE-p2.html and
  // FILE-p3.html.
  const int64_t pages = std::max<int64_t>(1, (count + kAuthorMessagesPerPage - 1) /
                                                 kAuthorMessagesPerPage);
  const std::string shown = shown_utf8(name, cp, kNoName);
  std::string& out = w.page.out;
  int64_t page = 0, on_page = 0;
  const auto begin = [&]() -> Result {
    ++page;
    on_page = 0;
    if (Result r = begin_site_page(w.page, dir + "/authors/" + author_page(file, page));
        r.cannot_run()) {
      return r;
    }
    std::string title = "Messages by " + shown;
    if (page > 1) title += ", page " + std::to_string(page);
    open_page(out, {.root = "../", .title = title, .search = false, .refresh = {}},
              "<a href=\"index.html\">Authors</a>");
    out += "<h1>Messages by ";
    put_html_shown(out, name, cp, kNoName);
    if (page > 1) out += ", page " + std::to_string(page);
    out += "</h1>\n<p class=\"meta\">" + std::to_string(count) +
           (count == 1 ? " message" : " messages");
    // min and max skip undated messages, so an empty first means no message is dated and the range
    // is left out. When first and last are equal, only one date is written.
    if (!first.empty()) {
      out += ", ";
      put_date(out, first);
      if (last != first) {
        out += " to ";
        put_date(out, last);
      }
    }
    out += ", newest first";
    if (pages > 1) out += "; page " + std::to_string(page) + " of " + std::to_string(pages);
    out += ".</p>\n<div class=\"table\"><table>\n<thead><tr><th>Date</th><th>Subject</th>"
           "<th>Conference</th></tr></thead>\n<tbody>\n";
    return {};
  };
  const auto finish = [&]() -> Result {
    out += "</tbody></table></div>\n";
    put_pages(out, page, pages, [&](int64_t p) { return author_page(file, p); });
    close_page(out);
    return end_page(w);
  };

  if (Result r = begin(); r.cannot_run()) return r;
  // Undated messages come last (date IS NULL is 0 before 1), then the newest first, with the later
  // id first among equal dates.
  if (Result r = prepare_sql(w.index, w.db,
                             "SELECT m.hash, m.date, m.subject, c.name, c.folder "
                             "FROM site_messages m JOIN conferences c ON c.fold = m.conference "
                             "WHERE m.author = ?1 ORDER BY m.date IS NULL, m.date DESC, m.id DESC",
                             st);
      r.cannot_run()) {
    return r;
  }
  bind_bytes(st.get(), 1, fold);
  for (;;) {
    if (Result r = step_sql(w.index, w.db, st.get(), row); r.cannot_run()) return r;
    if (!row) break;
    // As in render_initial, a full page is ended and the next one begun only when another row
    // arrives.
    if (on_page == kAuthorMessagesPerPage) {
      if (Result r = finish(); r.cannot_run()) return r;
      if (Result r = begin(); r.cannot_run()) return r;
    }
    ++on_page;
    sqlite3_stmt* s = st.get();
    const std::string_view hash = column_bytes(s, 0);
    out += "<tr><td>";
    put_date(out, column_bytes(s, 1));
    // The message's lasting address: the shard file named by the first kShardDigits characters of
    // the hash, with the hash as its anchor.
    out += "</td><td><a href=\"../m/";
    out += hash.substr(0, kShardDigits);
    out += ".html#";
    out += hash;
    out += "\">";
    put_html_shown(out, column_bytes(s, 2), cp, kNoSubject);
    // The conference's folder index, one level up from authors/.
    out += "</a></td><td><a href=\"../";
    out += column_bytes(s, 4);
    out += "/index.html\">";
    put_html_field(out, column_bytes(s, 3), cp);
    out += "</a></td></tr>\n";
    if (Result r = w.page.spill(); r.cannot_run()) return r;
  }
  return finish();
}

// The index is written from the initials' counts before the pages of each initial; no author's own
// pages are written here.
Result render_author_lists(PageWriter& w, const std::string& dir, const Cp437& cp) {
  std::vector<Initial> all;
  if (Result r = initials(w, all); r.cannot_run()) return r;
  if (Result r = render_index(w, dir, all); r.cannot_run()) return r;
  for (const Initial& i : all) {
    if (Result r = render_initial(w, dir, cp, i); r.cannot_run()) return r;
  }
  return {};
}

}  // namespace pkt
