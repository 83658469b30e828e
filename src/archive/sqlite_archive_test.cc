#include "archive/sqlite_archive.h"

#include <sqlite3.h>

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "feed/conversation.h"
#include "feed/export_test_util.h"
#include "archive/reply_places.h"
#include "feed/message_id.h"
#include "feed/reply_parent.h"

namespace pkt {
namespace {

ArchiveMessage message(std::string_view subject, std::string_view text, int32_t date) {
  ArchiveMessage m;
  m.from = "Alice Archer";
  m.to = "All";
  m.subject = subject;
  m.conference = "GENERAL";
  m.node[1] = "HUB";
  m.date = date;
  m.stored_date = "0x00000000";
  m.status = 4 | 32;
  m.key = 0xDEADBEEF;
  m.text = text;
  return m;
}

#define ASSERT_RUNS(expr)                         \
  do {                                            \
    const Result r_ = (expr);                     \
    ASSERT_FALSE(r_.cannot_run()) << r_.error;    \
  } while (0)

// The hits of a query in the query language, all of them.
Result search(SqliteArchive& a, std::string_view q, std::vector<ArchiveHit>& hits,
              SearchOrder order = SearchOrder::kRank, int64_t limit = 0,
              int64_t* total = nullptr) {
  SqlQuery sql;
  std::string error;
  if (!translate_query(q, sql, error)) return {Verdict::kCannotRun, error};
  int64_t all = 0;
  Result r = a.search(
      sql, order, limit, [&](const ArchiveHit& h) { hits.push_back(h); }, all);
  if (total) *total = all;
  return r;
}

// A value of the database, read with the sqlite3 library directly.
std::string query(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  std::string rows;
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      rows += i ? "|" : "";
      rows += t ? t : "NULL";
    }
    rows += "\n";
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

struct SqliteArchiveTest : ::testing::Test {
  TempDir tmp;
  std::string db = tmp / "archive.db";

  void add_packet(const std::string& path, std::initializer_list<ArchiveMessage> messages,
                  int expect_added) {
    SqliteArchive a;
    ASSERT_RUNS(a.open(db, true));
    ASSERT_RUNS(a.begin_packet(path, "new"));
    int added_count = 0, number = 0;
    for (const ArchiveMessage& m : messages) {
      bool added = false;
      ++number;
      ASSERT_RUNS(a.add_message(m, number, 100 + number, test_cp437(), added));
      added_count += added;
    }
    ASSERT_RUNS(a.commit());
    EXPECT_EQ(added_count, expect_added);
  }
};

TEST_F(SqliteArchiveTest, StoresEveryFieldUnderItsSchemaVersion) {
  ArchiveMessage bad_date = message("Caf\x82", "line\x01two", 0x37F7F000);
  bad_date.stored_date = "0x37F7F000";
  add_packet("/p/ONE", {message("Hello", "text", 0x1C6E4B5A), bad_date}, 2);
  EXPECT_EQ(query(db, "PRAGMA user_version"), "4\n");
  EXPECT_EQ(query(db, "SELECT path, kind, exported_at LIKE '____-__-__T__:__:__Z' FROM packets"),
            "/p/ONE|new|1\n");
  EXPECT_EQ(query(db,
                  "SELECT packet_id, number, from_name, to_name, subject, conference, node1,"
                  " node2, node3, date, stored_date, packed_date, status, status_names, key,"
                  " length(message_id), size, text FROM messages ORDER BY id"),
            "1|1|Alice Archer|All|Hello|GENERAL||HUB||1994-03-14T09:26:52|0x00000000|"
            "476990298|36|PRIVATE,ROUTED|3735928559|50|101|text\n"
            "1|2|Alice Archer|All|Caf\xC3\xA9|GENERAL||HUB||NULL|0x37F7F000|"
            "938995712|36|PRIVATE,ROUTED|3735928559|50|102|line\ntwo\n");
  EXPECT_EQ(query(db, "SELECT conversation FROM messages ORDER BY id"),
            conversation_hash("GENERAL", "Hello", "") + "\n" +
                conversation_hash("GENERAL", "Caf\x82", "") + "\n");
  EXPECT_EQ(query(db, "SELECT count(*) FROM sqlite_master WHERE name = 'messages_conversation'"),
            "1\n");
}

// A database of version 1 as the export made it before conversations: the
// column, its index, the index state and the triggers as they were then.
void make_version_1(const std::string& path) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, R"(
    DROP INDEX messages_conversation;
    ALTER TABLE messages DROP COLUMN parent;
    DROP TABLE reply_prints;
    ALTER TABLE messages DROP COLUMN conversation;
    DROP TABLE index_state;
    DROP TRIGGER messages_fts_insert;
    CREATE TRIGGER messages_fts_insert AFTER INSERT ON messages BEGIN
      INSERT INTO messages_fts(rowid, from_name, to_name, subject, conference, text)
      VALUES (new.id, new.from_name, new.to_name, new.subject, new.conference, new.text);
    END;
    DROP TRIGGER messages_fts_update;
    CREATE TRIGGER messages_fts_update AFTER UPDATE ON messages BEGIN
      INSERT INTO messages_fts(messages_fts, rowid, from_name, to_name, subject, conference, text)
      VALUES ('delete', old.id, old.from_name, old.to_name, old.subject, old.conference, old.text);
      INSERT INTO messages_fts(rowid, from_name, to_name, subject, conference, text)
      VALUES (new.id, new.from_name, new.to_name, new.subject, new.conference, new.text);
    END;
    PRAGMA user_version = 1;)", nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(raw);
  sqlite3_close(raw);
}

