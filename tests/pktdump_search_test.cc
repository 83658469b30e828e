// pktdump search on a database of known messages: a table of queries with
// the messages each must find, what cannot be understood, how many are
// shown and in which order, and the snippets. POSIX only: the Windows build
// has no SQLite.
#include <gtest/gtest.h>

#include "archive_fixture.h"

namespace pkt::test {
namespace {

class Search : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kWindows) GTEST_SKIP() << "no SQLite in the Windows build";
    write_known_packet(dir);
    const Outcome o = dump({"export", "sqlite", "archive.db", "NEW"});
    ASSERT_EQ(o.status, 0) << o.err;
  }
  Outcome dump(std::vector<std::string> args) { return run(kPktdump, args, {.cwd = dir.path}); }
  Outcome search(std::string query, std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"search", "archive.db", query};
    args.insert(args.end(), options.begin(), options.end());
    return dump(args);
  }
  TempDir dir;
};

TEST_F(Search, FindsWhatEachQueryMeansAndNothingElse) {
  const struct {
    const char* query;
    std::set<int> found;
  } cases[] = {
      // Words with punctuation, taken as typed.
      {"C++", {1, 2, 3}},  // not HAM.NET's "c"-less texts, nor "a-b"
      {"c++ templates", {1, 2, 3}},
      {"don't", {1, 7}},
      {"x@y.invalid", {1}},
      {"3.5", {1}},
      {"Re:", {2, 3, 7}},
      {"a-b", {6}},
      {"zeppelin.", {3}},
      // Phrases, prefixes, OR, NOT.
      {"\"the ruler\"", {2, 7}},
      {"rul*", {2, 6, 7}},
      {"ruler OR harvest", {2, 4, 5, 6, 7, 10}},
      {"harvest NOT nandu", {10}},
      {"harvest -nandu", {10}},
      {"-harvest -ruler -templates", {8, 9}},
      // Fields.
      {"from:nandu", {4}},
      {"to:nandu", {5}},
      {"From:\"Nandu Nair\"", {4}},
      {"subject:ruler", {6, 7}},
      {"subject:re", {2, 3, 7}},
      {"conference:farming", {4, 5, 10}},
      {"conf:ham.net", {6, 7}},
      {"conf:\"\xC3\x84\xC3\x96\xC3\x9C TALK\"", {8}},
      {"date:1994", {1, 2, 3, 4, 7, 10}},
      {"date:1994-03", {1, 2}},
      {"date:1994-03-01..1994-06-30", {1, 2, 3}},
      {"date:..1993", {6}},
      {"date:1995..", {5, 8}},
      {"-date:1994", {5, 6, 8}},  // no date is in no range, nor outside one
      {"private:yes", {5}},
      {"private:no harvest", {4, 10}},
      // Filters and words together.
      {"harvest conference:farming date:1994", {4, 10}},
      {"zeppelin OR conf:\"\xC3\x84\xC3\x96\xC3\x9C TALK\"", {3, 8}},
      {"cafe", {8}},
      {"Gr\xC3\xBC\xC3\x9F" "e", {8}},
      {"zeppelin harvest", {}},
      {"harvest conference:general", {}},
  };
  for (const auto& c : cases) {
    const Outcome o = search(c.query);
    EXPECT_EQ(o.status, c.found.empty() ? 1 : 0) << c.query << "\n" << o.err;
    EXPECT_EQ(o.err, c.found.empty() ? "pktdump: search: nothing found\n" : "") << c.query;
    EXPECT_EQ(listed_numbers(o.out), c.found) << c.query << "\n" << o.out;
  }
}

// Nothing found is said, with the nearest words the archive holds for
// those of the query it does not; words under NOT, prefixes, words of
// fewer than three letters and words the archive holds get none.
TEST_F(Search, SaysItFoundNothingAndOffersTheNearestWords) {
  const struct {
    const char* query;
    const char* said;
  } cases[] = {
      {"templtes", " (perhaps templates for templtes)"},
      {"harvset rular", " (perhaps harvest for harvset; ruler or rulers for rular)"},
      {"from:nandu rularz", " (perhaps ruler or rulers for rularz)"},  // two edits each
      {"Temp1ates++", " (perhaps templates for temp1ates)"},
      {"harvest -templtes zeppelin", ""},
      {"rulx* es xyzzyq", ""},  // too short a word to guess at, none near
  };
  for (const auto& c : cases) {
    const Outcome o = search(c.query);
    EXPECT_EQ(o.status, 1) << c.query;
    EXPECT_EQ(o.out, "") << c.query;
    EXPECT_EQ(o.err, "pktdump: search: nothing found" + std::string(c.said) + "\n") << c.query;
  }
}

TEST_F(Search, ExplainsAQueryItCannotUnderstandInOneLine) {
  const struct {
    const char* query;
    const char* explanation;
  } cases[] = {
      {"\"unclosed", "the quote before 'unclosed' is never closed"},
      {"OR ruler", "OR needs a term before it"},
      {"date:1994-02-30", "date: takes YYYY, YYYY-MM, YYYY-MM-DD or a range FROM..TO of them, "
                          "not '1994-02-30'"},
      {"private:perhaps", "private: takes yes or no, not 'perhaps'"},
      {"+++", "'+++' holds no letter or digit to look for"},
  };
  for (const auto& c : cases) {
    const Outcome o = search(c.query);
    EXPECT_EQ(o.status, 2) << c.query;
    EXPECT_EQ(o.out, "") << c.query;
    EXPECT_EQ(o.err, "pktdump: search: " + std::string(c.explanation) + "\n") << c.query;
  }
  // A query of too many words is refused before the database is opened.
  std::string many;
  for (int i = 0; i < 10000; ++i) many += "w ";
  const Outcome o = run(kPktdump, {"search", "missing.db", many}, {.cwd = dir.path, .time_limit = 10});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "pktdump: search: the query has 10000 words; a search takes at most 256\n");
}

