#include "site/html_search_index.h"

#include "platform/process.h"
#include "platform/run_program.h"

namespace pkt {

Result index_for_search(const std::string& dir, SiteSearch search, Output& problems) {
  bool found = false;
  int status = 0;
  // pagefind prints its progress on standard output, which run_program
  // sends to standard error: flush ours first so the lines keep their order.
  problems.flush();
  if (SysError e = run_program({"pagefind", "--site", dir}, found, status); e) {
    return cannot_run("running pagefind", e);
  }
  // Pagefind was ended by the interrupt: its index is to be made again.
  if (interrupt_requested()) return {Verdict::kCannotRun, "interrupted"};
  if (!found) {
    if (search == SiteSearch::kRequired) {
      return {Verdict::kCannotRun,
              "--search: pagefind is not on PATH (install it with: npm install -g pagefind)"};
    }
    problems.put("pktdump: note: pagefind is not on PATH: the site has no search index "
                 "(install it with: npm install -g pagefind)\n");
    problems.flush();
    return {};
  }
  if (status != 0) {
    return {Verdict::kCannotRun, "pagefind --site " + dir + " failed with status " +
                                     std::to_string(status)};
  }
  return {};
}

}  // namespace pkt
