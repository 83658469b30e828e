// The search page's script, search.js: it reads a query in the language of
// `pktdump search`, fetches the files of the index that it needs (see
// site_search_index.h) and lists the messages that match, newest first,
// each with its fields apart, an excerpt and links to its conversation and
// its lasting address. It needs the site served over HTTP, and says so
// when opened from the disk. No inline script: the page loads it by name.
#pragma once

#include <string>
#include <string_view>

namespace pkt {

// The text of search.js, the fold of search_words.h built in.
std::string site_search_script();

// What search.html holds where the search goes: the element the script
// fills (its field, its status line and its results) and a note for a
// browser without JavaScript.
std::string_view site_search_place();

}  // namespace pkt
