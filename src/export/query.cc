/*
 * Translates a search query into SQLite pieces: an FTS5 MATCH expression for words and a WHERE
 * clause with ? parameters for filters. Parser builds a tree whose root ANDs clauses; each clause
 * is a unit or an OR of units, each unit an atom, perhaps under NOT. translate_query caps the word
 * count and parses. When FTS5 can take the whole tree, it becomes the MATCH. Otherwise the root's
 * children split into rankable words and the rest, which condition turns into SQL, collecting
 * parameters in the order of their ? marks.
 */
#include "export/query.h"

#include <cstdint>

#include "dump/message_filter.h"
#include "formats/new_pointer.h"

namespace pkt {

namespace {

struct Node {
  enum Kind : uint8_t { kAnd, kOr, kNot, kText, kConference, kDate, kPrivate };
  Kind kind = kAnd;
  // kAnd and kOr hold their operands; kNot holds exactly one, as parse_unit makes it.
  std::vector<Node> children;
  std::string text;    // kText: the words; kConference: the name; kDate: since
  std::string column;  // kText: the FTS5 column it is looked for in, or all
  // kText: whether the last word is matched as a prefix, written with a trailing *.
  bool prefix = false;
  std::string before;  // kDate: the bound every date is below, or none
  bool yes = false;    // kPrivate
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Whether the index finds anything in TEXT: it keeps letters and digits
// (and every character outside ASCII, which it may take for a letter).
bool has_word(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // Any byte of 0x80 or more counts, so text with a non-ASCII byte always has a word.
    if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b >= 0x80) {
      return true;
    }
  }
  return false;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The words of the query but its operators: pieces between blanks.
size_t count_words(std::string_view q) {
  size_t words = 0;
  for (size_t i = 0; i < q.size();) {
    while (i < q.size() && is_blank(q[i])) ++i;
    const size_t start = i;
    while (i < q.size() && !is_blank(q[i])) ++i;
    const std::string_view word = q.substr(start, i - start);
    // Pieces are cut at blanks with quotes and minus signs kept, so "big cat" OR -dog counts 3
    // words.
    if (!word.empty() && word != "OR" && word != "AND" && word != "NOT") ++words;
  }
  return words;
}

class Parser {
 public:
  explicit Parser(std::string_view q) : q_(q) {}

  bool parse(Node& root, std::string& error) {
    root.kind = Node::kAnd;
    bool joined = false;  // an AND stands before what comes next
    for (skip_blanks(); at_ < q_.size(); skip_blanks()) {
      if (next_is("AND")) {
        // Clauses side by side are ANDed without the word, so AND only checks its place: "a AND
        // AND b" fails here at the second AND.
        if (root.children.empty() || joined) {
          fail("AND needs a term before it");
          break;
        }
        take("AND");
        joined = true;
        continue;
      }
      Node clause;
      // parse_clause set error_ before returning false, so stopping here keeps that message.
      if (!parse_clause(clause)) break;
      root.children.push_back(std::move(clause));
      joined = false;
    }
    if (error_.empty() && joined) fail("AND needs a term after it");
    if (error_.empty() && root.children.empty()) fail("the query is empty");
    error = error_;
    return error_.empty();
  }

 private:
  bool fail(std::string text) {
    // Only the first failure is kept; returning false lets callers write return fail(...).
    if (error_.empty()) error_ = std::move(text);
    return false;
  }
  void skip_blanks() {
    while (at_ < q_.size() && is_blank(q_[at_])) ++at_;
  }
  bool at_end() {
    skip_blanks();
    return at_ == q_.size();
  }
  // Whether the next piece is exactly WORD (an operator), blank or the end
  // after it.
  bool next_is(std::string_view word) {
    skip_blanks();
    // Operators match case-sensitively and as whole pieces, so "or" and "ORange" are words.
    return q_.substr(at_).starts_with(word) &&
           (at_ + word.size() == q_.size() || is_blank(q_[at_ + word.size()]));
  }
  void take(std::string_view word) { at_ += word.size(); }

  bool parse_clause(Node& out) {
    if (next_is("OR")) return fail("OR needs a term before it");
    if (!parse_unit(out)) return false;
    while (next_is("OR")) {
      take("OR");
      if (at_end() || next_is("OR") || next_is("AND")) return fail("OR needs a term after it");
      Node next;
      if (!parse_unit(next)) return false;
      // The first OR wraps the unit in a kOr node and later ones append, so a OR b OR c is one kOr
      // of three.
      if (out.kind != Node::kOr) {
        Node either;
        either.kind = Node::kOr;
        either.children.push_back(std::move(out));
        out = std::move(either);
      }
      out.children.push_back(std::move(next));
    }
    return true;
  }

