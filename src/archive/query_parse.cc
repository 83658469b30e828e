/*
 * Parses the search language into a QueryNode tree with a recursive-descent Parser holding one
 * cursor at_ over the query. parse gathers clauses, joined by blanks or AND, under a kAnd root.
 * parse_clause joins units with OR into a kOr node, and parse_unit takes NOT or a leading '-'.
 * parse_atom chooses among a field word, a filter, and a plain word. Only the first failure's
 * message is kept, so the user sees the earliest problem; query_words counts pieces for the term
 * limit before any parse.
 */
#include "archive/query_parse.h"

#include "dump/message_filter.h"

namespace pkt {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Whether the index finds anything in TEXT: it keeps letters and digits
// (and every character outside ASCII, which it may take for a letter).
bool has_word(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b >= 0x80) {
      return true;
    }
  }
  return false;
}

// ASCII letters only; every other byte is left as it is.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

class Parser {
 public:
  explicit Parser(std::string_view q) : q_(q) {}

  bool parse(QueryNode& root, std::string& error) {
    root.kind = QueryNode::kAnd;
    bool joined = false;  // an AND stands before what comes next
    for (skip_blanks(); at_ < q_.size(); skip_blanks()) {
      if (next_is("AND")) {
        // AND first, or straight after another AND ("AND x", "a AND AND b"), is refused.
        if (root.children.empty() || joined) {
          fail("AND needs a term before it");
          break;
        }
        take("AND");
        joined = true;
        continue;
      }
      QueryNode clause;
      // parse_clause has already recorded its error through fail.
      if (!parse_clause(clause)) break;
      root.children.push_back(std::move(clause));
      joined = false;
    }
    // Catches a trailing "a AND".
    if (error_.empty() && joined) fail("AND needs a term after it");
    // A query of blanks alone.
    if (error_.empty() && root.children.empty()) fail("the query is empty");
    error = error_;
    return error_.empty();
  }

 private:
  bool fail(std::string text) {
    // Later failures leave the first message as it is.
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
    // Case-sensitive and blank-bounded, so "ORANGE" and "or" are words, not operators.
    return q_.substr(at_).starts_with(word) &&
           (at_ + word.size() == q_.size() || is_blank(q_[at_ + word.size()]));
  }
  void take(std::string_view word) { at_ += word.size(); }

  bool parse_clause(QueryNode& out) {
    if (next_is("OR")) return fail("OR needs a term before it");
    if (!parse_unit(out)) return false;
    while (next_is("OR")) {
      take("OR");
      // Catches "a OR" at the end, "a OR OR b" and "a OR AND b".
      if (at_end() || next_is("OR") || next_is("AND")) return fail("OR needs a term after it");
      QueryNode next;
      if (!parse_unit(next)) return false;
      // The first OR wraps the unit; later ones add to the same node, so "a OR b OR c" is one kOr
      // of three children.
      if (out.kind != QueryNode::kOr) {
        QueryNode either;
        either.kind = QueryNode::kOr;
        either.children.push_back(std::move(out));
        out = std::move(either);
      }
      out.children.push_back(std::move(next));
    }
    return true;
  }

  bool parse_unit(QueryNode& out) {
    bool negated = false;
    if (next_is("NOT")) {
      take("NOT");
      if (at_end() || next_is("OR") || next_is("AND") || next_is("NOT")) {
        return fail("NOT needs a term after it");
      }
      negated = true;
    } else if (q_[at_] == '-' && at_ + 1 < q_.size() && !is_blank(q_[at_ + 1])) {
      ++at_;
      negated = true;
    }
    QueryNode atom;
    if (!parse_atom(atom)) return false;
    if (!negated) {
      out = std::move(atom);
      return true;
    }
    out.kind = QueryNode::kNot;
    out.children.push_back(std::move(atom));
    return true;
  }

