// Arbitrary bytes as a query of pktdump search, translated and run on a
// small archive in memory. Checked on every input:
//
// - Translating never fails without one line that says why.
// - The SQL condition is made of the translation's own words alone: not a
//   byte of the query is pasted into it (no quote can be), and it has as
//   many places ("?") as values bound to them.
// - The archive runs what was translated without an error: the FTS5
//   expression is always one FTS5 can parse, and the condition SQL that
//   SQLite can prepare, whatever the query held.
// - The query's words are the index's words: letters and digits folded to
//   lower case (every byte outside ASCII a letter).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/query.h"
#include "archive/sqlite_archive.h"
#include "fuzz_check.h"
#include "platform/cp437.h"

namespace {

using namespace pkt;
using fuzz::require;

Cp437 cp;
SqliteArchive archive;

// What the translation writes into a condition: its SQL and nothing else.
bool is_sql_of_ours(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view(" _.,()?=<>!&").find(c) != std::string_view::npos;
}

void add(std::string_view from, std::string_view subject, std::string_view text, int number) {
  ArchiveMessage m;
  m.from = from;
  m.to = "All";
  m.subject = subject;
  m.conference = "GENERAL";
  m.stored_date = "0x00000000";
  m.text = text;
  bool added = false;
  require(!archive.add_message(m, number, 1, cp, added).cannot_run(), "a message is added");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  require(!load_cp437(cp), "code page 437 can be loaded");
  require(!archive.open(":memory:", true).cannot_run(), "an archive in memory opens");
  require(!archive.begin_packet("/p/Q", "new").cannot_run(), "a packet begins");
  add("Alice", "C++ templates", "I don't like C++.\x01Mail x@y about 3.5.", 1);
  add("Bob", "Re: C++ templates", "Caf\x82 .NET, C# and c.", 2);
  require(!archive.commit().cannot_run(), "the packet is committed");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view query(reinterpret_cast<const char*>(data), size);
  SqlQuery sql;
  std::string error;
  if (!translate_query(query, sql, error)) {
    require(!error.empty(), "a query refused says why");
    return 0;
  }
  require(!sql.match.empty() || !sql.where.empty(), "a query translated looks for something");
  size_t places = 0;
  for (char c : sql.where) {
    require(is_sql_of_ours(c), "the condition holds no byte of the query");
    places += c == '?';
  }
  require(places == sql.params.size(), "a value for every place, and a place for every value");
  for (const std::string& word : sql.words) {
    require(!word.empty(), "no word is empty");
    for (char c : word) {
      const auto b = static_cast<uint8_t>(c);
      require((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b >= 0x80,
              "a word is the index's: letters and digits in lower case");
    }
  }
  int64_t total = 0;
  const Result r = archive.search(sql, SearchOrder::kRank, 5, [](const ArchiveHit&) {}, total);
  if (r.cannot_run()) std::printf("%s\n", r.error.c_str());
  require(!r.cannot_run(), "the archive runs what was translated");
  return 0;
}