TEST_F(SqliteArchiveTest, AnExportBringsAVersion1DatabaseToVersion4) {
  ArchiveMessage line_mark = message("Re: Caf\x82\x01 \x8E", "x", 0);
  ArchiveMessage no_subject = message("Re:", "y", 0);
  add_packet("/p/ONE",
             {message("Caf\x82 cr\x8Ame", "t", 0), message("RE: CAF\x90 CR\x8Ame", "u", 0),
              line_mark, no_subject},
             4);
  const char* kConversations = "SELECT conversation FROM messages ORDER BY id";
  const std::string computed = query(db, kConversations);
  EXPECT_EQ(computed, conversation_hash("GENERAL", "Caf\x82 cr\x8Ame", "") + "\n" +
                          conversation_hash("GENERAL", "Caf\x82 cr\x8Ame", "") + "\n" +
                          conversation_hash("GENERAL", line_mark.subject, "") + "\n" +
                          conversation_hash("GENERAL", "", message_hash(no_subject)) + "\n");
  make_version_1(db);

  {  // search reads it as it is; so does an export without the code page
    SqliteArchive reader;
    ASSERT_RUNS(reader.open(db, false));
    std::vector<ArchiveHit> hits;
    ASSERT_RUNS(search(reader, "cafe", hits));
    EXPECT_EQ(hits.size(), 3u);
    SqliteArchive writer;
    EXPECT_NE(writer.open(db, true).error.find("schema version 4 (user_version 1)"),
              std::string::npos);
  }
  SqliteArchive a;
  ASSERT_RUNS(a.open(db, true, &test_cp437()));
  EXPECT_EQ(query(db, "PRAGMA user_version"), "4\n");
  EXPECT_EQ(query(db, kConversations), computed);
  EXPECT_EQ(query(db, "SELECT count(*) FROM sqlite_master WHERE name = 'messages_conversation'"),
            "1\n");
  EXPECT_EQ(query(db, "INSERT INTO messages_fts(messages_fts) VALUES('integrity-check')"), "");
  // Once upgraded, it takes messages as a new one does.
  ASSERT_RUNS(a.begin_packet("/p/TWO", "new"));
  bool added = false;
  ASSERT_RUNS(a.add_message(message("Caf\x82 cr\x8Ame", "v", 0), 1, 1, test_cp437(), added));
  ASSERT_RUNS(a.commit());
  EXPECT_EQ(query(db, "SELECT count(DISTINCT conversation) FROM messages WHERE subject LIKE '%cr%'"),
            "1\n");
  EXPECT_EQ(query(db, "INSERT INTO messages_fts(messages_fts) VALUES('integrity-check')"), "");
}

// The export indexes its packet as it commits; a row that another program
// adds, changes or deletes is kept in the index by the triggers.
TEST_F(SqliteArchiveTest, TheIndexFollowsTheExportAndOtherWriters) {
  add_packet("/p/ONE", {message("Hello", "first words", 0), message("Other", "second", 0)}, 2);
  const char* kFirst = "SELECT rowid FROM messages_fts WHERE messages_fts MATCH 'first'";
  EXPECT_EQ(query(db, kFirst), "1\n");
  EXPECT_EQ(query(db, "SELECT deferred FROM index_state"), "0\n");
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(raw, R"(
      INSERT INTO messages(packet_id, number, from_name, to_name, subject, conference, node1,
                           node2, node3, stored_date, packed_date, status, status_names, key,
                           message_id, size, text, conversation)
      VALUES (1, 3, 'a', 'b', 'Added', 'GENERAL', '', '', '', '', 0, 0, '', 0, '<x>', 0,
              'third words', '');
      UPDATE messages SET text = 'changed' WHERE id = 1;
      DELETE FROM messages WHERE id = 2;)", nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(raw);
  sqlite3_close(raw);
  EXPECT_EQ(query(db, "SELECT rowid FROM messages_fts WHERE messages_fts MATCH "
                      "'words OR first OR second OR changed' ORDER BY rowid"),
            "1\n3\n");
  EXPECT_EQ(query(db, "INSERT INTO messages_fts(messages_fts) VALUES('integrity-check')"), "");
}