  bool parse_unit(Node& out) {
    bool negated = false;
    if (next_is("NOT")) {
      take("NOT");
      // NOT NOT a is refused rather than cancelled.
      if (at_end() || next_is("OR") || next_is("AND") || next_is("NOT")) {
        return fail("NOT needs a term after it");
      }
      negated = true;
    } else if (q_[at_] == '-' && at_ + 1 < q_.size() && !is_blank(q_[at_ + 1])) {
      ++at_;
      negated = true;
    }
    Node atom;
    if (!parse_atom(atom)) return false;
    if (!negated) {
      out = std::move(atom);
      return true;
    }
    out.kind = Node::kNot;
    out.children.push_back(std::move(atom));
    return true;
  }

  // A phrase or a word at the place, and whether it ends in "*".
  bool parse_words(std::string& text, bool& prefix) {
    prefix = false;
    if (q_[at_] == '"') {
      // The phrase ends at the next double quote; nothing inside it can stand for one.
      const size_t close = q_.find('"', at_ + 1);
      if (close == std::string_view::npos) {
        // Up to 20 characters after the opening quote show where it stands.
        return fail("the quote before '" + std::string(q_.substr(at_ + 1, 20)) +
                    "' is never closed");
      }
      text = q_.substr(at_ + 1, close - at_ - 1);
      at_ = close + 1;
      // A * right after the closing quote makes the phrase a prefix, as in "big ca"*.
      if (at_ < q_.size() && q_[at_] == '*') {
        prefix = true;
        ++at_;
      }
      if (!has_word(text)) return fail("the phrase \"" + text + "\" holds no word to look for");
      return true;
    }
    const size_t start = at_;
    while (at_ < q_.size() && !is_blank(q_[at_])) ++at_;
    text = q_.substr(start, at_ - start);
    // The size check keeps a lone * as the text, which then fails has_word.
    if (text.size() > 1 && text.back() == '*') {
      prefix = true;
      text.pop_back();
    }
    if (!has_word(text)) return fail("'" + text + "' holds no letter or digit to look for");
    return true;
  }

  bool parse_atom(Node& out) {
    size_t colon = at_;
    while (colon < q_.size() && ((q_[colon] >= 'a' && q_[colon] <= 'z') ||
                                 (q_[colon] >= 'A' && q_[colon] <= 'Z'))) {
      ++colon;
    }
    // A field name followed by nothing is a word ("Subject:").
    if (colon < q_.size() && q_[colon] == ':' && colon + 1 < q_.size() &&
        !is_blank(q_[colon + 1])) {
      // Field names match without case: FROM:bob and from:bob are alike.
      const std::string field = lower_ascii(q_.substr(at_, colon - at_));
      static constexpr struct {
        std::string_view field, column;
      } kColumns[] = {{"from", "from_name"}, {"to", "to_name"}, {"subject", "subject"}};
      for (const auto& c : kColumns) {
        if (field != c.field) continue;
        at_ = colon + 1;
        out.kind = Node::kText;
        out.column = c.column;
        return parse_words(out.text, out.prefix);
      }
      if (field == "conference" || field == "conf" || field == "date" || field == "private") {
        at_ = colon + 1;
        return parse_filter(field, out);
      }
    }
    out.kind = Node::kText;
    return parse_words(out.text, out.prefix);
  }

  bool parse_filter(const std::string& field, Node& out) {
    std::string value;
    // A quoted value may hold blanks, as in conference:"Net Mail", and is taken as written.
    if (q_[at_] == '"') {
      const size_t close = q_.find('"', at_ + 1);
      if (close == std::string_view::npos) {
        return fail("the quote after " + field + ": is never closed");
      }
      value = q_.substr(at_ + 1, close - at_ - 1);
      at_ = close + 1;
    } else {
      const size_t start = at_;
      while (at_ < q_.size() && !is_blank(q_[at_])) ++at_;
      value = q_.substr(start, at_ - start);
    }
    if (field == "private") {
      const std::string v = lower_ascii(value);
      if (v != "yes" && v != "no") return fail("private: takes yes or no, not '" + value + "'");
      out.kind = Node::kPrivate;
      out.yes = v == "yes";
      return true;
    }
    if (field == "date") return parse_date(value, out);
    // Only conference: and conf: reach here, and an empty value such as conf:"" is refused.
    if (value.empty()) return fail(field + ": needs a conference name");
    out.kind = Node::kConference;
    out.text = value;
    return true;
  }

  bool parse_date(const std::string& value, Node& out) {
    const std::string wrong = "date: takes YYYY, YYYY-MM, YYYY-MM-DD or a range FROM..TO of "
                              "them, not '" + value + "'";
    out.kind = Node::kDate;
    const size_t dots = value.find("..");
    // Without ".." both bounds come from the one value, so date:2021 sets both from the same
    // prefix; "..2021" sets only the upper bound and "2020.." only the lower.
    std::string since = value, until = value;
    if (dots != std::string::npos) {
      since = value.substr(0, dots);
      until = value.substr(dots + 2);
      if (since.empty() && until.empty()) return fail(wrong);
    }
    if (!since.empty() && !date_prefix(since, out.text)) return fail(wrong);
    if (!until.empty()) {
      std::string prefix;
      if (!date_prefix(until, prefix)) return fail(wrong);
      out.before = prefix + std::string(kPastPrefix);
    }
    // The bounds compare as strings, so date:2022..2021 fails here.
    if (!out.text.empty() && !out.before.empty() && out.before <= out.text) {
      return fail("date:" + value + " ends before it begins");
    }
    return true;
  }

