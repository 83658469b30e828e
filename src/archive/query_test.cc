#include "archive/query.h"

#include <gtest/gtest.h>

namespace pkt {
namespace {

constexpr const char* kInMatch = "m.id IN (SELECT rowid FROM messages_fts WHERE messages_fts MATCH ?)";

struct Translated {
  std::string_view query;
  std::string match;
  std::string where;
  std::vector<std::string> params;
};

// The texts one after the other.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

// A word looked for as typed, with the columns of a field or all.
std::string typed(bool prefix = false, std::string_view columns = {}) {
  return cat({"pkt_typed(?, ", prefix ? "1" : "0", ", ",
              columns.empty() ? "m.from_name, m.to_name, m.subject, m.conference, m.text" : columns,
              ")"});
}

TEST(Query, TranslatesWhatPeopleType) {
  const std::string in = kInMatch;
  const std::string ty = cat({"(", typed(), ")"});
  const Translated cases[] = {
      // Punctuation is never syntax: every word is one FTS5 string, and a
      // word with symbols is then looked for as typed, folded.
      {"C++", R"q(("C++"))q", ty, {"c++"}},
      {"don't x@y 3.5 Re:", R"q(("don't" AND "x@y" AND "3.5" AND "Re:"))q",
       cat({ty, " AND ", ty, " AND ", ty, " AND ", ty}), {"don't", "x@y", "3.5", "re:"}},
      {"a-b (x) NEAR(y) {z} ^q col:v",
       R"q(("a-b" AND "(x)" AND "NEAR(y)" AND "{z}" AND "^q" AND "col:v"))q",
       cat({ty, " AND ", ty, " AND ", ty, " AND ", ty, " AND ", ty, " AND ", ty}),
       {"a-b", "(x)", "near(y)", "{z}", "^q", "col:v"}},
      {R"q(say"what)q", R"q(("say""what"))q", ty, {R"q(say"what)q"}},
      {"http://x.invalid/a", R"q(("http://x.invalid/a"))q", ty, {"http://x.invalid/a"}},
      {"Subject:", R"q(("Subject:"))q", ty, {"subject:"}},
      // Under OR the other words stay exact; under NOT a word as typed is
      // a condition alone, the index ruling out first what need not be read.
      {"C++ OR x.y -a.b c+*", R"q((("C++" OR "x.y") AND "c+" *))q",
       cat({"(", ty, " OR ", ty, ") AND (", typed(true), ") AND NOT ((", in, " AND ", typed(),
            "))"}),
       {"c++", "x.y", "c+", R"q("a.b")q", "a.b"}},
      {"C++ OR rust", R"q((("C++" OR "rust")))q", cat({"(", ty, " OR ", in, ")"}),
       {"c++", R"q("rust")q"}},
      {"\"don't   like\" conf:x", R"q(("don't   like"))q",
       cat({ty, " AND m.conference = ? COLLATE NOCASE"}), {"don't like", "x"}},
      {"or and not", R"q(("or" AND "and" AND "not"))q", "", {}},
      // FTS5 would end its expression at a NUL: it parts words as a blank.
      {std::string_view("a\0b", 3), R"q(("a b"))q", ty, {std::string("a\0b", 3)}},
      // Phrases, prefixes, AND.
      {R"q("the ruler"  ru*)q", R"q(("the ruler" AND "ru" *))q", "", {}},
      {R"q("the rul"*)q", R"q(("the rul" *))q", "", {}},
      {"a AND b", R"q(("a" AND "b"))q", "", {}},
      {"*", "", "", {}},  // refused below: no letter
      // OR binds closer than the blank.
      {"a b OR c", R"q(("a" AND ("b" OR "c")))q", "", {}},
      {"a OR b OR c", R"q((("a" OR "b" OR "c")))q", "", {}},
      // NOT and -.
      {"a -b NOT c", R"q(((("a") NOT "b") NOT "c"))q", "", {}},
      {"-b", "", "NOT (" + in + ")", {R"q("b")q"}},
      {"a- -", "", "", {}},  // refused below
      // Fields of the text index.
      {"from:nandu", R"q((from_name : "nandu"))q", "", {}},
      {R"q(FROM:"Alice Archer" to:bo* subject:C++)q",
       R"q((from_name : "Alice Archer" AND to_name : "bo" * AND subject : "C++"))q",
       cat({"(", typed(false, "m.subject"), ")"}), {"c++"}},
      {"-from:bob hello", R"q((("hello") NOT from_name : "bob"))q", "", {}},
      // Filters are SQL with bound values.
      {"conference:general", "", "m.conference = ? COLLATE NOCASE", {"general"}},
      {R"q(conf:"ÄÖÜ TALK" ruler)q", R"q(("ruler"))q", "m.conference = ? COLLATE NOCASE", {"ÄÖÜ TALK"}},
      {"date:1994", "", "(m.date >= ? AND m.date < ?)", {"1994", "1994~"}},
      {"date:1994-03", "", "(m.date >= ? AND m.date < ?)", {"1994-03", "1994-03~"}},
      {"date:1994-03-01..1994-06-30", "", "(m.date >= ? AND m.date < ?)",
       {"1994-03-01", "1994-06-30~"}},
      {"date:..1994-06", "", "(m.date < ?)", {"1994-06~"}},
      {"date:1996-02-29..", "", "(m.date >= ?)", {"1996-02-29"}},
      {"private:yes", "", "(m.status & 4) != 0", {}},
      {"PRIVATE:No", "", "(m.status & 4) = 0", {}},
      {"-private:yes", "", "NOT ((m.status & 4) != 0)", {}},
      // A term repeated beside itself is said once.
      {"a* a* a* OR a* -b -b", R"q((("a" *) NOT "b"))q", "", {}},
      {"a b OR a OR b a", R"q(("a" AND ("b" OR "a")))q", "", {}},
      // Filters and words mixed under OR: the words as a subquery.
      {"a conf:x OR b", R"q(("a"))q", "(m.conference = ? COLLATE NOCASE OR " + in + ")",
       {"x", R"q("b")q"}},
      {"-a -b private:no", "", "(m.status & 4) = 0 AND NOT (" + in + ") AND NOT (" + in + ")",
       {R"q("a")q", R"q("b")q"}},
  };
  for (const Translated& c : cases) {
    SqlQuery q;
    std::string error;
    const bool ok = translate_query(c.query, q, error);
    if (c.match.empty() && c.where.empty()) {
      EXPECT_FALSE(ok) << c.query;
      continue;
    }
    ASSERT_TRUE(ok) << c.query << ": " << error;
    EXPECT_EQ(q.match, c.match) << c.query;
    EXPECT_EQ(q.where, c.where) << c.query;
    EXPECT_EQ(q.params, c.params) << c.query;
    // As many parameters as places to bind them.
    size_t marks = 0;
    for (char ch : q.where) marks += ch == '?';
    EXPECT_EQ(marks, q.params.size()) << c.query;
  }
}

// One phrase is what the index can rank in one walk.
TEST(Query, TellsAMatchOfOnePhrase) {
  const struct {
    std::string_view query;
    bool one;
  } cases[] = {
      {"mod*", true},  {"from:kees", true}, {"\"the modem\"", true}, {"C++", true},
      {"a conf:x", true}, {"a* a*", true}, {"a b", false},          {"a OR b", false},
      {"a -b", false},  {"a conf:x OR b", true},
  };
  for (const auto& c : cases) {
    SqlQuery q;
    std::string error;
    ASSERT_TRUE(translate_query(c.query, q, error)) << c.query << ": " << error;
    EXPECT_EQ(q.one_phrase, c.one) << c.query;
  }
}

TEST(Query, ExplainsWhatItCannotUnderstand) {
  const struct {
    std::string_view query, error;
  } cases[] = {
      {"", "the query is empty"},
      {"   ", "the query is empty"},
      {R"q("never closed)q", "the quote before 'never closed' is never closed"},
      {R"q(from:"x)q", "the quote before 'x' is never closed"},
      {R"q(conf:"x)q", "the quote after conf: is never closed"},
      {R"q("--")q", R"q(the phrase "--" holds no word to look for)q"},
      {"+++", "'+++' holds no letter or digit to look for"},
      {"a -", "'-' holds no letter or digit to look for"},
      {"OR a", "OR needs a term before it"},
      {"a OR", "OR needs a term after it"},
      {"a OR OR b", "OR needs a term after it"},
      {"a NOT", "NOT needs a term after it"},
      {"NOT OR a", "NOT needs a term after it"},
      {"AND a", "AND needs a term before it"},
      {"a AND", "AND needs a term after it"},
      {"a AND AND b", "AND needs a term before it"},
      {"private:maybe", "private: takes yes or no, not 'maybe'"},
      {"date:94", "date: takes YYYY, YYYY-MM, YYYY-MM-DD or a range FROM..TO of them, not '94'"},
      {"date:1994-13", "date: takes YYYY, YYYY-MM, YYYY-MM-DD or a range FROM..TO of them, not '1994-13'"},
      {"date:1995-02-29", "date: takes YYYY, YYYY-MM, YYYY-MM-DD or a range FROM..TO of them, not '1995-02-29'"},
      {"date:..", "date: takes YYYY, YYYY-MM, YYYY-MM-DD or a range FROM..TO of them, not '..'"},
      {"date:\"\"", "date: takes YYYY, YYYY-MM, YYYY-MM-DD or a range FROM..TO of them, not ''"},
      {"date:1995..1994-12", "date:1995..1994-12 ends before it begins"},
  };
  for (const auto& c : cases) {
    SqlQuery q;
    std::string error;
    EXPECT_FALSE(translate_query(c.query, q, error)) << c.query;
    EXPECT_EQ(error, c.error) << c.query;
  }
}

TEST(Query, RefusesMoreWordsThanTheBoundBeforeParsing) {
  std::string query;
  for (size_t i = 0; i < kMaxQueryTerms; ++i) {
    query.append("w").append(std::to_string(i)).append(" OR ");
  }
  query += "last";  // kMaxQueryTerms + 1 words; the operators are none
  SqlQuery q;
  std::string error;
  EXPECT_FALSE(translate_query(query, q, error));
  EXPECT_EQ(error, std::string("the query has ")
                       .append(std::to_string(kMaxQueryTerms + 1))
                       .append(" words; a search takes at most ")
                       .append(std::to_string(kMaxQueryTerms)));

  std::string at_bound("w");
  for (size_t i = 1; i < kMaxQueryTerms; ++i) at_bound += " AND NOT w";
  EXPECT_TRUE(translate_query(at_bound, q, error)) << error;
  EXPECT_FALSE(translate_query(at_bound + " OR x", q, error));
  // Even a query with a quote never closed is refused for its size alone.
  EXPECT_FALSE(translate_query(at_bound + " \"x", q, error));
  EXPECT_TRUE(error.starts_with("the query has")) << error;
}

}  // namespace
}  // namespace pkt