TEST_F(SqliteArchiveTest, AddsTheSameMessageOnlyOnce) {
  add_packet("/p/ONE", {message("Hello", "text", 0)}, 1);
  add_packet("/p/TWO", {message("Hello", "text", 0), message("Other", "text", 0)}, 1);
  add_packet("/p/ONE", {message("Hello", "text", 0)}, 0);
  EXPECT_EQ(query(db, "SELECT id, path FROM packets ORDER BY id"), "1|/p/ONE\n2|/p/TWO\n");
  EXPECT_EQ(query(db, "SELECT subject, packet_id FROM messages ORDER BY id"),
            "Hello|1\nOther|2\n");
  // The index holds each message once: an integrity check compares it with
  // the messages.
  EXPECT_EQ(query(db, "INSERT INTO messages_fts(messages_fts) VALUES('integrity-check')"), "");
}

TEST_F(SqliteArchiveTest, LeavesTheDatabaseAsItWasWhenAPacketIsNotCommitted) {
  add_packet("/p/ONE", {message("Hello", "text", 0)}, 1);
  const char* state =
      "SELECT (SELECT count(*) FROM packets), (SELECT count(*) FROM messages),"
      " (SELECT count(*) FROM messages_fts WHERE messages_fts MATCH 'stopped')";
  const std::string before = query(db, state);
  for (bool explicit_rollback : {true, false}) {
    SqliteArchive a;
    ASSERT_RUNS(a.open(db, true));
    ASSERT_RUNS(a.begin_packet("/p/TWO", "old"));
    bool added = false;
    ASSERT_RUNS(a.add_message(message("Stopped", "stopped midway", 0), 1, 1, test_cp437(), added));
    EXPECT_TRUE(added);
    if (explicit_rollback) ASSERT_RUNS(a.rollback());
  }
  EXPECT_EQ(query(db, state), before);
}

// Versions 2 and 3 are version 4 without the parents: the first export adds them,
// leaves the rest of the rows and the index as they were, and adds to it.
TEST_F(SqliteArchiveTest, AnExportBringsAVersion2DatabaseToVersion4) {
  add_packet("/p/ONE", {message("Caf\x82 cr\x8Ame", "t", 0)}, 1);
  const std::string rows = query(db, "SELECT * FROM messages");
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "ALTER TABLE messages DROP COLUMN parent; DROP TABLE reply_prints; "
                           "PRAGMA user_version = 2",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
  }
  {  // search reads it as it is
    SqliteArchive reader;
    ASSERT_RUNS(reader.open(db, false));
    std::vector<ArchiveHit> hits;
    ASSERT_RUNS(search(reader, "cafe", hits));
    EXPECT_EQ(hits.size(), 1u);
  }
  SqliteArchive a;
  ASSERT_RUNS(a.open(db, true, &test_cp437()));
  EXPECT_EQ(query(db, "PRAGMA user_version"), "4\n");
  EXPECT_EQ(query(db, "SELECT * FROM messages"), rows);
  ASSERT_RUNS(a.begin_packet("/p/TWO", "new"));
  bool added = false;
  ASSERT_RUNS(a.add_message(message("Cafe again", "v", 0), 1, 1, test_cp437(), added));
  ASSERT_RUNS(a.commit());
  EXPECT_TRUE(added);
  EXPECT_EQ(query(db, "INSERT INTO messages_fts(messages_fts) VALUES('integrity-check')"), "");
  std::vector<ArchiveHit> hits;
  ASSERT_RUNS(search(a, "cafe", hits));
  EXPECT_EQ(hits.size(), 2u);
}

// A conversation whose parents are known: each reply quotes, names or
// addresses the message it answers.
struct Reply {
  const char* name;  // its letter, to say which parent is expected
  const char* from;
  const char* to;
  const char* subject;
  const char* text;
  int32_t date;
  const char* parent;  // the letter of the parent; "" for none
};
constexpr Reply kReplies[] = {
    {"A", "Alice Archer", "All", "Weather", "The rain came early this spring\x01and stayed.",
     0x1C6E4B5A, ""},
    // Quotes A with A's initials.
    {"B", "Bob Baker", "Alice Archer", "Re: Weather",
     " AA> The rain came early this spring\x01I liked the rain, it kept the dust down.",
     0x1C6E4B7A, "A"},
    // Quotes B, addressed to Alice: the quote wins over the address.
    {"C", "Carol Cook", "Alice Archer", "Re: Weather",
     "> I liked the rain, it kept the dust down.\x01So did I.", 0x1C6E4B9A, "B"},
    // No quote: the latest message by the one it is addressed to.
    {"D", "Dan Dale", "Bob Baker", "RE: weather", "Where do you live?", 0x1C6E4BBA, "B"},
    // Another conversation: the first answers none.
    {"E", "Eve Elm", "All", "Other", "A new subject.", 0x1C6E4BDA, ""},
};

