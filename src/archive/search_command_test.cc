#include "archive/search_command.h"

#include <gtest/gtest.h>

#include "archive/sqlite_archive.h"
#include "feed/export_test_util.h"

namespace pkt {
namespace {

// An archive of `count` messages, message N's text "rain N" and every
// tenth "rainbow".
void write_archive(const std::string& db, int count) {
  SqliteArchive a;
  ASSERT_FALSE(a.open(db, true).cannot_run());
  ASSERT_FALSE(a.begin_packet("/p/RAIN", "new").cannot_run());
  for (int i = 1; i <= count; ++i) {
    // The message's fields are views: their bytes live here.
    const std::string subject = "weather " + std::to_string(i);  // a message of its own
    const std::string text = "rain " + std::to_string(i) + (i % 10 == 0 ? " rainbow" : "");
    ArchiveMessage m;
    m.from = "Alice";
    m.to = "All";
    m.subject = subject;
    m.conference = "GENERAL";
    m.stored_date = "0x00000000";
    m.text = text;
    bool added = false;
    ASSERT_FALSE(a.add_message(m, i, 10, test_cp437(), added).cannot_run());
  }
  ASSERT_FALSE(a.commit().cannot_run());
}

struct Searched {
  Result result;
  std::string out, notes;
};

Searched search(const std::string& db, std::string_view query, const SearchOptions& options) {
  StringOutput out, notes;
  Searched s;
  s.result = search_archive(db, query, options, test_cp437(), out.out, notes.out);
  s.out = out.done();
  s.notes = notes.done();
  return s;
}

// The words a prefix begins are weighed by the places they stand in
// before the index reads them: a prefix, or prefixes together, past the
// bound are refused before anything is shown.
TEST(SearchCommand, RefusesPrefixesThatBeginWordsInTooManyPlaces) {
  TempDir tmp;
  const std::string db = tmp / "archive.db";
  write_archive(db, 40);  // "rain" in 40 messages, "rainbow" in 4
  SearchOptions options;
  options.prefix_places = 44;
  const struct {
    const char* query;
    const char* refusal;  // none: found
  } cases[] = {
      {"rain*", nullptr},  // 44 places
      {"rain* rain* OR rain*", nullptr},  // said once, read once
      {"rainbow* OR 1*", nullptr},
      {"rainb* OR rain*", "search: the words that the query's word* begin stand in more than 44 "
                          "places of messages (a search reads at most 44): fewer of them, or "
                          "more letters"},
      {"-rain* 1", nullptr},
  };
  for (const auto& c : cases) {
    const Searched s = search(db, c.query, options);
    if (!c.refusal) {
      EXPECT_FALSE(s.result.cannot_run()) << c.query << ": " << s.result.error;
      continue;
    }
    EXPECT_TRUE(s.result.cannot_run()) << c.query;
    EXPECT_EQ(s.result.error, c.refusal) << c.query;
    EXPECT_EQ(s.out, "") << c.query;
  }
  options.prefix_places = 43;
  const Searched s = search(db, "r*", options);
  EXPECT_EQ(s.result.error, "search: the words that begin with 'r' stand in more than 43 places "
                            "of messages (a search reads at most 43): give it more letters");
}

TEST(SearchCommand, StopsAQueryAtTheBoundAndSaysSo) {
  TempDir tmp;
  const std::string db = tmp / "archive.db";
  write_archive(db, 3000);
  SearchOptions options;
  options.limit = 0;
  options.bound = std::chrono::milliseconds(0);
  const Searched s = search(db, "-C++ -zzz", options);
  EXPECT_TRUE(s.result.cannot_run());
  EXPECT_EQ(s.result.error, "search: the query took more than 0 ms and was stopped: narrow it "
                            "(fewer words, fewer OR, word* with more letters)");
  // Within the bound, the same query answers.
  options.bound = kSearchBound;
  const Searched all = search(db, "-C++ -zzz", options);
  EXPECT_FALSE(all.result.cannot_run()) << all.result.error;
  EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 2 * 3000);
}

}  // namespace
}  // namespace pkt