  std::string_view q_;
  size_t at_ = 0;
  std::string error_;
};

// Whether the node can be one FTS5 expression: words, joined by OR, or by
// AND with at least one word not under NOT (FTS5 has no NOT alone).
bool fts_able(const Node& n) {
  switch (n.kind) {
    case Node::kText:
      return true;
    case Node::kOr:
      for (const Node& c : n.children) {
        if (!fts_able(c)) return false;
      }
      return true;
    case Node::kAnd: {
      bool positive = false;
      for (const Node& c : n.children) {
        if (c.kind == Node::kNot) {
          // A NOT part may be any FTS-able node but adds no positive word, so -cat alone, or with
          // only filters, is not FTS-able.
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
  // For example, a"b becomes "a""b".
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

std::string render(const Node& n) {
  if (n.kind == Node::kText) {
    // For example, from:bob* renders as from_name : "bob" *.
    return (n.column.empty() ? "" : n.column + " : ") + fts_string(n.text) +
           (n.prefix ? " *" : "");
  }
  std::string out;
  if (n.kind == Node::kOr) {
    for (const Node& c : n.children) out += (out.empty() ? "(" : " OR ") + render(c);
    return out + ")";
  }
  // The positive parts are ANDed first, and each NOT then wraps the whole: a b -c -d renders as
  // ((("a" AND "b") NOT "c") NOT "d").
  for (const Node& c : n.children) {
    if (c.kind != Node::kNot) out += (out.empty() ? "(" : " AND ") + render(c);
  }
  out += ")";
  for (const Node& c : n.children) {
    if (c.kind == Node::kNot) out = "(" + out + " NOT " + render(c.children[0]) + ")";
  }
  return out;
}

std::string condition(const Node& n, std::vector<std::string>& params) {
  // A subtree FTS5 can take becomes one subquery with its MATCH text as a single parameter; params
  // are pushed in the order their ? marks appear.
  if (fts_able(n)) {
    params.push_back(render(n));
    return "m.id IN (SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?)";
  }
  std::string out;
  switch (n.kind) {
    case Node::kAnd:
    case Node::kOr:
      for (const Node& c : n.children) {
        out += (out.empty() ? "(" : n.kind == Node::kAnd ? " AND " : " OR ") +
               condition(c, params);
      }
      return out + ")";
    case Node::kNot:
      return "NOT (" + condition(n.children[0], params) + ")";
    case Node::kConference:
      params.push_back(n.text);
      return "m.conference = ? COLLATE NOCASE";
    case Node::kDate:
      if (!n.text.empty()) {
        params.push_back(n.text);
        out = "m.date >= ?";
      }
      if (!n.before.empty()) {
        params.push_back(n.before);
        out += (out.empty() ? "" : " AND ") + std::string("m.date < ?");
      }
      return "(" + out + ")";
    case Node::kPrivate:
      // PRIVATE goes into the SQL as a number, so private: adds no parameter.
      return "(m.status & " + std::to_string(PRIVATE) + ")" + (n.yes ? " != 0" : " = 0");
    case Node::kText:
      break;  // always FTS5
  }
  return out;
}

}  // namespace

bool translate_query(std::string_view query, SqlQuery& out, std::string& error) {
  out = {};
  // The cap applies to the raw pieces before parsing, so an overlong query is refused even if it
  // would not parse.
  if (const size_t words = count_words(query); words > kMaxQueryTerms) {
    error = "the query has " + std::to_string(words) + " words; a search takes at most " +
            std::to_string(kMaxQueryTerms);
    return false;
  }
  Node root;
  if (!Parser(query).parse(root, error)) return false;
  // The whole query becomes the MATCH, and where stays empty.
  if (fts_able(root)) {
    out.match = render(root);
    return true;
  }
  // The words that can be ranked make the MATCH; the rest are conditions.
  Node ranked;
  std::vector<const Node*> rest;
  // ranked defaults to kAnd. For example, "cat dog conf:x" gives MATCH ("cat" AND "dog") and WHERE
  // m.conference = ? COLLATE NOCASE with the parameter x.
  for (const Node& c : root.children) {
    const bool words = c.kind == Node::kNot ? fts_able(c.children[0]) : fts_able(c);
    if (words) ranked.children.push_back(c);
    else rest.push_back(&c);
  }
  // When ranked holds only NOTs, or nothing, it is not FTS-able; its NOTs then join the
  // conditions, each a NOT over a MATCH subquery.
  if (fts_able(ranked)) {
    out.match = render(ranked);
  } else {
    for (const Node& c : ranked.children) rest.push_back(&c);
  }
  for (const Node* c : rest) {
    // Each condition is ANDed onto where, its parameters following those before it.
    out.where += (out.where.empty() ? "" : " AND ") + condition(*c, out.params);
  }
  return true;
}

}  // namespace pkt
