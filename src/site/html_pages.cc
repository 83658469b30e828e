/*
 * Writes the frame that every page of the site shares and holds the site's fixed texts. open_page
 * emits everything from the doctype to the opening <main>, choosing the Content-Security-Policy
 * and scripts from the PageHead flags. The caller then appends the body, and close_page ends it.
 * The stylesheet, icon and address script are constants handed out as views. search_page builds
 * the search page whole from the same parts.
 */
#include "site/html_pages.h"

#include "site/html_text.h"
#include "site/site_search_script.h"

namespace pkt {

namespace {

// Nothing from elsewhere, no plugin, no <base> to turn relative links
// away, no form that posts anywhere. Only the search page and the pages of
// lasting addresses run a script, one of the site's own, and the search
// page's form asks for search.html again.
constexpr std::string_view kPolicy =
    "default-src 'self'; script-src 'none'; object-src 'none'; base-uri 'none'; "
    "form-action 'none'";
// With no script-src, scripts fall back to default-src 'self', so the site's own search.js may
// run. form-action 'self' lets the search form submit back to the same origin.
constexpr std::string_view kSearchPolicy =
    "default-src 'self'; object-src 'none'; base-uri 'none'; form-action 'self'";
// Scripts from the site itself may run, as on the search page, but these pages have no form that
// may submit.
constexpr std::string_view kAddressPolicy =
    "default-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'";

// A page of lasting addresses lists each message under its hash, with a
// link to it in its conversation, where its text is: a lasting address
// (m/HHH.html#HASH) is sent on there at once, and from the disk or without
// script the link is a click away.
constexpr std::string_view kAddressScript = R"(// pktdump export html: a lasting address sent on to its message.
(function () {
  function go() {
    var id = location.hash.slice(1);  // a hash is hexadecimal digits alone
    var entry = id && document.getElementById(id);
    var link = entry && entry.querySelector('a[href]');
    if (link) location.replace(link.href);
  }
  document.addEventListener('DOMContentLoaded', go);
  window.addEventListener('hashchange', go);
})();
)";

// The icon's colours are written into the SVG itself, because it is linked as an image of its own
// and the page's stylesheet does not reach it.
constexpr std::string_view kIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)"
    R"(<rect x="1" y="3" width="14" height="10" fill="#2f6fa8"/>)"
    R"(<path d="M1 3l7 6 7-6" fill="none" stroke="#fff" stroke-width="1.5"/></svg>)"
    "\n";

// Colours are custom properties, all swapped in dark mode, while pre.text keeps its black ground
// in both. The rule figure.chart svg, with max-width 100% and height auto, shrinks a chart drawn
// at its own size to fit a narrow column while keeping its proportions.
constexpr std::string_view kStylesheet = R"(/* pktdump export html: the one stylesheet of the site. */
:root {
  color-scheme: light dark;
  --ground: #fdfdfb; --ink: #1d1d1b; --muted: #5a5a55; --line: #d5d5cf;
  --link: #0b57a4; --bar: #2f6fa8; --panel: #f1f0ea;
}
@media (prefers-color-scheme: dark) {
  :root {
    --ground: #161614; --ink: #e6e4dc; --muted: #a9a79e; --line: #3b3a36;
    --link: #8cc4ff; --bar: #6fa8dc; --panel: #22211e;
  }
}
* { box-sizing: border-box; }
body {
  margin: 0; background: var(--ground); color: var(--ink);
  font: 1rem/1.5 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif;
}
a { color: var(--link); }
header { border-bottom: 1px solid var(--line); background: var(--panel); }
header nav, main { max-width: 70rem; margin: 0 auto; padding: 0.5rem 1rem; }
header nav a { margin-right: 1rem; }
.crumbs { color: var(--muted); }
h1 { font-size: 1.5rem; margin: 1rem 0 0.5rem; overflow-wrap: break-word; }
h2 { font-size: 1.15rem; margin: 1.5rem 0 0.5rem; overflow-wrap: break-word; }
.meta, figcaption, .note { color: var(--muted); }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: 0.3rem 0.5rem; border-bottom: 1px solid var(--line);
  vertical-align: top; }
