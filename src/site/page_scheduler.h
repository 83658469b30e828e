// Which pages of the website to write, and by which thread: from the
// marks of its index (site_index.h), every page a mark names, those of
// lasting addresses, conversations and listings as jobs of the page
// threads (page_jobs.h), each through a read-only connection of its own;
// the pages that read many rows for a little text each (dates, months,
// charts, the front page) by this thread, through the index's own
// connection, which holds the most of it in memory, while the page
// threads have jobs enough.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "read/result.h"
#include "site/html_page_file.h"
#include "site/page_jobs.h"
#include "site/site_index.h"
#include "site/site_pages.h"

namespace pkt {

class PageScheduler {
 public:
  PageScheduler(SiteIndex& index, const std::string& dir, const Cp437& cp);

  // Writes every page the marks name. `changed` counts the files whose
  // bytes changed; `shards` says whether pages of addresses were marked,
  // `marked` whether any page was. After a failure the jobs not yet begun
  // are dropped.
  Result write(int64_t& changed, bool& shards, bool& marked);

 private:
  PageWriter& writer(size_t thread);
  Result write_pages();
  Result write_fixed(const std::string& name, std::string_view bytes);
  Result render_conference(std::string_view fold, std::string_view name,
                           const std::string& folder);
  Result conference_here(const std::string& fold, const std::string& name,
                         const std::string& folder, int64_t pages,
                         std::vector<Conversation> first_page);
  Result add_listing(std::string_view conf_name, const std::string& folder, int64_t page,
                     int64_t pages, std::vector<Conversation> rows, const std::string& charts);
  Result add_job(PageJobs::Job job);
  Result defer_here(std::function<Result()> task);
  Result run_here();

  SiteIndex& index_;
  const std::string& dir_;
  const Cp437& cp_;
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
  int64_t changed_ = 0;  // files written
};

}  // namespace pkt
