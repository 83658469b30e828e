// pktdump export html: the messages as a static website in a folder DIR,
// grown by each export.
//
//   index.html              the conferences, the archive's figures, charts
//   search.html, search.js  Pagefind's interface (pagefind/ its index)
//   style.css               the one stylesheet
//   FOLDER/index.html       a conference: charts, its conversations newest
//   FOLDER/page-N.html      activity first, kConversationsPerPage a page
//   FOLDER/dates.html       its years and months
//   FOLDER/YYYY-MM.html     its messages of one month (undated.html: those
//                           with no real date)
//   FOLDER/t/HASH.html      a conversation (HASH its conversation hash):
//                           every message in date order, each under an
//                           anchor that is its message hash
//   m/HHH.html              the messages whose hash begins with HHH, each
//                           under its hash: m/HHH.html#HASH is a message's
//                           lasting address, with a link to it in its
//                           conversation
//   pktdump-site.sqlite     what the site holds, see below
//   pktdump-site.lock       held by the export that writes the site
//
// A conference is the messages whose conference names fold alike
// (name_fold.h: "GENERAL", "general" and " General " are one), shown by
// the spelling most of them use, blanks at either end aside, and of
// spellings used as often the one that sorts first in bytes: the same
// messages give the same name whatever their order. Messages of no
// conference (an empty name, or blanks alone) are one conference, shown
// as "(no conference)".
//
// FOLDER is the folded name's ASCII letters and digits (at most 24), a
// dash, and 8 digits of the SHA-256 of the folded name ("conference-..."
// for a name with none of them): safe in a URL, and the same for the same
// conference in every site. Where another conference holds that folder
// already, "-2", "-3"... follows. A folder, once given, is kept in the
// index, and stays the conference's in every later export.
//
// The index (SQLite, user_version 3) holds every message added and what
// the pages need:
//   conferences(fold PRIMARY KEY, name, folder UNIQUE, dirty): fold the
//                 folded name, name the shown one
//   conference_names(fold, name, count): each spelling (blanks at either
//                 end trimmed) and how many messages use it
//   conversations(hash PRIMARY KEY, conference, subject, first_date,
//                 last_date, count, newer, older, dirty)
//   messages(id, hash UNIQUE, conversation, conference, month, date,
//            stored_date, from_name, to_name, subject, node1, node2, node3,
//            status), conference the folded name
//   texts(id, text), the text of the message with the same id
//   dirty_months(conference, month), dirty_shards(shard)
// Texts are the stored code page 437 bytes, dates ISO 8601. Each packet's
// messages go in one transaction, and mark what they change dirty; the
// pages are then written from the index (site_pages.h), only those a mark
// names, several at once by threads of their own, and once they are all on
// the disk the marks are cleared in one transaction. An export that stops
// leaves the marks, so the next one writes what is left; the pages already
// there work meanwhile, and each is replaced whole.
//
// An index of an earlier version is brought to this one in place, in one
// transaction, by the first export into it: version 1 held the texts in
// the messages' rows; version 2 grouped conferences by their ASCII letters
// alone, blanks kept, so that names conversations held for one could be
// two conferences, one without conversations. Its conferences are grouped
// again, each keeping the folder of the old group with the most messages,
// and its conversations made again from the messages, so that every page
// is written anew. An index found to hold messages the pages cannot place
// (in no conference or conversation it knows) is said on standard error
// and mended the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "feed/archive_form.h"
#include "forms/output.h"
#include "platform/cp437.h"
#include "read/result.h"
#include "site/html_search_index.h"

namespace pkt {

constexpr int kSiteSchemaVersion = 3;
constexpr int64_t kConversationsPerPage = 250;

// The index of a website, in its folder.
inline constexpr const char* kSiteIndexName = "pktdump-site.sqlite";

// The website at a DIR, made where missing, locked until the form goes. Its
// finish() writes the pages, then has Pagefind index them (see
// html_search_index.h); what Pagefind says goes to the export's problems
// (standard error). In a build without SQLite, cannot run.
Result open_html_form(const std::string& dir, const Cp437& cp, SiteSearch search,
                      Output& problems, std::unique_ptr<ArchiveForm>& form);

}  // namespace pkt