TEST_F(Search, ShowsALimitInTheOrderAskedAndSaysHowManyMore) {
  // Ranked: the message with the word most often first.
  Outcome o = search("rain OR harvest OR ruler", {"--limit", "1"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(listed_numbers(o.out), std::set<int>{4});
  EXPECT_TRUE(o.out.ends_with("\n5 more match; --limit 6 shows them all\n")) << o.out;

  // By date, newest first; a message with no date last.
  o = search("-zeppelin", {"--sort=date", "--limit=0"});
  std::vector<int> order;
  std::istringstream lines(o.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("\"")) order.push_back(*listed_numbers(line).begin());
  }
  EXPECT_EQ(order, (std::vector<int>{8, 5, 10, 4, 2, 1, 7, 6, 9}));

  // Twenty by default.
  o = dump({"--json", "search", "archive.db", "-zeppelin", "--limit", "3"});
  EXPECT_TRUE(o.out.ends_with("\n{\"kind\":\"more\",\"count\":6}\n")) << o.out;

  for (const char* limit : {"-1", "x", ""}) {
    o = search("harvest", {"--limit", limit});
    EXPECT_EQ(o.status, 2) << limit;
    EXPECT_NE(o.err.find("--limit needs a number from 0"), std::string::npos) << o.err;
  }
  o = search("harvest", {"--sort", "size"});
  EXPECT_EQ(o.err, "pktdump: --sort takes rank or date, not 'size' (see pktdump --help)\n");
}

// Each hit is its message as list writes it, after its packet: the same
// line, and in JSON the same members in the same order (the undated
// message, non-ASCII texts and every status of the known packet among
// them).
TEST_F(Search, WritesEachHitAsListWritesItsMessage) {
  for (const bool json : {false, true}) {
    SCOPED_TRACE(json ? "--json" : "text");
    std::vector<std::string> list_args = {"list", "NEW"};
    std::vector<std::string> search_args = {"--limit", "0", "search", "archive.db", "-zzzzqqq"};
    if (json) {
      list_args.insert(list_args.begin(), "--json");
      search_args.insert(search_args.begin(), "--json");
    }
    const Outcome list = dump(list_args);
    const Outcome found = dump(search_args);
    ASSERT_EQ(list.status, 0) << list.err;
    ASSERT_EQ(found.status, 0) << found.err;
    // The hits as list lines, by message number.
    std::map<int, std::string> hits;
    std::istringstream lines(found.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("    ")) continue;  // a snippet
      if (json) {
        const size_t from = line.find("\"message\":"), to = line.rfind(",\"snippet\":");
        ASSERT_TRUE(line.starts_with("{\"packet\":") && from != std::string::npos &&
                    to != std::string::npos)
            << line;
        std::string fields = "{";
        fields.append(line, from, to - from).append("}");
        line = std::move(fields);
      } else {
        ASSERT_TRUE(line.starts_with("\"")) << line;
        line = line.substr(line.find("\"  ") + 3);
      }
      hits[std::stoi(line.substr(json ? 11 : 0))] = line;
    }
    std::istringstream listed(list.out);
    size_t count = 0;
    for (std::string line; std::getline(listed, line); ++count) {
      const int n = std::stoi(line.substr(json ? 11 : 0));
      EXPECT_EQ(hits[n], line) << n;
    }
    EXPECT_EQ(count, std::size(kKnown));
    EXPECT_EQ(hits.size(), std::size(kKnown));
  }
}

TEST_F(Search, ShowsTheWordsAroundTheMatchUnderEachMessage) {
  Outcome o = search("zeppelin");
  const std::string snippet = "    Re: what Bob said. Zeppelin.\n";
  ASSERT_TRUE(o.out.ends_with("\n" + snippet)) << o.out;
  EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 2);

  // Line ends become blanks; filters alone show the text's beginning.
  o = search("from:alice");
  EXPECT_TRUE(o.out.ends_with(
      "\n    I don't like C++ templates. Mail me at x@y.invalid about version 3.5.\n"))
      << o.out;
  o = search("private:yes");
  EXPECT_TRUE(o.out.ends_with("\n    A private note about the harvest.\n")) << o.out;

  o = dump({"--json", "search", "archive.db", "zeppelin"});
  EXPECT_TRUE(o.out.ends_with(",\"snippet\":\"Re: what Bob said. Zeppelin.\"}\n")) << o.out;

  // On a terminal (script gives the command one), the matched word in bold.
  o = run("/usr/bin/env", {"script", "-qec", kPktdump + " search archive.db zeppelin", "/dev/null"},
          {.cwd = dir.path});
  if (o.status == 127 || o.err.find("script") != std::string::npos) return;  // no script(1)
  EXPECT_NE(o.out.find("\n    Re: what Bob said. \x1b[1mZeppelin\x1b[0m.\r\n"), std::string::npos)
      << o.out;
}

}  // namespace
}  // namespace pkt::test
