#include "archive/query.h"

#include "archive/query_parse.h"
#include "formats/new_pointer.h"

namespace pkt {

namespace {

// Whether the node can be one FTS5 expression: words, joined by OR, or by
// AND with at least one word not under NOT (FTS5 has no NOT alone).
bool fts_able(const QueryNode& n) {
  switch (n.kind) {
    case QueryNode::kText:
      return true;
    case QueryNode::kOr:
      for (const QueryNode& c : n.children) {
        if (!fts_able(c)) return false;
      }
      return true;
    case QueryNode::kAnd: {
      bool positive = false;
      for (const QueryNode& c : n.children) {
        if (c.kind == QueryNode::kNot) {
          if (!fts_able(c.children[0])) return false;
        } else if (fts_able(c)) {
          positive = true;
        } else {
          return false;
        }
      }
      return positive;
    }
    default:
      return false;
  }
}

// Every word an FTS5 string: within double quotes, a quote doubled; the
// index splits it into its words as it split the texts.
std::string fts_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::string render(const QueryNode& n) {
  if (n.kind == QueryNode::kText) {
    return (n.column.empty() ? "" : n.column + " : ") + fts_string(n.text) +
           (n.prefix ? " *" : "");
  }
  std::string out;
  if (n.kind == QueryNode::kOr) {
    for (const QueryNode& c : n.children) out += (out.empty() ? "(" : " OR ") + render(c);
    return out + ")";
  }
  for (const QueryNode& c : n.children) {
    if (c.kind != QueryNode::kNot) out += (out.empty() ? "(" : " AND ") + render(c);
  }
  out += ")";
  for (const QueryNode& c : n.children) {
    if (c.kind == QueryNode::kNot) out = "(" + out + " NOT " + render(c.children[0]) + ")";
  }
  return out;
}

std::string condition(const QueryNode& n, std::vector<std::string>& params) {
  if (fts_able(n)) {
    params.push_back(render(n));
    return "m.id IN (SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?)";
  }
  std::string out;
  switch (n.kind) {
    case QueryNode::kAnd:
    case QueryNode::kOr:
      for (const QueryNode& c : n.children) {
        out += (out.empty() ? "(" : n.kind == QueryNode::kAnd ? " AND " : " OR ") +
               condition(c, params);
      }
      return out + ")";
    case QueryNode::kNot:
      return "NOT (" + condition(n.children[0], params) + ")";
    case QueryNode::kConference:
      params.push_back(n.text);
      return "m.conference = ? COLLATE NOCASE";
    case QueryNode::kDate:
      if (!n.text.empty()) {
        params.push_back(n.text);
        out = "m.date >= ?";
      }
      if (!n.before.empty()) {
        params.push_back(n.before);
        out += (out.empty() ? "" : " AND ") + std::string("m.date < ?");
      }
      return "(" + out + ")";
    case QueryNode::kPrivate:
      return "(m.status & " + std::to_string(PRIVATE) + ")" + (n.yes ? " != 0" : " = 0");
    case QueryNode::kText:
      break;  // always FTS5
  }
  return out;
}

}  // namespace

bool translate_query(std::string_view query, SqlQuery& out, std::string& error) {
  out = {};
  if (const size_t words = query_words(query); words > kMaxQueryTerms) {
    error = "the query has " + std::to_string(words) + " words; a search takes at most " +
            std::to_string(kMaxQueryTerms);
    return false;
  }
  QueryNode root;
  if (!parse_query(query, root, error)) return false;
  if (fts_able(root)) {
    out.match = render(root);
    return true;
  }
  // The words that can be ranked make the MATCH; the rest are conditions.
  QueryNode ranked;
  std::vector<const QueryNode*> rest;
  for (const QueryNode& c : root.children) {
    const bool words = c.kind == QueryNode::kNot ? fts_able(c.children[0]) : fts_able(c);
    if (words) ranked.children.push_back(c);
    else rest.push_back(&c);
  }
  if (fts_able(ranked)) {
    out.match = render(ranked);
  } else {
    for (const QueryNode& c : ranked.children) rest.push_back(&c);
  }
  for (const QueryNode* c : rest) {
    out.where += (out.where.empty() ? "" : " AND ") + condition(*c, out.params);
  }
  return true;
}

}  // namespace pkt
