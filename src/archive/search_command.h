// pktdump search DB QUERY: the messages of an exported database that match
// QUERY, in the query language of query.h, best match first (or newest
// first), at most `limit` of them: each as list writes it after its
// packet (forms/list_line.h), with the words of its text around the match
// under it, and a last line when more match than are shown; the form is
// described in pktdump(1), OUTPUT. Nothing found is verdict kProblems
// (exit status 1), as grep has it; a query that cannot be understood,
// cannot run, with query.h's explanation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/query.h"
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
