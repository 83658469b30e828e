// pktdump search DB QUERY: the messages of an exported database that match
// QUERY, in the query language of query.h, best match first (or newest
// first), at most `limit` of them.
//
// Each message is a line, the packet it was exported from, quoted, and then
// the message as list writes it (list.h), its number in that packet; under
// it, indented by four blanks, words of its text around the match, the
// matched words in bold on a terminal:
//
//   "/home/me/NEW"  3  1994-03-14 09:26:52  "Alice"  "All"  "Hello"  "GENERAL"  PRIVATE  120 bytes
//       …the ruler of the archive said…
//
// When more messages match than are shown, a last line says how many:
//
//   12 more match; --limit 32 shows them all
//
// With JSON, list's members with "packet" first and "snippet" last, and a
// last object {"kind":"more","count":12} in place of that line. Nothing
// found is verdict kProblems (exit status 1), as grep has it; a query that
// cannot be understood, cannot run, with query.h's explanation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "export/query.h"
#include "forms/output.h"
#include "platform/cp437.h"
#include "read/result.h"

namespace pkt {

constexpr int64_t kDefaultSearchLimit = 20;

struct SearchOptions {
  bool json = false;
  bool bold = false;  // the matched words in bold (ANSI), for a terminal
  int64_t limit = kDefaultSearchLimit;  // 0: every match
  SearchOrder order = SearchOrder::kRank;
};

// In a build without SQLite, cannot run.
Result search_archive(const std::string& db, std::string_view query,
                      const SearchOptions& options, const Cp437& cp, Output& out);

}  // namespace pkt
