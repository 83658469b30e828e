// The query language of pktdump search (see query.h) parsed into a tree:
// clauses joined by AND, each a term or terms joined by OR, a term maybe
// under NOT. Nothing of the query is ever handed on unparsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pkt {

struct QueryNode {
  enum Kind : uint8_t {
    kAnd,         // every child
    kOr,          // any child
    kNot,         // not its one child
    kText,        // words of the full-text index
    kConference,  // conference:NAME
    kDate,        // date:...
    kPrivate,     // private:yes|no
  };
  Kind kind = kAnd;
  std::vector<QueryNode> children;
  std::string text;    // kText: the words; kConference: the name; kDate: since
  std::string column;  // kText: the FTS5 column it is looked for in, or all
  bool prefix = false;
  std::string before;  // kDate: the bound every date is below, or none
  bool yes = false;    // kPrivate
};

// The words of the query but its operators (OR, AND, NOT): what the bound
// on a query's size counts.
size_t query_words(std::string_view query);

// The query as a kAnd node of its clauses; false with `error` set to one
// line that says what cannot be understood.
bool parse_query(std::string_view query, QueryNode& root, std::string& error);

}  // namespace pkt
