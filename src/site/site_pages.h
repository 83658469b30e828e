// The pages of the website (html_site.h), each written from the site's
// index: the pages of lasting addresses, of conversations, of a
// conference's listing, by-date index and months, and the front page.
//
// A page is written through a PageWriter, which holds a connection to the
// index, the queries it runs for page after page and the page's file; the
// site keeps one for each thread that writes pages (page_jobs.h), so that
// pages are written side by side. A failure names the index or the file.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "site/html_chart.h"
#include "site/html_page_file.h"
#include "archive/sqlite_db.h"
#include "platform/cp437.h"
#include "read/result.h"

namespace pkt {

// A message's lasting address is on the page of the messages whose hash
// begins with the same kShardDigits digits: 4096 pages share the messages,
// about 25 each in an archive of 100,000, rather than a file each.
constexpr size_t kShardDigits = 3;

struct Conversation {
  std::string hash;
  std::string subject;
  std::string first_date, last_date;
  int64_t count = 0;
  // The conversations that began just after and before it in its
  // conference, as its page names them, and their subjects.
  std::string newer, older;
  std::string newer_subject, older_subject;
  bool dirty = false;
};

// A message's text of more than this many bytes takes some times as many
// once rendered, in a page (escaped and in UTF-8: up to 25 MB for the
// largest text a message may have) or a download: one such message is
// rendered at a time, under the lock, whatever the threads, so that the
// memory they hold together stays bounded.
constexpr int kLargeText = 1 << 20;
std::mutex& large_text_lock();

// A thread's connection to the index (read only, with a small cache, or
// the export's own), its prepared queries and its page.
struct PageWriter {
  std::string index;  // the index's path, for its failures
  sqlite3* db = nullptr;
  SqliteDb own;  // the connection, unless it is the export's
  SqliteStatement shard_rows, conversation_rows, participants, month_rows;
  PageFile page;
  int64_t changed = 0;  // pages whose file was written
};

// A folder of the site at `path`, made where missing. A symbolic link
// there is refused, named: the pages written into it would land wherever
// it leads.
Result make_site_folder(const std::string& path);
// The page at `path` begun in `page`. A symbolic link there goes first,
// so that the page is written as a file of its own rather than through the
// link.
Result begin_site_page(PageFile& page, std::string path);

// The page begun in `w` in place, counted when its bytes changed.
Result end_page(PageWriter& w);
// An ISO 8601 date as the pages show it ("1994-03-14 09:26"), and in a
// <time> element; "no date" for none.
std::string shown_date(std::string_view iso);
void put_date(std::string& out, std::string_view iso);

// The page of lasting addresses `shard` (kShardDigits digits).
Result render_shard(PageWriter& w, const std::string& dir, const Cp437& cp,
                    std::string_view shard);
// A conversation's page, its neighbours as `c` names them; past 8 MiB of
// text, its further pages HASH-2.html and on, the first leading on to
// each message of the others under the message's own anchor.
Result render_conversation(PageWriter& w, const std::string& dir, const Cp437& cp,
                           std::string_view conf_name, const std::string& folder,
                           const Conversation& c);
// A page of a conference's listing of conversations, `charts` at its head.
Result render_listing(PageWriter& w, const std::string& dir, const Cp437& cp,
                      std::string_view conf_name, const std::string& folder, int64_t page,
                      int64_t pages, const std::vector<Conversation>& rows,
                      const std::string& charts);
// The charts at the head of a conference's listing, `months` as the
// months query gives them.
Result conference_charts(PageWriter& w, const Cp437& cp,
                         std::string_view fold, const std::vector<ChartBar>& months,
                         std::string& charts);
// A conference's index by date, and a month of it, leading to the months
// before and after it that have messages (`before`, `after`: none where
// empty).
Result render_dates(PageWriter& w, const std::string& dir, const Cp437& cp,
                    std::string_view conf_name, const std::string& folder,
                    const std::vector<ChartBar>& months);
Result render_month(PageWriter& w, const std::string& dir, const Cp437& cp, std::string_view fold,
                    std::string_view conf_name, const std::string& folder,
                    std::string_view month, std::string_view before, std::string_view after);
// The front page.
Result render_home(PageWriter& w, const std::string& dir, const Cp437& cp);

}  // namespace pkt