ArchiveMessage reply_message(const Reply& r) {
  ArchiveMessage m = message(r.subject, r.text, r.date);
  m.from = r.from;
  m.to = r.to;
  return m;
}

// Each message's letter and its parent's, in letter order.
std::string parents_by_letter(const std::string& db) {
  std::map<std::string, std::string> letter;  // Message-ID -> letter
  for (const Reply& r : kReplies) {
    letter[message_id_of_hash(message_hash(reply_message(r)))] = r.name;
  }
  std::string rows = query(db, "SELECT message_id, coalesce(parent, '') FROM messages");
  std::map<std::string, std::string> out;
  for (size_t at = 0; at < rows.size();) {
    const size_t end = rows.find('\n', at), bar = rows.find('|', at);
    const std::string id = rows.substr(at, bar - at), parent = rows.substr(bar + 1, end - bar - 1);
    out[letter[id]] = parent.empty() ? "-" : letter[parent];
    at = end + 1;
  }
  std::string text;
  for (const auto& [name, parent] : out) text += name + ":" + parent + " ";
  return text;
}

std::string expected_parents() {
  std::string text;
  for (const Reply& r : kReplies) text += std::string(r.name) + ":" + (*r.parent ? r.parent : "-") + " ";
  return text;
}

TEST_F(SqliteArchiveTest, KeepsEachRepliesParent) {
  std::vector<ArchiveMessage> all;
  for (const Reply& r : kReplies) all.push_back(reply_message(r));
  SqliteArchive a;
  ASSERT_RUNS(a.open(db, true));
  ASSERT_RUNS(a.begin_packet("/p/ALL", "new"));
  for (size_t i = 0; i < all.size(); ++i) {
    bool added = false;
    ASSERT_RUNS(a.add_message(all[i], static_cast<int64_t>(i + 1), 1, test_cp437(), added));
  }
  ASSERT_RUNS(a.commit());
  EXPECT_EQ(parents_by_letter(db), expected_parents());
}

// The same messages give the same parents whichever packet comes first;
// a reply that came before the message it quotes is placed under it once
// that comes.
TEST_F(SqliteArchiveTest, FindsTheSameParentsWhateverOrderThePacketsCameIn) {
  const auto packet = [](std::initializer_list<int> which) {
    std::vector<ArchiveMessage> v;
    for (int i : which) v.push_back(reply_message(kReplies[i]));
    return v;
  };
  const std::vector<ArchiveMessage> first = packet({0, 2, 4}), second = packet({1, 3});
  const auto export_into = [&](const std::string& path, const std::vector<ArchiveMessage>& p,
                               const char* name) {
    SqliteArchive a;
    ASSERT_RUNS(a.open(path, true));
    ASSERT_RUNS(a.begin_packet(name, "new"));
    for (size_t i = 0; i < p.size(); ++i) {
      bool added = false;
      ASSERT_RUNS(a.add_message(p[i], static_cast<int64_t>(i + 1), 1, test_cp437(), added));
    }
    ASSERT_RUNS(a.commit());
  };
  export_into(db, first, "/p/ONE");
  // C quotes B, which is not there yet: C answers the first message.
  EXPECT_EQ(parents_by_letter(db), "A:- C:A E:- ");
  export_into(db, second, "/p/TWO");
  EXPECT_EQ(parents_by_letter(db), expected_parents());

  const std::string other = tmp / "other.db";
  export_into(other, second, "/p/TWO");
  export_into(other, first, "/p/ONE");
  EXPECT_EQ(parents_by_letter(other), expected_parents());
}

// Each message's parent, by Message-ID.
std::string parents_by_id(const std::string& path) {
  return query(path, "SELECT message_id, coalesce(parent, '-') FROM messages ORDER BY 1");
}

