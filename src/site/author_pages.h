// The website's pages of authors (html_site.h), written from the site's
// index (site_index.h): an author is the messages whose from_names fold
// alike (name_fold.h), shown by the spelling most of them use (ties: the
// first in bytes), "(no name)" for a name of blanks alone.
//
//   authors/index.html      the initials, each with how many authors it has
//   authors/by-I.html       the authors whose folded names begin with I ("a"
//                           to "z", "other" for the rest), by folded name,
//                           kAuthorsPerPage a page (by-I-2.html, ...), each
//                           with their message count
//   authors/FILE.html       an author's messages newest first, undated last,
//                           kAuthorMessagesPerPage a page (FILE-p2.html, ...):
//                           date, subject leading to its lasting address,
//                           conference; FILE as the index keeps it
//
// A page of a thousand rows is about 100 KB: an archive of 20,000 authors
// gives pages a browser opens at once, whatever its letters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "read/result.h"
#include "site/site_pages.h"

namespace pkt {

constexpr int64_t kAuthorsPerPage = 1000;
constexpr int64_t kAuthorMessagesPerPage = 500;

// The pages of the author folded as `fold`, its files named `file`.
Result render_author(PageWriter& w, const std::string& dir, const Cp437& cp,
                     std::string_view fold, const std::string& file);
// authors/index.html and every page by initial. They read each author's
// messages' names, a pass over an index of the store, so they are written
// whole whenever an author is marked; those whose bytes stay the same are
// left as they are.
Result render_author_lists(PageWriter& w, const std::string& dir, const Cp437& cp);

}  // namespace pkt
