// pktdump search DB QUERY: the messages of an exported database that match
// QUERY, in the query language of query.h, best match first (or newest
// first), at most `limit` of them: each as list writes it after its
// packet (forms/list_line.h), with the words of its text around the match
// under it, and a last line when more match than are shown; the form is
// described in pktdump(1), OUTPUT. Nothing found is verdict kProblems
// (exit status 1), as grep has it, said on `notes` with the words the
// archive holds nearest to those of the query it does not; a query that
// cannot be understood, cannot run, with query.h's explanation.
//
// Every query's cost is bounded. The index reads every word a word*
// begins, in one step SQLite cannot stop part way, and again for the
// snippets of the messages shown (once for a page of words alone, once a
// message otherwise): the prefixes of a query are weighed first,
// by the places in messages of the words they begin, and a query whose
// prefixes stand for more than kPrefixPlaces is refused. Whatever else
// takes long is stopped after kSearchBound, and the query refused. On the
// benchmark's 100,000 messages "a*" (1,449 words in 1.3 million places)
// took 10 s, most of it the snippets, and 256 "a*" more than 15 minutes
// and 1.6 GB; both are now refused at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/query.h"
#include "forms/output.h"
#include "platform/cp437.h"
#include "read/result.h"

namespace pkt {

constexpr int64_t kDefaultSearchLimit = 20;
constexpr std::chrono::milliseconds kSearchBound{3000};
constexpr int64_t kPrefixPlaces = 500000;

struct SearchOptions {
  bool json = false;
  bool bold = false;  // the matched words in bold (ANSI), for a terminal
  int64_t limit = kDefaultSearchLimit;  // 0: every match
  SearchOrder order = SearchOrder::kRank;
  std::chrono::milliseconds bound = kSearchBound;
  int64_t prefix_places = kPrefixPlaces;
};

// In a build without SQLite, cannot run.
Result search_archive(const std::string& db, std::string_view query,
                      const SearchOptions& options, const Cp437& cp, Output& out,
                      Output& notes);

}  // namespace pkt
