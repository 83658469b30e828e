// pktdump export html: the messages as a static website in a folder DIR,
// grown by each export.
//
//   index.html              the conferences, the archive's figures, charts
//   search.html, search.js  the search page and its script
//   address.js              the script of the pages of lasting addresses
//   search/                 the search index (site_search_index.h), brought
//                           up to the site's index by every export
//   style.css               the one stylesheet
//   FOLDER/index.html       a conference: charts, its conversations newest
//   FOLDER/page-N.html      activity first, kConversationsPerPage a page
//   FOLDER/dates.html       its years and months
//   FOLDER/YYYY-MM.html     its messages of one month (undated.html: those
//                           with no real date)
//   FOLDER/t/HASH.html      a conversation (HASH its conversation hash):
//                           every message in date order, each under an
//                           anchor that is its message hash, leading to
//                           the conversations begun just before and after
//   m/HHH.html              the messages whose hash begins with HHH, each
//                           under its hash: m/HHH.html#HASH is a message's
//                           lasting address, a link to it in its
//                           conversation, to which address.js sends on
//   authors/                the authors by name, and each one's messages
//                           (author_pages.h)
//   m/HHH/HASH.txt          a message's text as stored (raw_texts.h)
//   feed.atom               the newest messages as an Atom feed, and
//   FOLDER/feed.atom        a conference's (atom_feed.h)
//   FOLDER/t/HASH.mbox.gz   a conversation as an mbox to download
//                           (conversation_download.h)
//   pktdump-site.sqlite     what the site holds (site_index.h)
//   pktdump-site.lock       held by the export that writes the site
//
// What the site holds, its conferences, their folders and shown names,
// and the marks of the pages to write, are in its index (site_index.h);
// the pages are written from it (page_scheduler.h, site_pages.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "feed/archive_form.h"
#include "forms/output.h"
#include "platform/cp437.h"
#include "read/result.h"
#include "archive/archive_path.h"

namespace pkt {

constexpr int64_t kConversationsPerPage = 250;

// The website at a DIR, made where missing, locked until the form goes. Its
// finish() writes the pages, then brings the search index up to date. What
// it mends in the index goes to `problems`. In a build without SQLite,
// cannot run.
Result open_html_form(const std::string& dir, const Cp437& cp, Output& problems,
                      std::unique_ptr<ArchiveForm>& form);

}  // namespace pkt