// Every parent of the archive found again from nothing, as an upgrade
// finds them.
std::string placed_afresh(const std::string& path) {
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(raw, "BEGIN IMMEDIATE; UPDATE messages SET parent = NULL", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  EXPECT_FALSE(ReplyPlaces(path, raw).place_all(test_cp437()).cannot_run());
  EXPECT_EQ(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  return parents_by_id(path);
}

// A conversation far longer than the candidates a reply is matched
// against, whose replies quote, name and address messages all over it;
// some dated alike, a few undated. Its packets, in several orders, give
// the parents that placing the whole conversation afresh gives.
TEST_F(SqliteArchiveTest, PlacesWhatNewMessagesChangeAsAFreshPlacingDoes) {
  constexpr int kMessages = 240;
  constexpr const char* kAuthors[] = {"Alice Archer", "Bob Baker", "Carol Cook", "Dan Dale",
                                      "Eve Elm"};
  constexpr const char* kInitials[] = {"AA", "BB", "CC", "DD", "EE"};
  uint32_t seed = 12345;
  const auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  std::vector<ArchiveMessage> all;
  std::vector<std::string> texts(kMessages);  // the messages' texts are views of these
  for (int i = 0; i < kMessages; ++i) {
    const uint32_t author = next(5);
    std::string& text = texts[static_cast<size_t>(i)];
    if (i > 0 && next(3) != 0) {
      const int quoted = static_cast<int>(next(static_cast<uint32_t>(i)));
      const uint32_t by = quoted % 5;
      text += next(2) ? std::string(" ") + kInitials[by] + "> " : std::string("> ");
      text += "topic " + std::to_string(quoted) + " says words of its own here\x01";
    } else if (i > 0 && next(2)) {
      text += std::string(kAuthors[next(5)]) + " wrote:\x01";
    }
    text += "topic " + std::to_string(i) + " says words of its own here";
    ArchiveMessage m = message(i ? "Re: Long talk" : "Long talk", text,
                               next(20) == 0 ? 0 : 0x1C6E0000 + static_cast<int32_t>(next(400)));
    m.from = kAuthors[author];
    m.to = next(4) ? kAuthors[next(5)] : "All";
    all.push_back(std::move(m));
  }
  // Packets of every fifth message, of runs of messages, and in the
  // reverse order of each.
  const std::vector<std::vector<int>> orders = [&] {
    std::vector<int> round, runs;
    for (int k = 0; k < 5; ++k) {
      for (int i = k; i < kMessages; i += 5) round.push_back(i);
    }
    for (int i = 0; i < kMessages; ++i) runs.push_back(i);
    return std::vector<std::vector<int>>{round, runs, {round.rbegin(), round.rend()},
                                         {runs.rbegin(), runs.rend()}};
  }();
  std::string first;
  for (size_t o = 0; o < orders.size(); ++o) {
    SCOPED_TRACE("order " + std::to_string(o));
    const std::string path = tmp / ("order" + std::to_string(o) + ".db");
    // One export of the packets, as pktdump makes it: what it placed in
    // one packet is known in the next.
    SqliteArchive a;
    ASSERT_RUNS(a.open(path, true));
    for (int p = 0; p < 5; ++p) {
      ASSERT_RUNS(a.begin_packet("/p/" + std::to_string(p), "new"));
      for (int i = p * kMessages / 5; i < (p + 1) * kMessages / 5; ++i) {
        bool added = false;
        ASSERT_RUNS(a.add_message(all[static_cast<size_t>(orders[o][static_cast<size_t>(i)])],
                                  i + 1, 1, test_cp437(), added));
        ASSERT_TRUE(added);
      }
      ASSERT_RUNS(a.commit());
    }
    const std::string placed = parents_by_id(path);
    EXPECT_EQ(placed, placed_afresh(path));
    if (o == 0) first = placed;
    EXPECT_EQ(placed, first);
  }
  // One conversation, some of it undated, with parents all over it.
  const std::string path = tmp / "order0.db";
  EXPECT_EQ(query(path, "SELECT count(DISTINCT conversation) FROM messages"), "1\n");
  EXPECT_NE(query(path, "SELECT count(*) FROM messages WHERE date IS NULL"), "0\n");
  EXPECT_GT(std::stoi(query(path, "SELECT count(DISTINCT parent) FROM messages")), 60);
}

// What an export knows of a conversation from its earlier packets gives
// way to what another export added in between.
TEST_F(SqliteArchiveTest, PlacesWhatAnotherExportAddedBetweenPackets) {
  const auto one = [&](SqliteArchive& a, const char* name, const Reply& r) {
    ASSERT_RUNS(a.begin_packet(name, "new"));
    bool added = false;
    ASSERT_RUNS(a.add_message(reply_message(r), 1, 1, test_cp437(), added));
    ASSERT_RUNS(a.commit());
  };
  SqliteArchive a;
  ASSERT_RUNS(a.open(db, true));
  one(a, "/p/A", kReplies[0]);
  {
    SqliteArchive other;
    ASSERT_RUNS(other.open(db, true));
    one(other, "/p/B", kReplies[1]);
  }
  one(a, "/p/C", kReplies[2]);  // quotes B
  EXPECT_EQ(parents_by_letter(db), "A:- B:A C:B ");
  // And a packet undone leaves nothing known of it behind.
  ASSERT_RUNS(a.begin_packet("/p/D", "new"));
  bool added = false;
  ASSERT_RUNS(a.add_message(reply_message(kReplies[3]), 1, 1, test_cp437(), added));
  ASSERT_RUNS(a.rollback());
  one(a, "/p/E", kReplies[3]);
  EXPECT_EQ(parents_by_letter(db), "A:- B:A C:B D:B ");
  EXPECT_EQ(parents_by_id(db), placed_afresh(db));
}

// A reply quotes the message exactly kConsidered places before it, the
// earliest it is matched against: each coming in a later packet than the
// rest still finds the other.
TEST_F(SqliteArchiveTest, PlacesAgainAsFarBackAsTheCandidatesReach) {
  constexpr int kLast = static_cast<int>(kConsidered) + 1;
  std::vector<std::string> texts(kLast + 1), froms(kLast + 1);
  std::vector<ArchiveMessage> all;
  for (int k = 0; k <= kLast; ++k) {
    std::string& text = texts[static_cast<size_t>(k)];
    if (k == kLast) text = "> w1a w1b w1c w1d\x01";
    for (const char c : {'a', 'b', 'c', 'd'}) {
      text += (c == 'a' ? "w" : " w") + std::to_string(k);
      text += c;
    }
    froms[static_cast<size_t>(k)] = "Person " + std::to_string(k);
    ArchiveMessage m = message("Edge", texts[static_cast<size_t>(k)],
                               0x1C6E0000 + ((k / 50) << 11) + ((k % 50) << 5));
    m.from = froms[static_cast<size_t>(k)];
    all.push_back(std::move(m));
  }
  const std::string quoted = message_id_of_hash(message_hash(all[1]));
  for (const int late : {1, kLast}) {
    SCOPED_TRACE("late " + std::to_string(late));
    const std::string path = tmp / ("late" + std::to_string(late) + ".db");
    for (const bool early : {true, false}) {
      SqliteArchive a;
      ASSERT_RUNS(a.open(path, true));
      ASSERT_RUNS(a.begin_packet(early ? "/p/EARLY" : "/p/LATE", "new"));
      for (int k = 0; k <= kLast; ++k) {
        if ((k == late) == early) continue;
        bool added = false;
        ASSERT_RUNS(a.add_message(all[static_cast<size_t>(k)], k + 1, 1, test_cp437(), added));
      }
      ASSERT_RUNS(a.commit());
    }
    const std::string placed = parents_by_id(path);
    EXPECT_NE(placed.find(message_id_of_hash(message_hash(all[kLast])) + "|" + quoted),
              std::string::npos);
    EXPECT_EQ(placed, placed_afresh(path));
  }
}

// An archive of version 3 gains the parents of the messages it holds.
TEST_F(SqliteArchiveTest, AnExportFindsTheParentsOfAVersion3Archive) {
  std::vector<ArchiveMessage> all;
  for (const Reply& r : kReplies) all.push_back(reply_message(r));
  {
    SqliteArchive a;
    ASSERT_RUNS(a.open(db, true));
    ASSERT_RUNS(a.begin_packet("/p/ALL", "new"));
    for (size_t i = 0; i < all.size(); ++i) {
      bool added = false;
      ASSERT_RUNS(a.add_message(all[i], static_cast<int64_t>(i + 1), 1, test_cp437(), added));
    }
    ASSERT_RUNS(a.commit());
  }
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "ALTER TABLE messages DROP COLUMN parent; DROP TABLE reply_prints; "
                         "PRAGMA user_version = 3",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  {  // without the code page, the texts cannot be fingerprinted: refused
    SqliteArchive a;
    EXPECT_TRUE(a.open(db, true).cannot_run());
  }
  SqliteArchive a;
  ASSERT_RUNS(a.open(db, true, &test_cp437()));
  EXPECT_EQ(query(db, "PRAGMA user_version"), "4\n");
  EXPECT_EQ(parents_by_letter(db), expected_parents());
}

TEST_F(SqliteArchiveTest, RefusesADatabaseOfAnotherSchema) {
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE mine(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
  }
  SqliteArchive a;
  const Result r = a.open(db, true);
  EXPECT_TRUE(r.cannot_run());
  EXPECT_NE(r.error.find("schema version 4"), std::string::npos) << r.error;

  SqliteArchive missing;
  EXPECT_TRUE(missing.open(tmp / "none.db", false).cannot_run());
}

TEST_F(SqliteArchiveTest, SearchFindsWordsAndRanksThem) {
  add_packet("/p/ONE",
             {message("Weather", "rain rain rain today", 0x1C6E4B5A),
              message("Sport", "the match had some rain", 0x1C6E4B5A),
              message("Older", "the match had some rain", 0x1B9FBF7D),
              message("Caf\x82 cr\x8Ame", "d\x82j\x85 vu", 0x1C6E4B5A)},
             4);
  SqliteArchive a;
  ASSERT_RUNS(a.open(db, false));
  std::vector<ArchiveHit> hits;
  ASSERT_RUNS(search(a, "rain", hits));
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].subject, "Weather");  // the word most often
  EXPECT_EQ(hits[1].subject, "Sport");    // equal rank: newest first
  EXPECT_EQ(hits[2].subject, "Older");
  EXPECT_EQ(hits[0].path, "/p/ONE");
  EXPECT_EQ(hits[0].kind, "new");
  EXPECT_EQ(hits[0].number, 1);
  EXPECT_EQ(hits[0].date, "1994-03-14T09:26:52");
  EXPECT_EQ(hits[0].from, "Alice Archer");
  EXPECT_EQ(hits[0].status, 36);
  EXPECT_EQ(hits[0].size, 101);
  const std::string b(kMatchBegin), e(kMatchEnd);
  EXPECT_EQ(hits[0].snippet, b + "rain" + e + " " + b + "rain" + e + " " + b + "rain" + e + " today");

  // Letters with diacritics match what people type, and the other way round.
  for (const char* q : {"cafe", "creme", "deja", "d\xC3\xA9j\xC3\xA0", "subject:caf\xC3\xA9"}) {
    hits.clear();
    ASSERT_RUNS(search(a, q, hits));
    ASSERT_EQ(hits.size(), 1u) << q;
    EXPECT_EQ(hits[0].subject, "Caf\xC3\xA9 cr\xC3\xA8me") << q;
  }

  // By date, newest first; at most a limit, with how many there are in all.
  hits.clear();
  int64_t total = 0;
  ASSERT_RUNS(search(a, "rain OR vu", hits, SearchOrder::kDate, 2, &total));
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(total, 4);
  EXPECT_EQ(hits[0].subject, "Weather");
  EXPECT_EQ(hits[1].subject, "Sport");
  // Filters alone: the text's beginning stands for the snippet.
  hits.clear();
  ASSERT_RUNS(search(a, "date:1993", hits));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].subject, "Older");
  EXPECT_EQ(hits[0].snippet, "the match had some rain");
}