td.n, th.n { text-align: right; white-space: nowrap; }
time { white-space: nowrap; }
.table { overflow-x: auto; }
dl.figures { display: flex; flex-wrap: wrap; gap: 0.5rem 2rem; margin: 0.5rem 0; }
dl.figures div { display: flex; gap: 0.4rem; }
dl.figures dt { color: var(--muted); }
dl.figures dd { margin: 0; font-weight: 600; }
.charts { display: grid; grid-template-columns: repeat(auto-fit, minmax(18rem, 1fr)); gap: 1rem; }
figure.chart { margin: 0; }
figure.chart svg { max-width: 100%; height: auto; }
svg .bar { fill: var(--bar); }
svg .axis { stroke: var(--muted); }
svg .label { fill: var(--ink); font: 11px system-ui, sans-serif; }
article.message { border-top: 1px solid var(--line); margin-top: 1.5rem; }
article.message h2 a { text-decoration: none; color: inherit; }
article.message:has(> h2:target), ul.addresses li:target { background: var(--panel);
  border-top: 3px solid var(--bar); padding: 0 0.5rem; }
/* A reply stands under the message it answers, a step in for each level,
   at most eight (four on a phone, the stylesheet's end). */
article.reply { border-left: 2px solid var(--line); padding-left: 0.75rem; min-width: 0; }
article.d1 { margin-left: 1rem; } article.d2 { margin-left: 2rem; }
article.d3 { margin-left: 3rem; } article.d4 { margin-left: 4rem; }
article.d5 { margin-left: 5rem; } article.d6 { margin-left: 6rem; }
article.d7 { margin-left: 7rem; } article.d8 { margin-left: 8rem; }
.in-reply { color: var(--muted); margin: 0; }
details.quote { margin: 0.5rem 0; }
details.quote summary { color: var(--muted); cursor: pointer; }
details.quote pre.text { margin: 0.25rem 0 0; }
dl.fields { display: grid; grid-template-columns: max-content 1fr; gap: 0 1rem; margin: 0.5rem 0; }
dl.fields dt { color: var(--muted); }
dl.fields dd { margin: 0; overflow-wrap: anywhere; }
pre.text {
  font-family: "DejaVu Sans Mono", "Liberation Mono", Consolas, "Courier New", monospace;
  font-size: 0.9rem; line-height: 1.2; background: #000; color: #aaa;
  padding: 0.75rem; overflow-x: auto; white-space: pre; tab-size: 8;
}
.pager { display: flex; flex-wrap: wrap; gap: 0.5rem 1rem; margin: 1rem 0; }
.pager a { overflow-wrap: anywhere; }
ul.months { list-style: none; padding: 0; display: flex; flex-wrap: wrap; gap: 0.25rem 1rem; }
.ctl { color: #fff; background: #555; }
/* The DOS palette of the text's colours. */
.f0 { color: #000; } .f1 { color: #a00; } .f2 { color: #0a0; } .f3 { color: #a50; }
.f4 { color: #00a; } .f5 { color: #a0a; } .f6 { color: #0aa; } .f7 { color: #aaa; }
.f8 { color: #555; } .f9 { color: #f55; } .f10 { color: #5f5; } .f11 { color: #ff5; }
.f12 { color: #55f; } .f13 { color: #f5f; } .f14 { color: #5ff; } .f15 { color: #fff; }
.b0 { background: #000; } .b1 { background: #a00; } .b2 { background: #0a0; }
.b3 { background: #a50; } .b4 { background: #00a; } .b5 { background: #a0a; }
.b6 { background: #0aa; } .b7 { background: #aaa; }
#site-search form { display: flex; gap: 0.5rem; margin: 0.5rem 0; }
#site-search input { flex: 1; min-width: 0; font: inherit; padding: 0.3rem 0.5rem; }
#search-results { list-style: none; padding: 0; }
li.hit { border-top: 1px solid var(--line); padding: 0.5rem 0; }
li.hit dl.fields { margin: 0; }
li.hit dl.fields dt::after { content: ":"; }
li.hit dl.fields dd:first-of-type { font-weight: 600; }
li.hit .excerpt { margin: 0.3rem 0; color: var(--muted); overflow-wrap: anywhere;
  white-space: pre-line; }
li.hit .lasting { margin: 0; font-size: 0.9rem; }
@media (max-width: 40rem) {
  header nav, main { padding: 0.5rem; }
  pre.text { font-size: 0.75rem; }
  dl.fields { grid-template-columns: 1fr; }
  article.reply { padding-left: 0.4rem; }
  article.d1 { margin-left: 0.4rem; } article.d2 { margin-left: 0.8rem; }
  article.d3 { margin-left: 1.2rem; }
  article.d4, article.d5, article.d6, article.d7, article.d8 { margin-left: 1.6rem; }
}
)";

}  // namespace

// Writes the head and the opening of the body, in a fixed order: the metas, title, stylesheet,
// icon, the caller's feed text, scripts, then the site navigation.
void open_page(std::string& out, const PageHead& head, std::string_view crumbs,
               std::string_view feed) {
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  // If both flags are set, search wins. Only a page with neither flag gets the policy that forbids
  // every script.
  out += head.search ? kSearchPolicy : head.address ? kAddressPolicy : kPolicy;
  out += "\">\n";
  // head.refresh is written unescaped, so it must already be fit for an attribute. Its delay of 0
  // sends the browser on at once.
  if (!head.refresh.empty()) {
    out += "<meta http-equiv=\"refresh\" content=\"0; url=";
    out += head.refresh;
    out += "\">\n";
  }
  out += "<title>";
  put_html_escaped(out, head.title);
  out += "</title>\n<link rel=\"stylesheet\" href=\"";
  // head.root prefixes every site-wide file and both navigation links, so it is either empty or
  // ends in a separator. Root "" gives style.css beside the page.
  out += head.root;
  out += "style.css\">\n<link rel=\"icon\" href=\"";
  out += head.root;
  out += "icon.svg\" type=\"image/svg+xml\">\n";
  // The feed text and crumbs are inserted as given, as ready HTML; only the title is escaped.
  out += feed;
  if (head.search) {
    // search.js is named without head.root. search_page passes root "", so all its links resolve
    // from the page's own directory alike.
    out += "<script src=\"search.js\"></script>\n";
  }
  if (head.address) {
    out += "<script src=\"";
    out += head.root;
    out += "address.js\"></script>\n";
  }
  out += "</head>\n<body>\n<header>\n<nav aria-label=\"Site\"><a href=\"";
  out += head.root;
  out += "index.html\">Archive</a><a href=\"";
  out += head.root;
  out += "search.html\">Search</a>";
  if (!crumbs.empty()) {
    out += "<span class=\"crumbs\">";
    out += crumbs;
    out += "</span>";
  }
  // <main> is left open for the page's body, and close_page must come last to close main, body and
  // html.
  out += "</nav>\n</header>\n<main>\n";
}

void close_page(std::string& out) { out += "</main>\n</body>\n</html>\n"; }

// Each of these returns a view of a constant with static storage, so the view stays valid for the
// whole program.
std::string_view stylesheet() { return kStylesheet; }
std::string_view icon() { return kIcon; }
std::string_view address_script() { return kAddressScript; }

std::string search_page() {
  std::string out;
  // search true picks kSearchPolicy and loads search.js. There are no crumbs, and no feed line is
  // written.
  open_page(out, {.root = "", .title = "Search the archive", .search = true, .refresh = {}}, {});
  out +=
      "<h1>Search the archive</h1>\n"
      "<p class=\"note\">Words as typed, \"a phrase\", -word, word*, from:, to:, subject:, "
      "conf:, date:1994-03 or date:1993..1994, and OR between alternatives.</p>\n";
  // site_search_place supplies the rest of the body, between the note and close_page.
  out += site_search_place();
  close_page(out);
  return out;
}

}  // namespace pkt
