#include "site/page_scheduler.h"

#include <sqlite3.h>

#include <algorithm>
#include <set>
#include <thread>

#include "platform/directory.h"
#include "site/atom_feed.h"
#include "site/author_pages.h"
#include "site/conversation_download.h"
#include "site/html_pages.h"
#include "site/site_search_script.h"

namespace pkt {

namespace {

// The threads that write address and conversation pages; more gain
// little, the disk and the index being shared.
constexpr size_t kPageThreads = 6;
constexpr size_t kHereHeld = 8;

}  // namespace

PageScheduler::PageScheduler(SiteIndex& index, const std::string& dir, const Cp437& cp)
    : index_(index), dir_(dir), cp_(cp) {}

// The pages are written outside any transaction: the page threads read
// the index through connections of their own, which a transaction under
// way could keep waiting.
Result PageScheduler::write(int64_t& changed, bool& shards, bool& marked) {
  Result written, waited;
  {
    PageJobs jobs(std::min<size_t>(std::thread::hardware_concurrency(), kPageThreads));
    jobs_ = &jobs;
    writers_ = std::vector<PageWriter>(jobs.threads() + 1);
    writers_[0].db = index_.db();
    writers_[0].index = index_.path();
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
  changed = changed_;
  shards = shard_marks_found_;
  marked = shard_marks_found_ || conference_marks_found_;
  return {};
}

// The writer of the thread numbered `thread` (0: this one), its connection
// opened at its first page.
PageWriter& PageScheduler::writer(size_t thread) {
  PageWriter& w = writers_[thread];
  if (w.db) return w;
  w.index = index_.path();
  const int rc = open_sqlite(w.index, SQLITE_OPEN_READONLY, w.own);
  w.db = w.own.get();
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(w.db, 60000);
    stop_at_interrupt(w.db);
    sqlite3_exec(w.db, "PRAGMA cache_size = -8192", nullptr, nullptr, nullptr);
  }
  return w;
}

Result PageScheduler::write_fixed(const std::string& name, std::string_view bytes) {
  if (Result r = begin_site_page(small_, dir_ + "/" + name); r.cannot_run()) return r;
  small_.out = bytes;
  bool changed = false;
  if (Result r = small_.end(changed); r.cannot_run()) return r;
  if (changed) ++changed_;
  return {};
}

Result PageScheduler::render_conference(std::string_view fold, std::string_view name,
                                        const std::string& folder) {
  const std::string path = dir_ + "/" + folder;
  if (Result r = make_site_folder(path); r.cannot_run()) return r;
  if (Result r = make_site_folder(path + "/t"); r.cannot_run()) return r;

  // The conversations newest activity first: each page of the listing but
  // the first, and each conversation page that is new, has new messages or
  // has new neighbours, a job for the page threads. The first page of the
  // listing waits for the charts at its head, which this thread works out
  // with the conference's other pages when the page threads have jobs
  // enough (conference_here).
  int64_t total = 0;
  if (Result r = index_.conversation_count(fold, total); r.cannot_run()) return r;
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
  Result walked = index_.walk_conversations(fold, [&](const Conversation& c, bool write) -> Result {
    if (write) {
      if (Result r = add_job([this, conf_name, folder, c](size_t thread) {
            PageWriter& w = writer(thread);
            if (Result r = render_conversation(w, dir_, cp_, conf_name, folder, c);
                r.cannot_run()) {
              return r;
            }
            // Its download changes with its messages alone, not its
            // neighbours; a site written before downloads gets it now.
            const std::string download =
                dir_ + "/" + folder + "/t/" + conversation_download_name(c.hash);
            bool there = false;
            if (SysError e = path_exists(download, there); e) return cannot_run(download, e);
            if (!c.dirty && there) return Result{};
            return render_conversation_download(w, dir_, cp_, folder, c.hash);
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
Result PageScheduler::conference_here(const std::string& fold, const std::string& name,
                                      const std::string& folder, int64_t pages,
                                      std::vector<Conversation> first_page) {
  PageWriter& here = writers_[0];
  std::vector<ChartBar> months;
  if (Result r = index_.months(fold, months); r.cannot_run()) return r;
  if (Result r = render_dates(here, dir_, cp_, name, folder, months); r.cannot_run()) return r;
  std::vector<std::string> marked;
  if (Result r = index_.dirty_months(fold, marked); r.cannot_run()) return r;
  // A month's page leads to the months before and after it that have
  // messages, so a month new to the conference changes its neighbours'
  // pages too: they are written again with it (a page whose bytes stay
  // the same is left as it is).
  std::vector<std::string_view> dated;  // in order, "undated" last and left out
  for (const ChartBar& m : months) {
    if (m.label != "undated") dated.push_back(m.label);
  }
  std::set<std::string_view> write;
  for (const std::string& month : marked) {
    const auto at = std::lower_bound(dated.begin(), dated.end(), std::string_view(month));
    if (at == dated.end() || *at != month) {
      write.insert(month);  // undated, or no longer in the index
      continue;
    }
    write.insert(at, std::min(at + 2, dated.end()));
    if (at != dated.begin()) write.insert(*(at - 1));
  }
  for (std::string_view month : write) {
    const auto at = std::lower_bound(dated.begin(), dated.end(), month);
    const bool in = at != dated.end() && *at == month;
    const std::string_view before = in && at != dated.begin() ? *(at - 1) : std::string_view();
    const std::string_view after = in && at + 1 != dated.end() ? *(at + 1) : std::string_view();
    if (Result r = render_month(here, dir_, cp_, fold, name, folder, month, before, after);
        r.cannot_run()) {
      return r;
    }
  }
  std::string charts;
  if (Result r = conference_charts(here, cp_, fold, months, charts); r.cannot_run()) {
    return r;
  }
  const std::string_view folded(fold);
  if (Result r = render_feed(here, dir_, cp_, &folded, name, folder); r.cannot_run()) return r;
  return add_listing(name, folder, 1, pages, std::move(first_page), charts);
}

// A job for the page threads; while they have jobs enough waiting, this
// thread writes a page of its own.
Result PageScheduler::add_job(PageJobs::Job job) {
  for (;;) {
    bool added = false;
    if (Result r = jobs_->try_add(job, added); r.cannot_run() || added) return r;
    if (here_.empty()) return jobs_->add(std::move(job));
    if (Result r = run_here(); r.cannot_run()) return r;
  }
}

// A page for this thread to write when the page threads have jobs enough.
Result PageScheduler::defer_here(std::function<Result()> task) {
  here_.push_back(std::move(task));
  return here_.size() > kHereHeld ? run_here() : Result{};
}

Result PageScheduler::run_here() {
  std::function<Result()> task = std::move(here_.front());
  here_.pop_front();
  return task();
}

// A page of the listing, a job for the page threads.
Result PageScheduler::add_listing(std::string_view conf_name, const std::string& folder,
                                  int64_t page, int64_t pages, std::vector<Conversation> rows,
                                  const std::string& charts) {
  return add_job([this, conf_name = std::string(conf_name), folder, page, pages,
                  rows = std::move(rows), charts](size_t thread) {
    return render_listing(writer(thread), dir_, cp_, conf_name, folder, page, pages, rows,
                          charts);
  });
}

// Every page whose marks ask for it: the address, conversation and listing
// pages as jobs of the page threads, the others here.
Result PageScheduler::write_pages() {
  std::vector<SiteConference> conferences;
  if (Result r = index_.dirty_conferences(conferences); r.cannot_run()) return r;
  conference_marks_found_ = !conferences.empty();
  for (const SiteConference& c : conferences) {
    if (Result r = render_conference(c.fold, c.name, c.folder); r.cannot_run()) return r;
  }
  std::vector<std::string> shards;
  if (Result r = index_.dirty_shards(shards); r.cannot_run()) return r;
  shard_marks_found_ = !shards.empty();
  for (std::string& shard : shards) {
    if (Result r = add_job([this, shard = std::move(shard)](size_t thread) {
          return render_shard(writer(thread), dir_, cp_, shard);
        });
        r.cannot_run()) {
      return r;
    }
  }
  // Each author's pages are a job; the lists of authors read a row of
  // every message's, here.
  std::vector<SiteAuthor> authors;
  if (Result r = index_.dirty_authors(authors); r.cannot_run()) return r;
  if (!authors.empty()) {
    if (Result r = make_site_folder(dir_ + "/authors"); r.cannot_run()) return r;
    for (SiteAuthor& a : authors) {
      if (Result r = add_job([this, a = std::move(a)](size_t thread) {
            return render_author(writer(thread), dir_, cp_, a.fold, a.file);
          });
          r.cannot_run()) {
        return r;
      }
    }
    if (Result r = render_author_lists(writers_[0], dir_, cp_); r.cannot_run()) return r;
  }
  // The front page reads every message: through this thread's connection,
  // which holds the most of the index in memory.
  if (Result r = render_home(writers_[0], dir_, cp_); r.cannot_run()) return r;
  // The whole archive's feed changes only with a conference of it; a site
  // written before feeds gets it now.
  const std::string feed = dir_ + "/" + std::string(kFeedName);
  bool feed_there = false;
  if (SysError e = path_exists(feed, feed_there); e) return cannot_run(feed, e);
  if (conference_marks_found_ || !feed_there) {
    if (Result r = render_feed(writers_[0], dir_, cp_, nullptr, {}, {}); r.cannot_run()) {
      return r;
    }
  }
  while (!here_.empty()) {
    if (Result r = run_here(); r.cannot_run()) return r;
  }
  if (Result r = write_fixed("style.css", stylesheet()); r.cannot_run()) return r;
  if (Result r = write_fixed("search.js", site_search_script()); r.cannot_run()) return r;
  if (Result r = write_fixed("icon.svg", icon()); r.cannot_run()) return r;
  if (Result r = write_fixed("address.js", address_script()); r.cannot_run()) return r;
  return write_fixed("search.html", search_page());
}

}  // namespace pkt