// Words with symbols are found as typed, not as the letters the index
// keeps of them, alone and within phrases, prefixes, OR, NOT and fields.
TEST_F(SqliteArchiveTest, SearchFindsWordsWithSymbolsAsTyped) {
  add_packet("/p/ONE",
             {message("one", "I write C and nothing else", 0),
              message("two", "I write C++, and templates", 0),
              message("three", "C+++ is a typo", 0),
              message("four", "C# and .NET; ASP.NET too", 0),
              message("five", "mail x@y, version 3.5.1", 0),
              message("six", "version 13.5, mail wx@y", 0),
              message("seven", "don't\x01panic", 0),
              message("C++ news", "dont panic about c", 0)},
             8);
  SqliteArchive a;
  ASSERT_RUNS(a.open(db, false));
  const struct {
    const char* query;
    std::set<std::string> subjects;
  } cases[] = {
      {"C++", {"two", "C++ news"}},
      {"c", {"one", "two", "three", "four", "C++ news"}},  // the index's word, as before
      {"C#", {"four"}},
      {".NET", {"four"}},
      {"x@y", {"five"}},
      {"3.5", {"five"}},
      {"don't", {"seven"}},
      {"\"don't panic\"", {"seven"}},  // across a line end
      {"\"write C++\"", {"two"}},
      {"C+*", {"two", "three", "C++ news"}},
      {"C++ OR C#", {"two", "four", "C++ news"}},
      {"c -C++", {"one", "three", "four"}},
      {"subject:C++", {"C++ news"}},
      {"-subject:C++ C++", {"two"}},
      {"x@y OR 3.5 OR conf:nothing", {"five"}},
  };
  for (const auto& c : cases) {
    std::vector<ArchiveHit> hits;
    ASSERT_RUNS(search(a, c.query, hits));
    std::set<std::string> subjects;
    for (const ArchiveHit& h : hits) subjects.insert(h.subject);
    EXPECT_EQ(subjects, c.subjects) << c.query;
  }
}

