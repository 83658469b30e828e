#include "archive/match_rank.h"

#include <sqlite3.h>

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "archive/sqlite_archive.h"
#include "feed/export_test_util.h"

namespace pkt {
namespace {

// Messages of every length from a few words to a few hundred, each word
// of the queries in them from none to several times.
void write_archive(const std::string& path) {
  SqliteArchive a;
  ASSERT_FALSE(a.open(path, true).cannot_run());
  ASSERT_FALSE(a.begin_packet("/p/ONE", "new").cannot_run());
  const char* words[] = {"rain", "modem", "the", "sun", "modest", "baud"};
  for (int i = 0; i < 120; ++i) {
    ArchiveMessage m;
    m.from = i % 3 ? "Kees Bos" : "Anna de Vries";
    m.to = "All";
    m.subject = i % 5 ? "the weather" : "modem speeds";
    m.conference = "GENERAL";
    m.date = 0x1C6E4B5A + i;
    m.stored_date = "0x00000000";
    std::string text;
    for (int w = 0; w < (i * 7) % 300 + 1; ++w) {
      text += words[(w * w + i) % std::size(words)];
      text += ' ';
    }
    m.text = text;
    bool added = false;
    ASSERT_FALSE(a.add_message(m, i + 1, 1, test_cp437(), added).cannot_run());
  }
  ASSERT_FALSE(a.commit().cannot_run());
}

struct MatchRankTest : ::testing::Test {
  TempDir tmp;
  std::string path = tmp / "archive.db";
  sqlite3* db = nullptr;

  void SetUp() override {
    write_archive(path);
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_TRUE(make_match_rank(db));
  }
  void TearDown() override { sqlite3_close(db); }
};

// To the last bit, for every row: the order of matches, ties and all, is
// the one bm25() gives, whether the lengths come from the export's packed
// table, from the index's own (rows the table does not know), or both.
TEST_F(MatchRankTest, GivesWhatBm25Gives) {
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT bm25(messages_fts), pkt_rank(messages_fts) FROM "
                               "messages_fts WHERE messages_fts MATCH ?1",
                               -1, &st, nullptr),
            SQLITE_OK);
  for (const char* lengths : {"", "UPDATE message_words SET words = substr(words, 1, 200)",
                              "DROP TABLE message_words"}) {
    ASSERT_EQ(sqlite3_exec(writer, lengths, nullptr, nullptr, nullptr), SQLITE_OK) << lengths;
    for (const char* q : {"rain", "the", "mod*", "\"the modem\"", "from_name : kees",
                          "rain OR baud", "sun NOT subject : modem", "subject : modem sun"}) {
      sqlite3_reset(st);
      sqlite3_bind_text(st, 1, q, -1, SQLITE_STATIC);
      int rows = 0;
      while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        EXPECT_EQ(sqlite3_column_double(st, 1), sqlite3_column_double(st, 0)) << q << lengths;
      }
      EXPECT_GT(rows, 0) << q;
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(writer);
}

// Under a ceiling, a row at or below it has its rank; one above, a value
// above it still.
TEST_F(MatchRankTest, KeepsRowsAboveTheCeilingAboveIt) {
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT bm25(messages_fts), pkt_rank(messages_fts, ?2) FROM "
                               "messages_fts WHERE messages_fts MATCH ?1",
                               -1, &st, nullptr),
            SQLITE_OK);
  for (const char* q : {"the", "mod*", "rain OR baud"}) {
    for (double ceiling : {-std::numeric_limits<double>::infinity(), -2e-6, -1.0, 0.0}) {
      sqlite3_reset(st);
      sqlite3_bind_text(st, 1, q, -1, SQLITE_STATIC);
      sqlite3_bind_pointer(st, 2, &ceiling, kRankCeiling, nullptr);
      while (sqlite3_step(st) == SQLITE_ROW) {
        const double rank = sqlite3_column_double(st, 0), got = sqlite3_column_double(st, 1);
        if (rank <= ceiling) {
          EXPECT_EQ(got, rank) << q;
        } else {
          EXPECT_GT(got, ceiling) << q;
          EXPECT_LE(got, rank) << q;
        }
      }
    }
  }
  sqlite3_finalize(st);
}

}  // namespace
}  // namespace pkt
