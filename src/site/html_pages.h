// The frame every page of the website shares, and the site's fixed files.
//
// Each page is one HTML5 document in UTF-8 with a language, a title, a
// viewport for phones, the one stylesheet (style.css), landmarks (header,
// nav, main) and a Content-Security-Policy that lets a page load nothing
// but the site's own files and run no script; the search page runs one,
// search.js of the site (site_search_script.h), and the pages of lasting
// addresses another, address.js, which sends the reader on to the message
// in its conversation (their links lead there without it). Links are
// relative, so the site works from any folder of any server and from the
// disk.
#pragma once

#include <string>
#include <string_view>

namespace pkt {

struct PageHead {
  std::string_view root;   // the way up to the site's top: "", "../", "../../"
  std::string title;       // UTF-8, escaped when written
  bool search = false;     // the search page, which runs scripts
  std::string_view refresh;  // a page that only sends on: where to (escaped)
  bool address = false;    // a page of lasting addresses, which runs address.js
};

// From <!DOCTYPE html> to the opening of <main>, with the site's header and
// its navigation. `crumbs` is markup put after the site's links (already
// escaped). `feed` is markup for the <head> that names the page's feed
// (atom_feed.h), if it has one.
void open_page(std::string& out, const PageHead& head, std::string_view crumbs,
               std::string_view feed = {});
void close_page(std::string& out);

// The site's fixed files: their names under the site's top and bytes.
std::string_view stylesheet();
std::string_view icon();  // icon.svg
std::string_view address_script();  // address.js
// The search page whole.
std::string search_page();

}  // namespace pkt