// Each message's length in words, kept packed for ranking: packet by
// packet as the export indexes, or all at once when an archive made
// without it is first exported into. Both give the same table, the index's
// own counts, and a search ranks the same with it, without it and after.
TEST_F(SqliteArchiveTest, KeepsTheLengthsOfTheMessagesForRanking) {
  add_packet("/p/ONE", {message("Rain", "rain and more rain", 0), message("Sun", "sun, rain", 0),
                        message("Modems", "the modem modest", 0)},
             3);
  add_packet("/p/TWO", {message("Rain again", "rain rain rain on the modem all week long", 0),
                        message("Empty", "", 0)},
             2);
  const std::string kept = query(db, "SELECT block, hex(words) FROM message_words");
  // Words of all five columns; four bytes a message from id 0, one more
  // than its words, 0 for an id no message has.
  EXPECT_EQ(kept.substr(0, 2 + 16), "0|00000000" + std::string("0A000000"));
  EXPECT_EQ(kept.size(), 2 + 2 * 4 * 1024 + 1);
  auto results = [&] {
    SqliteArchive a;
    std::string lines;
    EXPECT_FALSE(a.open(db, false).cannot_run());
    for (const char* q : {"rain", "mod*", "\"the modem\"", "rain OR sun"}) {
      std::vector<ArchiveHit> hits;
      EXPECT_FALSE(search(a, q, hits, SearchOrder::kRank, 2).cannot_run());
      for (const ArchiveHit& h : hits) lines += q + (" " + h.subject) + "\n";
    }
    return lines;
  };
  const std::string ranked = results();
  EXPECT_NE(ranked.find("rain Rain again\n"), std::string::npos) << ranked;
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "DROP TABLE message_words", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
  }
  EXPECT_EQ(results(), ranked);
  {
    SqliteArchive a;
    ASSERT_RUNS(a.open(db, true));
  }
  EXPECT_EQ(query(db, "SELECT block, hex(words) FROM message_words"), kept);
  EXPECT_EQ(results(), ranked);
}

