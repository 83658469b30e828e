// Writes a small site for tests/web/site_search_test.mjs: the search index
// of a few messages in two exports, search.js, and a search.html that holds the script's
// place under the site's Content-Security-Policy.
//
//   site_search_fixture DIR
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

#include "site/site_search_index.h"
#include "site/site_search_script.h"

namespace {

int fail(const std::string& what) {
  std::fprintf(stderr, "site_search_fixture: %s\n", what.c_str());
  return 2;
}

bool write(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  return !out.fail();
}

pkt::SearchRow row(char n, const char* conference, const char* date, const char* from,
                   const char* to, const char* subject, const char* text) {
  // Each message its own hash, conversation and folder, told apart by n.
  return {.hash = std::string(3, n) + "456789abcdef0123456789abcdef0",
          .conference = conference,
          .folder = std::string("folder-") + n,
          .conversation = std::string("conv") + n,
          .date = date,
          .from = from,
          .to = to,
          .subject = subject,
          .text = text};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return fail("usage: site_search_fixture DIR");
  const std::string dir = argv[1];
  const pkt::SearchRow rows[] = {
      row('a', "GENERAL", "1994-03-15T10:00:00", "Anna Smith", "All", "C++ templates",
          "I write C++ every day."),
      row('b', "GENERAL", "1994-06-30", "Bob", "Anna Smith", "Re: C++ templates",
          "Ask Anna about C, not C++. The quick brown fox."),
      row('c', "ÄÖÜ TALK", "1995-01-02", "Carl", "All", "Müller's notes",
          "Plain C and the brown quick fox.\nProgramming <b>is</b> fun."),
      row('d', "GENERAL", "", "Dora", "Bob", "Undated", "A programmer programs a program."),
  };
  // Two exports, so that the script reads two generations of postings.
  for (const auto& [from, to] : {std::pair{0, 2}, std::pair{2, 4}}) {
    pkt::SiteSearchIndex index(dir);
    if (pkt::Result r = index.open(); r.cannot_run()) return fail(r.error);
    for (int i = from; i < to; ++i) {
      if (pkt::Result a = index.add(rows[i]); a.cannot_run()) return fail(a.error);
    }
    if (pkt::Result r = index.finish(); r.cannot_run()) return fail(r.error);
  }
  const std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'\">\n"
      "<title>Search the archive</title>\n<script src=\"search.js\"></script>\n</head>\n"
      "<body>\n<main>\n<h1>Search the archive</h1>\n" +
      std::string(pkt::site_search_place()) + "</main>\n</body>\n</html>\n";
  if (!write(dir + "/search.js", pkt::site_search_script())) return fail(dir + "/search.js");
  if (!write(dir + "/search.html", page)) return fail(dir + "/search.html");
  return 0;
}
