// The website's search index, made by Pagefind (`pagefind --site DIR`, the
// npm package pagefind), which reads the pages and writes DIR/pagefind/.
// pktdump runs it when it is on PATH; without it the site works, and its
// search page says it has no index.
#pragma once

#include <cstdint>
#include <string>

#include "forms/output.h"
#include "read/result.h"

namespace pkt {

enum class SiteSearch : uint8_t {
  kIfInstalled,  // index when pagefind is on PATH, else say it is not
  kRequired,     // --search: no pagefind, or a failing one, fails the export
};

// Runs pagefind on the site at `dir`; its output goes to `problems`
// (standard error), never into pktdump's own output.
Result index_for_search(const std::string& dir, SiteSearch search, Output& problems);

}  // namespace pkt