// A page of the best matches of words alone is picked apart from the
// matches in all, which SQL orders: it is their first page, ties ordered
// by date and then as added, snippets and count alike.
TEST_F(SqliteArchiveTest, APageOfTheBestIsTheFirstPageOfAll) {
  std::vector<ArchiveMessage> messages;
  std::vector<std::string> numbered;
  const char* texts[] = {"rain modem rain", "modest modem", "rain", "the rain and the sun",
                         "sun sun modem"};
  for (int i = 0; i < 200; ++i) {
    std::string text = texts[i % std::size(texts)];
    text += ' ';
    text += std::to_string(i);
    numbered.push_back(text);
  }
  for (int i = 0; i < 200; ++i) {
    // Texts repeat, as do dates: many matches tie on both.
    ArchiveMessage m = message(i % 7 ? "Weather" : "Modems", numbered[static_cast<size_t>(i)],
                               0x1C6E4B5A + (i % 4) * 0x100000);
    m.from = i % 3 ? "Kees Bos" : "Anna Vos";
    messages.push_back(m);
  }
  {
    SqliteArchive a;
    ASSERT_RUNS(a.open(db, true));
    ASSERT_RUNS(a.begin_packet("/p/ONE", "new"));
    for (size_t i = 0; i < messages.size(); ++i) {
      bool added = false;
      ASSERT_RUNS(a.add_message(messages[i], static_cast<int64_t>(i) + 1, 1, test_cp437(), added));
    }
    ASSERT_RUNS(a.commit());
  }
  SqliteArchive a;
  ASSERT_RUNS(a.open(db, false));
  auto line = [](const ArchiveHit& h) { return std::to_string(h.number) + " " + h.snippet; };
  for (const char* q : {"rain", "mod*", "\"the rain\"", "from:kees", "sun OR modem", "rain -sun",
                        "subject:modems"}) {
    std::vector<ArchiveHit> all;
    ASSERT_RUNS(search(a, q, all));
    ASSERT_GT(all.size(), 5u) << q;
    for (int64_t limit : {1, 3, 20, 500}) {
      std::vector<ArchiveHit> page;
      int64_t total = 0;
      ASSERT_RUNS(search(a, q, page, SearchOrder::kRank, limit, &total));
      EXPECT_EQ(total, static_cast<int64_t>(all.size())) << q;
      ASSERT_EQ(page.size(), std::min(all.size(), static_cast<size_t>(limit))) << q;
      for (size_t i = 0; i < page.size(); ++i) EXPECT_EQ(line(page[i]), line(all[i])) << q << " " << i;
    }
  }
}

}  // namespace
}  // namespace pkt