  // A phrase or a word at the place, and whether it ends in "*".
  bool parse_words(std::string& text, bool& prefix) {
    prefix = false;
    if (q_[at_] == '"') {
      // The phrase runs to the next quote; there is no way to put a quote inside one.
      const size_t close = q_.find('"', at_ + 1);
      if (close == std::string_view::npos) {
        return fail("the quote before '" + std::string(q_.substr(at_ + 1, 20)) +
                    "' is never closed");
      }
      text = q_.substr(at_ + 1, close - at_ - 1);
      at_ = close + 1;
      // A '*' straight after the closing quote makes the whole phrase a prefix.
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
    // A lone "*" stays the text, and then fails for holding no letter.
    if (text.size() > 1 && text.back() == '*') {
      prefix = true;
      text.pop_back();
    }
    if (!has_word(text)) return fail("'" + text + "' holds no letter or digit to look for");
    return true;
  }

  bool parse_atom(QueryNode& out) {
    size_t colon = at_;
    // The letters before a colon are the field name to test.
    while (colon < q_.size() && ((q_[colon] >= 'a' && q_[colon] <= 'z') ||
                                 (q_[colon] >= 'A' && q_[colon] <= 'Z'))) {
      ++colon;
    }
    // A field name followed by nothing is a word ("Subject:").
    if (colon < q_.size() && q_[colon] == ':' && colon + 1 < q_.size() &&
        !is_blank(q_[colon + 1])) {
      // Lowered, so "From:x" works; an unknown name like "http" falls through, and the whole
      // piece, colon and all, becomes one word.
      const std::string field = lower_ascii(q_.substr(at_, colon - at_));
      static constexpr struct {
        std::string_view field, column;
      } kColumns[] = {{"from", "from_name"}, {"to", "to_name"}, {"subject", "subject"}};
      for (const auto& c : kColumns) {
        if (field != c.field) continue;
        at_ = colon + 1;
        out.kind = QueryNode::kText;
        out.column = c.column;
        return parse_words(out.text, out.prefix);
      }
      if (field == "conference" || field == "conf" || field == "date" || field == "private") {
        at_ = colon + 1;
        return parse_filter(field, out);
      }
    }
    out.kind = QueryNode::kText;
    return parse_words(out.text, out.prefix);
  }

  bool parse_filter(const std::string& field, QueryNode& out) {
    std::string value;
    // A quoted value may hold blanks: conf:"ham radio".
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
      out.kind = QueryNode::kPrivate;
      out.yes = v == "yes";
      return true;
    }
    if (field == "date") return parse_date(value, out);
    // Only conference and conf reach here, so an empty value is a missing name.
    if (value.empty()) return fail(field + ": needs a conference name");
    out.kind = QueryNode::kConference;
    out.text = value;
    return true;
  }

  bool parse_date(const std::string& value, QueryNode& out) {
    const std::string wrong = "date: takes YYYY, YYYY-MM, YYYY-MM-DD or a range FROM..TO of "
                              "them, not '" + value + "'";
    out.kind = QueryNode::kDate;
    if (value.empty()) return fail(wrong);  // a date of nothing bounds nothing
    const size_t dots = value.find("..");
    std::string since = value, until = value;
    // "1994.." leaves the end open and "..1994" the start; without "..", both bounds come from the
    // one value.
    if (dots != std::string::npos) {
      since = value.substr(0, dots);
      until = value.substr(dots + 2);
      if (since.empty() && until.empty()) return fail(wrong);
    }
    if (!since.empty() && !date_prefix(since, out.text)) return fail(wrong);
    if (!until.empty()) {
      std::string prefix;
      if (!date_prefix(until, prefix)) return fail(wrong);
      // The end is exclusive: the until value's prefix followed by kPastPrefix, which query.cc
      // compares as m.date < ?.
      out.before = prefix + std::string(kPastPrefix);
    }
    // A string comparison of the two bounds; a range that ends before it begins is refused.
    if (!out.text.empty() && !out.before.empty() && out.before <= out.text) {
      return fail("date:" + value + " ends before it begins");
    }
    return true;
  }

  std::string_view q_;
  size_t at_ = 0;
  std::string error_;
};

}  // namespace

// Splits at blanks as the Parser does but ignores quotes, so "\"a b\"" counts two, and "-a" counts
// one.
size_t query_words(std::string_view q) {
  size_t words = 0;
  for (size_t i = 0; i < q.size();) {
    while (i < q.size() && is_blank(q[i])) ++i;
    const size_t start = i;
    while (i < q.size() && !is_blank(q[i])) ++i;
    const std::string_view word = q.substr(start, i - start);
    if (!word.empty() && word != "OR" && word != "AND" && word != "NOT") ++words;
  }
  return words;
}

// A fresh Parser each call, so no cursor or error carries over.
bool parse_query(std::string_view query, QueryNode& root, std::string& error) {
  return Parser(query).parse(root, error);
}

}  // namespace pkt
