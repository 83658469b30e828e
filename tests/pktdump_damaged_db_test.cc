// Databases that are not pktdump's, or are damaged, where stats and search
// read an archive and where export html keeps its index: each refused in
// pktdump's words (the file, then what is wrong with it), status 2, and a
// file left as it was. POSIX only (the sqlite3 program makes them).
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "dump_fixtures.h"

namespace pkt::test {
namespace {

namespace fs = std::filesystem;

const std::string kSample = std::string(EXAMPLES_DIR) + "/SAMPLE";

void sql(const std::string& path, const std::string& statements) {
  const Outcome o = run("/usr/bin/sqlite3", {path, statements});
  ASSERT_EQ(o.status, 0) << o.err;
}

struct Damage {
  const char* what;
  void (*make)(const std::string& path);
  // The words after "pktdump: PATH: ", for stats (null: stats takes it
  // for a packet), search and export html.
  const char* stats;
  const char* search;
  const char* html;
};

const Damage kDamages[] = {
    {"a directory", [](const std::string& p) { fs::create_directory(p); }, nullptr,
     "Is a directory", "Is a directory"},
    {"another program's database",
     [](const std::string& p) { sql(p, "CREATE TABLE notes(x); INSERT INTO notes VALUES (1);"); },
     "not a pktdump archive (no table messages)",
     "not a pktdump archive of schema version 4 (user_version 0)",
     "not a pktdump archive (user_version 0, and tables of its own)"},
    {"tables of pktdump's names without their columns",
     [](const std::string& p) {
       sql(p, "CREATE TABLE messages(id INTEGER PRIMARY KEY); PRAGMA user_version = 2;");
     },
     "not a pktdump archive (no column conference)",
     "not a pktdump archive (no table messages_fts)", "not a pktdump archive (no table texts)"},
    {"bytes that are no database",
     [](const std::string& p) {
       write_file(p, std::string("SQLite format 3") + '\0' + std::string(200, 'x'));
     },
     "not an SQLite database", "not an SQLite database", "not an SQLite database"},
};

TEST(DamagedDatabase, IsRefusedInPktdumpsWordsAndLeftAsItWas) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    TempDir dir;
    const std::string db = dir / "archive.db";
    d.make(db);
    Outcome o;
    if (d.stats) {
      o = run(kPktdump, {"stats", db});
      EXPECT_EQ(o.status, 2);
      EXPECT_EQ(o.err, "pktdump: " + db + ": " + d.stats + "\n");
    }
    o = run(kPktdump, {"search", db, "hello"});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "pktdump: " + db + ": " + d.search + "\n");

    const std::string site = dir / "site", index = site + "/pktdump-site.sqlite";
    fs::create_directory(site);
    d.make(index);
    const bool file = fs::is_regular_file(index);
    const std::string before = file ? read_file(index) : "";
    o = run("/usr/bin/env", {"PATH=/usr/bin:/bin", kPktdump, "export", "html", site, kSample});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "pktdump: " + index + ": " + d.html + "\n");
    if (file) {
      EXPECT_EQ(read_file(index), before);
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(site)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"pktdump-site.sqlite"});
  }
}

}  // namespace
}  // namespace pkt::test
