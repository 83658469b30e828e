/*
 * Writes the archive's HTML pages from the SQLite index: the front page, each conference's listing
 * pages, date index and month pages, each conversation's pages, and the address pages that lead
 * from a message's hash to its conversation. Every render function opens its file with
 * begin_site_page on w.page, appends HTML to w.page.out, hands it on with spill as it goes, and
 * finishes with end_page, which adds one to w.changed when the file's content changed. Statements
 * used again for many pages (shard_rows, conversation_rows, participants, month_rows) are kept in
 * the PageWriter and prepared at first use by reuse_statement. An article whose text passes
 * kLargeText is written while holding large_text_lock, one mutex shared by every caller.
 */
#include "site/site_pages.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "site/atom_feed.h"
#include "site/conversation_download.h"
#include "site/html_site.h"
#include "site/html_pages.h"
#include "site/html_quotes.h"
#include "site/html_text.h"
#include "site/raw_texts.h"
#include "feed/reply_order.h"
#include "feed/message_id.h"
#include "feed/sha256.h"
#include "platform/directory.h"
#include "formats/new_pointer.h"
#include "read/record_fields.h"

namespace pkt {

namespace {

// How many authors a "Most active authors" chart lists; bound as ?2 in authors().
constexpr int kTopAuthors = 10;

// ------------------------------------------------------------- words

std::string status_words(uint8_t status) {
  // Set bits are named in this table's order and joined by commas, so a status with THRDSTRT and
  // PRIVATE set reads "starts a thread, private"; a status with none of these bits set reads
  // "none".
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

}  // namespace

// "1994-03-14T09:26:52" as "1994-03-14 09:26".
std::string shown_date(std::string_view iso) {
  // Anything shorter than "YYYY-MM-DDTHH:MM" (16 characters) is returned as it stands; otherwise
  // seconds are cut and index 10, the 'T', becomes a space.
  if (iso.size() < 16) return std::string(iso);
  std::string s(iso.substr(0, 16));
  s[10] = ' ';
  return s;
}

// The full ISO value goes into the datetime attribute and the shortened one is shown; an empty
// date writes plain "no date" with no time element.
void put_date(std::string& out, std::string_view iso) {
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

namespace {

// Page 1 of a listing is index.html, so a link to the conference folder lands on it; page 3 is
// "page-3.html".
std::string page_name(int64_t page) {
  return page == 1 ? "index.html" : "page-" + std::to_string(page) + ".html";
}

// The page of the lasting address of the message whose hash is `hash`.
std::string shard_page(std::string_view hash) {
  // The first kShardDigits characters of the hash name the page, so every message whose hash
  // shares that prefix is listed on one page (render_shard selects them by that range).
  return std::string(hash.substr(0, kShardDigits)) + ".html";
}

std::string month_page(std::string_view month) { return std::string(month) + ".html"; }

// "1994-03" becomes "March 1994"; a label not seven characters long, such as "undated", becomes
// "No date", and a seven-character label whose month is outside 1 to 12 is shown as it stands.
std::string month_title(std::string_view month) {
  static constexpr std::string_view kNames[] = {"January", "February", "March",     "April",
                                                "May",     "June",     "July",      "August",
                                                "September", "October", "November", "December"};
  if (month.size() != 7) return "No date";
  const int m = (month[5] - '0') * 10 + (month[6] - '0');
  if (m < 1 || m > 12) return std::string(month);
  return std::string(kNames[m - 1]) + " " + std::string(month.substr(0, 4));
}

// The value is appended without escaping, so callers pass text that is already HTML: numbers, or
// what put_date wrote.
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
  // Walks month by month from the first label, taking a count whenever the label matches; `next`
  // advances only on a match, so the labels must be "YYYY-MM" and in order. Example: 1994-11 (3)
  // and 1995-02 (5) give 1994-11 3, 1994-12 0, 1995-01 0, 1995-02 5.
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


// How many participants a listing row names before "and N more".
constexpr size_t kParticipantsNamed = 4;

// The deepest a reply is indented by; deeper ones stand at this depth,
// the line of what each answers shown above it. A phone's narrow page
// indents fewer levels, and by less (the stylesheet).
constexpr int kDepthShown = 8;

// Where a message of a conversation's page stands among its replies.
struct ReplyShown {
  // 0 for the first message of a tree; put_article adds the class "reply dN" with N capped at
  // kDepthShown, so a reply at depth 11 gets "d8".
  int depth = 0;
  // The message it answers: its author (code page 437) and where it is.
  // No link for the first of a tree.
  std::string_view parent_from;
  // Empty means no link; otherwise "#hash" when the parent is on the same page, or the other
  // page's name before it, as "hash-2.html#hash".
  std::string parent_href;
};

// One message under its anchor: the row holds hash, from_name, to_name,
// subject, node1 to node3, date, stored_date, status and text, in this
// order. `shards` leads to the folder of the lasting addresses. On a
// conversation's page, `reply` indents it under the message it answers,
// leads to that message, and folds what it quotes.
void put_article(std::string& out, sqlite3_stmt* st, const Cp437& cp, std::string_view shards,
                 const ReplyShown* reply = nullptr) {
  // Column 7 is the ISO date, empty when the message has none; column 8, the date as stored, is
  // shown only then.
  const std::string_view hash = column_bytes(st, 0);
  const std::string_view date = column_bytes(st, 7);
  std::string parent_link;
  // The parent link is built first because both the "In reply to" line and the folded body use it.
  if (reply && !reply->parent_href.empty()) {
    parent_link = "<a href=\"" + reply->parent_href + "\">";
    put_html_field(parent_link, reply->parent_from, cp);
    parent_link += "</a>";
  }
  out += "<article class=\"message";
  if (reply && reply->depth > 0) {
    out += " reply d";
    out += std::to_string(std::min(reply->depth, kDepthShown));
  }
  // The heading's id is the hash, so the "#hash" links of address pages, month pages and replies
  // land on this article.
  out += "\">\n<h2 id=\"";
  out += hash;
  out += "\"><a href=\"#";
  out += hash;
  out += "\">";
  put_html_shown(out, column_bytes(st, 1), cp, kNoName);
  out += ", ";
  put_date(out, date);
  out += "</a></h2>\n";
  if (!parent_link.empty()) {
    out += "<p class=\"in-reply\">In reply to ";
    out += parent_link;
    out += "</p>\n";
  }
  out += "<dl class=\"fields\"><dt>From</dt><dd>";
  put_html_field(out, column_bytes(st, 1), cp);
  out += "</dd><dt>To</dt><dd>";
  put_html_field(out, column_bytes(st, 2), cp);
  out += "</dd><dt>Subject</dt><dd>";
  put_html_field(out, column_bytes(st, 3), cp);
  out += "</dd><dt>Date</dt><dd>";
  if (date.empty()) {
    out += "no real date (stored as ";
    put_html_escaped(out, column_bytes(st, 8));
    out += ")";
  } else {
    put_date(out, date);
  }
  out += "</dd><dt>Nodes</dt><dd>";
  // Nodes are columns 4 to 6; empty ones are skipped and the rest joined by arrows, with "none"
  // when all three are empty.
  bool first = true;
  for (int i = 4; i <= 6; ++i) {
    const std::string_view node = column_bytes(st, i);
    if (node.empty()) continue;
    if (!first) out += " → ";
    first = false;
    put_html_field(out, node, cp);
  }
  if (first) out += "none";
  out += "</dd><dt>Status</dt><dd>";
  out += status_words(static_cast<uint8_t>(sqlite3_column_int(st, 9)));
  // Leads to the message's entry on its address page: shards, then the shard page, then "#hash",
  // shown as the message id made from the hash.
  out += "</dd><dt>Address</dt><dd><a href=\"";
  out += shards;
  out += shard_page(hash);
  out += "#";
  out += hash;
  out += "\">";
  put_html_escaped(out, message_id_of_hash(hash));
  out += "</a></dd></dl>\n";
  // On a conversation page the body is folded against the parent link; elsewhere the whole text
  // goes into one pre element.
  if (reply) {
    put_html_folded_body(out, column_bytes(st, 10), cp, parent_link);
  } else {
    out += "<pre class=\"text\">";
    put_html_body(out, column_bytes(st, 10), cp);
    out += "</pre>\n";
  }
  out += "</article>\n";
}

// The text a conversation's page holds before the next page begins.
constexpr int64_t kPageText = int64_t{8} << 20;

// The article of the row `st` (see put_article), handed on to the file.
Result put_article_out(PageWriter& w, sqlite3_stmt* st, const Cp437& cp,
                       std::string_view root, const ReplyShown* reply = nullptr) {
  // Left empty the unique_lock holds nothing; only a text longer than kLargeText takes the shared
  // lock, held through put_article and spill and released on return.
  std::unique_lock<std::mutex> large;
  if (sqlite3_column_bytes(st, 10) > kLargeText) large = std::unique_lock(large_text_lock());
  put_article(w.page.out, st, cp, root, reply);
  return w.page.spill();
}

// The statement `sql` in `st`, prepared at its first use and reset after.
Result reuse_statement(PageWriter& w, const char* sql, SqliteStatement& st) {
  // The first call prepares; later calls reset and clear bindings so no parameter of the last page
  // carries into the next.
  if (!st) return prepare_sql(w.index, w.db, sql, st);
  sqlite3_reset(st.get());
  sqlite3_clear_bindings(st.get());
  return {};
}

}  // namespace

// The page is counted in w.changed only when end reports its content changed; a failure that
// cannot_run is passed on without counting.
Result end_page(PageWriter& w) {
  bool changed = false;
  if (Result r = w.page.end(changed); r.cannot_run()) return r;
  if (changed) ++w.changed;
  return {};
}

namespace {

// The way back to a conference's listing, in a page of its folder.
std::string conf_crumbs(std::string_view root, std::string_view conf_name,
                        const std::string& folder, const Cp437& cp) {
  // Links to root + folder + "/index.html", the conference's first listing page.
  std::string s = "<a href=\"";
  s += root;
  s += folder;
  s += "/index.html\">";
  put_html_field(s, conf_name, cp);
  s += "</a>";
  return s;
}

// The most active authors of the conference folded as `fold`, or of the
// whole archive when there is none: authors folded as conferences are,
// each shown by the spelling most of their messages use, ties to the
// first in bytes.
Result authors(PageWriter& w, const Cp437& cp,
               const std::string_view* fold, std::vector<ChartBar>& bars) {
  // The inner query counts messages per author (the folded form), keeps the top ?2 by count with
  // ties broken by author, and the outer subquery picks each author's most used from_name. Only
  // the conference form uses ?1, so it alone is bound.
  SqliteStatement st;
  const char* sql =
      fold ? "SELECT (SELECT s.from_name FROM site_messages s WHERE s.author = a.author "
             "GROUP BY s.from_name ORDER BY count(*) DESC, s.from_name LIMIT 1), n "
             "FROM (SELECT author, count(*) AS n FROM site_messages WHERE conference = ?1 "
             "GROUP BY author ORDER BY n DESC, author LIMIT ?2) a"
           : "SELECT (SELECT s.from_name FROM site_messages s WHERE s.author = a.author "
             "GROUP BY s.from_name ORDER BY count(*) DESC, s.from_name LIMIT 1), n "
             "FROM (SELECT author, count(*) AS n FROM site_messages "
             "GROUP BY author ORDER BY n DESC, author LIMIT ?2) a";
  if (Result r = prepare_sql(w.index, w.db, sql, st); r.cannot_run()) return r;
  if (fold) bind_bytes(st.get(), 1, *fold);
  sqlite3_bind_int(st.get(), 2, kTopAuthors);
  // `row` turns false once step_sql finds no more rows; each row becomes one bar of shown name and
  // count.
  for (bool row = true;;) {
    if (Result r = step_sql(w.index, w.db, st.get(), row); r.cannot_run()) return r;
    if (!row) break;
    bars.push_back({shown_utf8(column_bytes(st.get(), 0), cp, kNoName),
                    sqlite3_column_int64(st.get(), 1)});
  }
  return {};
}

}  // namespace

// A function-local static, made once on first call and the same mutex for every caller.
std::mutex& large_text_lock() {
  static std::mutex lock;
  return lock;
}

// A symbolic link where a folder goes is refused with an explanation instead of being written
// through; otherwise the folder is made.
Result make_site_folder(const std::string& path) {
  bool link = false;
  if (SysError e = is_symbolic_link(path, link); e) return cannot_run(path, e);
  if (link) {
    return {Verdict::kCannotRun,
            path + ": a symbolic link where a folder of the site goes (pktdump writes no page "
                   "through a link: put a folder there, or remove it)"};
  }
  if (SysError e = make_directory(path); e) return cannot_run(path, e);
  return {};
}

// Unlike a folder, a link at a page's path is removed, so the page is begun as a new file in its
// place.
Result begin_site_page(PageFile& page, std::string path) {
  bool link = false;
  if (SysError e = is_symbolic_link(path, link); e) return cannot_run(path, e);
  if (link) {
    if (SysError e = remove_file(path); e) return cannot_run(path, e);
  }
  page.begin(std::move(path));
  return {};
}

// The messages of the page each under its hash, a link to it in its
// conversation: the text is written once, there, and an address page
// stays small, so that the thousands a week's messages touch cost little
// to write again.
Result render_shard(PageWriter& w, const std::string& dir, const Cp437& cp,
                    std::string_view shard) {
  if (Result r = begin_site_page(w.page, dir + "/m/" + shard_page(shard)); r.cannot_run()) {
    return r;
  }
  std::string& out = w.page.out;
  // Titled by what it holds: opened at a message, address.js sends the
  // reader on to it, and without script the page is this list.
  std::string title;
  {
    SqliteStatement span;
    // The range from the prefix up to the prefix followed by 'g' holds the hashes that begin with
    // the prefix when they are written in lowercase hex, since 'g' sorts after every hex digit.
    if (Result r = prepare_sql(w.index, w.db,
                               "SELECT count(*), substr(min(date), 1, 7), substr(max(date), 1, 7), "
                               "count(date) FROM site_messages "
                               "WHERE hash >= ?1 AND hash < ?1 || 'g'",
                               span);
        r.cannot_run()) {
      return r;
    }
    bind_utf8(span.get(), 1, shard);
    bool row = false;
    if (Result r = step_sql(w.index, w.db, span.get(), row); r.cannot_run()) return r;
    // With no row the count is 0. count(date) counts only dated messages, so a title reads like "3
    // messages, 1994-03 to 1994-05, and undated", or "1 message, 1994-03" when first and last
    // month agree.
    const int64_t count = row ? sqlite3_column_int64(span.get(), 0) : 0;
    const int64_t dated = row ? sqlite3_column_int64(span.get(), 3) : 0;
    title = std::to_string(count) + (count == 1 ? " message, " : " messages, ");
    if (dated == 0) {
      title += "undated";
    } else {
      const std::string first(column_bytes(span.get(), 1)), last(column_bytes(span.get(), 2));
      title += first == last ? first : first + " to " + last;
      if (dated < count) title += ", and undated";
    }
  }
  // `address` marks the page as an address page, the one address.js works on.
  open_page(out, {.root = "../", .title = title, .search = false, .refresh = {}, .address = true},
            {});
  out += "<h1>";
  put_html_escaped(out, title);
  out += "</h1>\n<p class=\"meta\">Each message in its conversation.</p>\n"
         "<ul class=\"addresses\">\n";
  if (Result r = reuse_statement(
          w, "SELECT m.hash, m.subject, m.from_name, m.date, m.conversation, c.folder, "
          "t.text FROM site_messages m JOIN conferences c ON c.fold = m.conference "
          "JOIN texts t ON t.id = m.id WHERE m.hash >= ?1 AND m.hash < ?1 || 'g' ORDER BY m.hash",
          w.shard_rows);
      r.cannot_run()) {
    return r;
  }
  sqlite3_stmt* st = w.shard_rows.get();
  bind_utf8(st, 1, shard);
  // Each message's stored text is also written as a plain file in the shard's text folder; `kept`
  // collects the hashes written so remove_other_raw_texts can delete the files of messages no
  // longer in this shard.
  const std::string texts = dir + "/" + raw_text_folder(shard);
  if (Result r = make_site_folder(texts); r.cannot_run()) return r;
  PageFile text;
  std::unordered_set<std::string> kept;
  for (bool row = true;;) {
    if (Result r = step_sql(w.index, w.db, st, row); r.cannot_run()) return r;
    if (!row) break;
    const std::string_view hash = column_bytes(st, 0);
    out += "<li id=\"";
    out += hash;
    // Always links to the conversation's first page; for a message on a later page, that page's
    // placeholder with the same id (written by finish_page) leads on.
    out += "\"><a href=\"../";
    out += column_bytes(st, 5);
    out += "/t/";
    out += column_bytes(st, 4);
    out += ".html#";
    out += hash;
    out += "\">";
    put_html_shown(out, column_bytes(st, 1), cp, kNoSubject);
    out += "</a>, ";
    put_html_shown(out, column_bytes(st, 2), cp, kNoName);
    out += ", ";
    const std::string_view date = column_bytes(st, 3);
    put_html_escaped(out, date.empty() ? std::string("no date") : shown_date(date));
    out += " (<a href=\"";
    out += raw_text_href(hash);
    out += "\" type=\"text/plain\">text as stored</a>)</li>\n";
    // Spilling after each entry keeps the page buffer from holding the whole list.
    if (Result r = w.page.spill(); r.cannot_run()) return r;
    bool changed = false;
    if (Result r = write_raw_text(text, texts, hash, column_bytes(st, 6), changed);
        r.cannot_run()) {
      return r;
    }
    if (changed) ++w.changed;
    kept.emplace(hash);
  }
  if (Result r = remove_other_raw_texts(texts, kept); r.cannot_run()) return r;
  out += "</ul>\n";
  close_page(out);
  return end_page(w);
}

// Reads the conversation's message heads, orders them as replies, splits them into pages by text
// length, then writes each page, fetching one message's full row at a time.
Result render_conversation(PageWriter& w, const std::string& dir, const Cp437& cp,
                           std::string_view conf_name, const std::string& folder,
                           const Conversation& c) {
  // The messages in the order the page shows them (reply_order.h), read
  // first without their texts: hash, the length of the text, the hash of
  // the parent, the author. Undated messages come after the dated ones,
  // as they do when parents are found.
  std::vector<std::string> hashes, parents, authors;
  std::vector<int64_t> lengths;
  {
    SqliteStatement heads;
    // The parent is 32 characters from the second of messages.parent; the LEFT JOIN and coalesce
    // give an empty string where there is no messages row or no parent.
    if (Result r = prepare_sql(w.index, w.db,
                               "SELECT m.hash, length(t.text), "
                               "coalesce(substr(a.parent, 2, 32), ''), m.from_name "
                               "FROM site_messages m JOIN texts t ON t.id = m.id "
                               "LEFT JOIN messages a ON a.id = m.id WHERE m.conversation = ?1 "
                               "ORDER BY m.date IS NULL, m.date, m.id",
                               heads);
        r.cannot_run()) {
      return r;
    }
    bind_utf8(heads.get(), 1, c.hash);
    for (bool row = true;;) {
      if (Result r = step_sql(w.index, w.db, heads.get(), row); r.cannot_run()) return r;
      if (!row) break;
      hashes.emplace_back(column_bytes(heads.get(), 0));
      lengths.push_back(sqlite3_column_int64(heads.get(), 1));
      parents.emplace_back(column_bytes(heads.get(), 2));
      authors.emplace_back(column_bytes(heads.get(), 3));
    }
  }
  // Each place gives the message's index into the vectors read above, its depth, and its parent's
  // index, negative when it has none.
  const std::vector<ReplyPlace> order = reply_order(hashes, parents);
  // The page each message goes on: a new one once kPageText bytes of text
  // are on the one under way, so that no page grows past what a browser
  // opens (thirty messages of the largest size would make a gigabyte).
  // Told by the texts' lengths, which SQLite knows without reading them.
  std::vector<int> page_of(hashes.size(), 1);
  std::vector<std::pair<std::string, int>> moved;  // messages past the first page
  int pages = 1;
  {
    // A new page starts when the texts on the current one plus the next would pass kPageText, but
    // never for the first message of a page. Example: lengths of 5, 4 and 1 MiB put 5 on page 1,
    // then 4 and 1 together on page 2; one text larger than kPageText stands alone.
    int64_t on_page = 0;
    for (const ReplyPlace& p : order) {
      const int64_t text = lengths[p.index];
      if (on_page > 0 && on_page + text > kPageText) {
        ++pages;
        on_page = 0;
      }
      on_page += text;
      page_of[p.index] = pages;
      // Every message on page 2 or later gets a placeholder on page 1 so that "hash.html#hash"
      // still finds it.
      if (pages > 1) moved.emplace_back(hashes[p.index], pages);
    }
  }
  // Shadows the listing's page_name: page 1 is "hash.html", page 2 is "hash-2.html".
  const auto page_name = [&](int page) {
    return page == 1 ? c.hash + ".html" : c.hash + "-" + std::to_string(page) + ".html";
  };
  const std::string subject = shown_utf8(c.subject, cp, kNoSubject);
  std::string& out = w.page.out;
  // Every page repeats the conversation's heading; `pages` is already final here because page_of
  // was worked out before any page is begun.
  const auto begin_page = [&](int page) -> Result {
    if (Result r = begin_site_page(w.page, dir + "/" + folder + "/t/" + page_name(page));
        r.cannot_run()) {
      return r;
    }
    open_page(out,
              {.root = "../../",
               .title = page == 1 ? subject : subject + " (page " + std::to_string(page) + ")",
               .search = false,
               .refresh = {}},
              conf_crumbs("../../", conf_name, folder, cp));
    out += "<h1>";
    put_html_shown(out, c.subject, cp, kNoSubject);
    out += "</h1>\n<p class=\"meta\">In ";
    put_html_field(out, conf_name, cp);
    out += ", ";
    out += std::to_string(c.count);
    out += c.count == 1 ? " message" : " messages";
    if (!c.first_date.empty()) {
      out += ", ";
      put_date(out, c.first_date);
      if (c.last_date != c.first_date) {
        out += " to ";
        put_date(out, c.last_date);
      }
    }
    if (pages > 1) out += "; page " + std::to_string(page) + " of " + std::to_string(pages);
    // The link names the gzip mbox of the whole conversation, beside this page in t/.
    out += ". <a href=\"" + conversation_download_name(c.hash) +
           "\" type=\"application/gzip\" download>Download as mbox (gzip)</a></p>\n";
    return {};
  };
  // The end of a page: on the first, where each later message is, so that
  // its address in the conversation (the first page, at its hash) leads to
  // it; the pages before and after; the conversations begun just before
// and after it.
  const auto finish_page = [&](int page) -> Result {
    // The placeholders carry each moved message's hash as id, so its address on page 1 leads to
    // the page it is on.
    if (page == 1) {
      for (const auto& [hash, on] : moved) {
        out += "<p class=\"meta\" id=\"" + hash + "\">A message on <a href=\"" +
               page_name(on) + "#" + hash + "\">page " + std::to_string(on) + "</a>.</p>\n";
      }
    }
    out += "<nav aria-label=\"Conversations\" class=\"pager\">";
    if (page > 1) {
      out += "<a href=\"" + page_name(page - 1) + "\">Page " + std::to_string(page - 1) +
             "</a>";
    }
    if (page < pages) {
      out += "<a href=\"" + page_name(page + 1) + "\">Page " + std::to_string(page + 1) +
             "</a>";
    }
    // c.older and c.newer are conversation hashes, so their pages sit in this same t/ folder.
    if (!c.older.empty()) {
      out += "<a rel=\"prev\" href=\"" + c.older + ".html\">Begun before: ";
      put_html_shown(out, c.older_subject, cp, kNoSubject);
      out += "</a>";
    }
    out += "<a href=\"../index.html\">All conversations of ";
    put_html_field(out, conf_name, cp);
    out += "</a>";
    if (!c.newer.empty()) {
      out += "<a rel=\"next\" href=\"" + c.newer + ".html\">Begun after: ";
      put_html_shown(out, c.newer_subject, cp, kNoSubject);
      out += "</a>";
    }
    out += "</nav>\n";
    close_page(out);
    return end_page(w);
  };

  if (Result r = reuse_statement(
          w, "SELECT m.hash, m.from_name, m.to_name, m.subject, m.node1, m.node2, "
          "m.node3, m.date, m.stored_date, m.status, t.text FROM site_messages m "
          "JOIN texts t ON t.id = m.id WHERE m.hash = ?1",
          w.conversation_rows);
      r.cannot_run()) {
    return r;
  }
  sqlite3_stmt* st = w.conversation_rows.get();
  // page_of never decreases along `order`, so each change of page is a step of one and ++page
  // matches it.
  int page = 1;
  if (Result r = begin_page(page); r.cannot_run()) return r;
  ReplyShown reply;
  for (const ReplyPlace& p : order) {
    if (page_of[p.index] != page) {
      if (Result r = finish_page(page); r.cannot_run()) return r;
      if (Result r = begin_page(++page); r.cannot_run()) return r;
    }
    // The shared statement is reset before each new hash is bound to it.
    sqlite3_reset(st);
    bind_utf8(st, 1, hashes[p.index]);
    bool row = false;
    if (Result r = step_sql(w.index, w.db, st, row); r.cannot_run()) return r;
    // Nothing writes the index while the pages are written.
    if (!row) continue;
    // One ReplyShown is used for every message, so all three fields are set again each time.
    reply.depth = p.depth;
    reply.parent_from = {};
    reply.parent_href.clear();
    if (p.parent >= 0) {
      const auto at = static_cast<size_t>(p.parent);
      reply.parent_from = authors[at];
      // A parent on the same page gets only "#hash"; one on another page gets that page's name
      // first.
      if (page_of[at] != page) reply.parent_href = page_name(page_of[at]);
      reply.parent_href += "#" + hashes[at];
    }
    // Address links go up two folders from folder/t/ to the m/ folder.
    if (Result r = put_article_out(w, st, cp, "../../m/", &reply); r.cannot_run()) return r;
  }
  // Resetting after the last message leaves the shared statement idle until the next conversation.
  sqlite3_reset(st);
  return finish_page(page);
}

// A page of a conference's listing of conversations.
Result render_listing(PageWriter& w, const std::string& dir, const Cp437& cp,
                      std::string_view conf_name, const std::string& folder, int64_t page,
                      int64_t pages, const std::vector<Conversation>& rows,
                      const std::string& charts) {
  // Writes one numbered page of a conference's listing, one row per conversation in `rows`, with
  // the charts and a pager to every page.
  if (Result r = begin_site_page(w.page, dir + "/" + folder + "/" + page_name(page));
      r.cannot_run()) {
    return r;
  }
  std::string& out = w.page.out;
  std::string title = field_utf8(conf_name, cp);
  if (page > 1) title += ", page " + std::to_string(page);
  // The same title text is used for the feed's head link.
  const std::string feed = feed_head_link(kFeedName, field_utf8(conf_name, cp));
  open_page(out, {.root = "../", .title = title, .search = false, .refresh = {}},
            conf_crumbs("../", conf_name, folder, cp), feed);
  out += "<h1>";
  put_html_field(out, conf_name, cp);
  if (page > 1) out += ", page " + std::to_string(page);
  out += "</h1>\n<p><a href=\"dates.html\">Messages by date</a></p>\n";
  out += feed_visible_link(kFeedName);
  out += charts;
  out += "<h2>Conversations, newest activity first</h2>\n<div class=\"table\"><table>\n"
         "<thead><tr><th>Subject</th><th>Participants</th><th class=\"n\">Messages</th>"
         "<th>First</th><th>Last</th></tr></thead>\n<tbody>\n";
  // Grouped by author and ordered by each author's first id; with min() in the select, SQLite
  // takes from_name from the row holding that minimum, so each author appears in the spelling of
  // their first message in the conversation.
  if (Result r = reuse_statement(w,
                                 "SELECT from_name, min(id) FROM site_messages "
                                 "WHERE conversation = ?1 GROUP BY author ORDER BY 2",
                                 w.participants);
      r.cannot_run()) {
    return r;
  }
  sqlite3_stmt* who = w.participants.get();
  for (const Conversation& c : rows) {
    out += "<tr><td><a href=\"t/";
    out += c.hash;
    out += ".html\">";
    put_html_shown(out, c.subject, cp, kNoSubject);
    out += "</a></td><td>";
    int64_t more = 0;
    sqlite3_reset(who);
    bind_utf8(who, 1, c.hash);
    size_t named = 0;
    for (bool row = true;;) {
      if (Result r = step_sql(w.index, w.db, who, row); r.cannot_run()) return r;
      if (!row) break;
      // Past the fourth name the rest are only counted: six authors show four names and "and 2
      // more".
      if (named == kParticipantsNamed) {
        ++more;
        continue;
      }
      if (named++) out += ", ";
      put_html_shown(out, column_bytes(who, 0), cp, kNoName);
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
  // Only listings of more than one page get a pager, naming every page, with the current one as a
  // span instead of a link.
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
  return end_page(w);
}

// The front page.
Result render_home(PageWriter& w, const std::string& dir, const Cp437& cp) {
  if (Result r = begin_site_page(w.page, dir + "/index.html"); r.cannot_run()) {
    return r;
  }
  std::string& out = w.page.out;
  const std::string feed = feed_head_link(kFeedName, "Message archive");
  open_page(out, {.root = "", .title = "Message archive", .search = false, .refresh = {}}, {},
            feed);
  out += "<h1>Message archive</h1>\n";
  out += feed_visible_link(kFeedName);

  SqliteStatement st;
  // An aggregate query with no GROUP BY gives one row even when site_messages is empty.
  if (Result r = prepare_sql(w.index, w.db,
                            "SELECT count(*), min(date), max(date), count(DISTINCT author), "
                            "(SELECT count(*) FROM conversations), "
                            "(SELECT count(*) FROM conferences) FROM site_messages",
                            st);
      r.cannot_run()) {
    return r;
  }
  bool row = false;
  if (Result r = step_sql(w.index, w.db, st.get(), row); r.cannot_run()) return r;
  out += "<dl class=\"figures\">";
  put_figure(out, "Messages", std::to_string(sqlite3_column_int64(st.get(), 0)));
  put_figure(out, "Conversations", std::to_string(sqlite3_column_int64(st.get(), 4)));
  put_figure(out, "Conferences", std::to_string(sqlite3_column_int64(st.get(), 5)));
  put_figure(out, "Authors", std::to_string(sqlite3_column_int64(st.get(), 3)));
  std::string span;
  put_date(span, column_bytes(st.get(), 1));
  span += " to ";
  put_date(span, column_bytes(st.get(), 2));
  put_figure(out, "Dates", span);
  out += "</dl>\n";
  // The link to the authors' index is shown only when there is at least one author.
  if (sqlite3_column_int64(st.get(), 3) > 0) {
    out += "<p><a href=\"authors/index.html\">Every author, by name</a></p>\n";
  }

  out += "<h2>Conferences</h2>\n<div class=\"table\"><table>\n<thead><tr><th>Conference</th>"
         "<th class=\"n\">Messages</th><th class=\"n\">Conversations</th><th>First</th>"
         "<th>Last activity</th></tr></thead>\n<tbody>\n";
  // The inner join leaves out conferences with no messages; rows come in order of fold.
  if (Result r = prepare_sql(w.index, w.db,
                            "SELECT c.name, c.folder, count(*), min(m.date), max(m.date), "
                            "(SELECT count(*) FROM conversations v WHERE v.conference = c.fold) "
                            "FROM conferences c JOIN site_messages m ON m.conference = c.fold "
                            "GROUP BY c.fold ORDER BY c.fold",
                            st);
      r.cannot_run()) {
    return r;
  }
  for (;;) {
    if (Result r = step_sql(w.index, w.db, st.get(), row); r.cannot_run()) return r;
    if (!row) break;
    out += "<tr><td><a href=\"";
    out += column_bytes(st.get(), 1);
    out += "/index.html\">";
    put_html_field(out, column_bytes(st.get(), 0), cp);
    out += "</a></td><td class=\"n\">";
    out += std::to_string(sqlite3_column_int64(st.get(), 2));
    out += "</td><td class=\"n\">";
    out += std::to_string(sqlite3_column_int64(st.get(), 5));
    out += "</td><td>";
    put_date(out, column_bytes(st.get(), 3));
    out += "</td><td>";
    put_date(out, column_bytes(st.get(), 4));
    out += "</td></tr>\n";
  }
  out += "</tbody></table></div>\n";

  std::vector<ChartBar> years;
  if (Result r = prepare_sql(w.index, w.db,
                            "SELECT substr(date, 1, 4), count(*) FROM site_messages "
                            "WHERE date IS NOT NULL GROUP BY 1 ORDER BY 1",
                            st);
      r.cannot_run()) {
    return r;
  }
  for (;;) {
    if (Result r = step_sql(w.index, w.db, st.get(), row); r.cannot_run()) return r;
    if (!row) break;
    // Years with no dated message between two that have some are added with 0 so the chart's
    // columns run on: 1993 then 1996 gives 1993, 1994 at 0, 1995 at 0, 1996.
    const int year = sqlite3_column_int(st.get(), 0);
    while (!years.empty() && std::stoi(years.back().label) + 1 < year) {
      years.push_back({std::to_string(std::stoi(years.back().label) + 1), 0});
    }
    years.push_back({std::string(column_bytes(st.get(), 0)), sqlite3_column_int64(st.get(), 1)});
  }
  std::vector<ChartBar> top;
  // A null fold asks for the most active authors of the whole archive.
  if (Result r = authors(w, cp, nullptr, top); r.cannot_run()) return r;
  out += "<h2>Activity</h2>\n<div class=\"charts\">\n";
  put_column_chart(out, "chart-years", "Messages per year", years);
  put_bar_chart(out, "chart-authors", "Most active authors", top);
  out += "</div>\n";
  close_page(out);
  return end_page(w);
}

// A conference's index by date: its years and months.
Result render_dates(PageWriter& w, const std::string& dir, const Cp437& cp,
                    std::string_view conf_name, const std::string& folder,
                    const std::vector<ChartBar>& months) {
  // Lists the months of a conference under headings by year, each linked to its month page with
  // its count.
  if (Result r = begin_site_page(w.page, dir + "/" + folder + "/dates.html"); r.cannot_run()) {
    return r;
  }
  std::string& out = w.page.out;
  const std::string title = field_utf8(conf_name, cp) + " by date";
  open_page(out, {.root = "../", .title = title, .search = false, .refresh = {}},
            conf_crumbs("../", conf_name, folder, cp));
  out += "<h1>";
  put_html_field(out, conf_name, cp);
  out += " by date</h1>\n";
  std::string year;
  // An "undated" entry goes under the heading "No date"; a new heading and list begin whenever the
  // year changes, so `months` must be grouped by year.
  for (const ChartBar& m : months) {
    const std::string y = m.label == "undated" ? "No date" : m.label.substr(0, 4);
    if (y != year) {
      if (!year.empty()) out += "</ul>\n";
      out += "<h2>" + y + "</h2>\n<ul class=\"months\">";
      year = y;
    }
    out += "<li><a href=\"" + month_page(m.label) + "\">" + month_title(m.label) + "</a> (" +
           std::to_string(m.count) + ")</li>";
  }
  if (!year.empty()) out += "</ul>\n";
  close_page(out);
  return end_page(w);
}

// A month of a conference: its messages in date order.
Result render_month(PageWriter& w, const std::string& dir, const Cp437& cp, std::string_view fold,
                    std::string_view conf_name, const std::string& folder,
                    std::string_view month, std::string_view before, std::string_view after) {
  // Writes one month of a conference with links back to the date index and to the months before
  // and after.
  if (Result r = begin_site_page(w.page, dir + "/" + folder + "/" + month_page(month));
      r.cannot_run()) {
    return r;
  }
  std::string& out = w.page.out;
  const std::string title = field_utf8(conf_name, cp) + ", " + month_title(month);
  open_page(out, {.root = "../", .title = title, .search = false, .refresh = {}},
            conf_crumbs("../", conf_name, folder, cp) + " <a href=\"dates.html\">by date</a>");
  out += "<h1>";
  put_html_field(out, conf_name, cp);
  out += ", " + month_title(month) + "</h1>\n";
  out += "<div class=\"table\"><table>\n<thead><tr><th>Date</th><th>From</th><th>Subject</th>"
         "</tr></thead>\n<tbody>\n";
  SqliteStatement& st = w.month_rows;
  // Bound to the conference's fold and the month label; messages in date order, ties by id.
  if (Result r = reuse_statement(w,
                                 "SELECT hash, conversation, date, from_name, subject "
                                 "FROM site_messages WHERE conference = ?1 AND month = ?2 "
                                 "ORDER BY date, id",
                                 st);
      r.cannot_run()) {
    return r;
  }
  bind_bytes(st.get(), 1, fold);
  bind_utf8(st.get(), 2, month);
  for (bool row = true;;) {
    if (Result r = step_sql(w.index, w.db, st.get(), row); r.cannot_run()) return r;
    if (!row) break;
    out += "<tr><td>";
    put_date(out, column_bytes(st.get(), 2));
    out += "</td><td>";
    put_html_shown(out, column_bytes(st.get(), 3), cp, kNoName);
    out += "</td><td><a href=\"t/";
    out += column_bytes(st.get(), 1);
    out += ".html#";
    out += column_bytes(st.get(), 0);
    out += "\">";
    put_html_shown(out, column_bytes(st.get(), 4), cp, kNoSubject);
    out += "</a></td></tr>\n";
    if (Result r = w.page.spill(); r.cannot_run()) return r;
  }
  out += "</tbody></table></div>\n<nav aria-label=\"Months\" class=\"pager\">";
  // An empty `before` or `after` means there is no such month, and no link is written.
  if (!before.empty()) {
    out += "<a rel=\"prev\" href=\"" + month_page(before) + "\">" + month_title(before) + "</a>";
  }
  out += "<a href=\"dates.html\">All months</a>";
  if (!after.empty()) {
    out += "<a rel=\"next\" href=\"" + month_page(after) + "\">" + month_title(after) + "</a>";
  }
  out += "</nav>\n";
  close_page(out);
  return end_page(w);
}

// The charts at the head of a conference's listing: its messages per
// month (`months` as the months query gives them) and its most active
// authors.
Result conference_charts(PageWriter& w, const Cp437& cp,
                         std::string_view fold, const std::vector<ChartBar>& months,
                         std::string& charts) {
  // The "undated" entry, last when present, is dropped because month_bars needs "YYYY-MM" labels;
  // the charts are built into `charts` for render_listing to place.
  std::vector<ChartBar> dated(months);
  if (!dated.empty() && dated.back().label == "undated") dated.pop_back();
  std::vector<ChartBar> top;
  if (Result r = authors(w, cp, &fold, top); r.cannot_run()) return r;
  charts = "<h2>Activity</h2>\n<div class=\"charts\">\n";
  put_column_chart(charts, "chart-months", "Messages per month", month_bars(dated));
  put_bar_chart(charts, "chart-authors", "Most active authors", top);
  charts += "</div>\n";
  return {};
}

}  // namespace pkt
