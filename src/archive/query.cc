#include "archive/query.h"

#include <algorithm>

#include "archive/near_words.h"
#include "archive/query_parse.h"
#include "archive/typed_word.h"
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

// Whether a word under N is looked for as typed: the index finds a
// superset of its messages, which pkt_typed narrows.
bool typed(const QueryNode& n) {
  if (n.kind == QueryNode::kText) return is_typed_word(n.text);
  for (const QueryNode& c : n.children) {
    if (typed(c)) return true;
  }
  return false;
}

// Every word an FTS5 string: within double quotes, a quote doubled; the
// index splits it into its words as it split the texts. FTS5 reads a NUL
// as the end of its expression; in a text it parts words as a blank does.
std::string fts_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    out += c == '\0' ? ' ' : c;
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

// The columns of `messages` a word is looked for in as typed.
std::string typed_columns(const QueryNode& n) {
  return n.column.empty() ? "m.from_name, m.to_name, m.subject, m.conference, m.text"
                          : "m." + n.column;
}

// N as a condition over the row `m`. Where `matched`, the row is one the
// index found for N already, so a word looked for as typed needs no look
// in the index of its own; elsewhere the index rules out first the rows
// whose texts need not be read.
std::string condition(const QueryNode& n, std::vector<std::string>& params, bool matched) {
  if (fts_able(n) && !typed(n)) {
    params.push_back(render(n));
    return "m.id IN (SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?)";
  }
  std::string out;
  switch (n.kind) {
    case QueryNode::kAnd:
    case QueryNode::kOr:
      for (const QueryNode& c : n.children) {
        out += (out.empty() ? "(" : n.kind == QueryNode::kAnd ? " AND " : " OR ") +
               condition(c, params, matched);
      }
      return out + ")";
    case QueryNode::kNot:
      return "NOT (" + condition(n.children[0], params, false) + ")";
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
      if (!matched) {
        params.push_back(render(n));
        out = "m.id IN (SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?) AND ";
      }
      params.push_back(fold_typed(n.text));
      return "(" + out + "pkt_typed(?, " + (n.prefix ? "1" : "0") + ", " + typed_columns(n) +
             "))";
  }
  return out;
}

void add_once(std::vector<std::string>& to, std::string word) {
  if (std::find(to.begin(), to.end(), word) == to.end()) to.push_back(std::move(word));
}

// The words of the texts under N, those under NOT aside, and the
// prefixes of all.
void collect_words(const QueryNode& n, SqlQuery& out, bool negated = false) {
  for (const QueryNode& c : n.children) {
    collect_words(c, out, negated || n.kind == QueryNode::kNot);
  }
  if (n.kind != QueryNode::kText) return;
  std::vector<std::string> words = index_words(n.text);
  // The index takes the last word of a phrase* as the prefix.
  if (n.prefix && !words.empty()) {
    out.prefixes.push_back(std::move(words.back()));
    words.pop_back();
  }
  if (negated) return;
  for (std::string& w : words) add_once(out.words, std::move(w));
}

// Whether N renders as one FTS5 phrase, within brackets or not.
bool one_phrase(const QueryNode& n) {
  if (n.kind == QueryNode::kText) return true;
  return (n.kind == QueryNode::kAnd || n.kind == QueryNode::kOr) && n.children.size() == 1 &&
         one_phrase(n.children[0]);
}

// What tells a node from another: equal keys, the same condition.
std::string node_key(const QueryNode& n) {
  std::string key = std::to_string(n.kind);
  for (const std::string* part : {&n.column, &n.text, &n.before}) key.append("\x1F").append(*part);
  key.append(n.prefix ? "\x1F*" : "\x1F").append(n.yes ? "\x1Fy" : "\x1Fn");
  for (const QueryNode& c : n.children) key.append("\x1E").append(node_key(c)).append("\x1D");
  return key;
}

// A term repeated beside itself said once: "a* a* a*" is "a*", and the
// index reads the words of a prefix once rather than for each time.
void drop_repeats(QueryNode& n) {
  for (QueryNode& c : n.children) {
    drop_repeats(c);
    // "a OR a" is "a", which may repeat a sibling in turn.
    if (c.kind == QueryNode::kOr && c.children.size() == 1) {
      QueryNode only = std::move(c.children[0]);
      c = std::move(only);
    }
  }
  if (n.kind != QueryNode::kAnd && n.kind != QueryNode::kOr) return;
  std::vector<std::string> seen;
  std::vector<QueryNode> kept;
  for (QueryNode& c : n.children) {
    std::string key = node_key(c);
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(std::move(key));
    kept.push_back(std::move(c));
  }
  n.children = std::move(kept);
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
  drop_repeats(root);
  collect_words(root, out);
  if (fts_able(root) && !typed(root)) {
    out.match = render(root);
    out.one_phrase = one_phrase(root);
    return true;
  }
  // The words that can be ranked make the MATCH; the rest are conditions.
  // A word looked for as typed is ranked by the words the index makes of
  // it, and then looked for as typed; under NOT it is a condition alone,
  // since the index's words of it would rule out too much.
  QueryNode ranked;
  std::vector<const QueryNode*> rest;
  for (const QueryNode& c : root.children) {
    const bool words = c.kind == QueryNode::kNot
                           ? fts_able(c.children[0]) && !typed(c.children[0])
                           : fts_able(c);
    if (words) ranked.children.push_back(c);
    else rest.push_back(&c);
  }
  std::vector<const QueryNode*> narrowed;  // ranked, and then looked for as typed
  if (fts_able(ranked)) {
    out.match = render(ranked);
    out.one_phrase = one_phrase(ranked);
    for (const QueryNode& c : ranked.children) {
      if (c.kind != QueryNode::kNot && typed(c)) narrowed.push_back(&c);
    }
  } else {
    for (const QueryNode& c : ranked.children) rest.push_back(&c);
  }
  for (const QueryNode* c : narrowed) {
    out.where += (out.where.empty() ? "" : " AND ") + condition(*c, out.params, true);
  }
  for (const QueryNode* c : rest) {
    out.where += (out.where.empty() ? "" : " AND ") + condition(*c, out.params, false);
  }
  return true;
}

}  // namespace pkt
