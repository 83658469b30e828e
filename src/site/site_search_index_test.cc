/*
 * Each test writes an index into a temporary site through write_index (open, add every row,
 * finish) and reads the files back the way the page's script does. postings() gathers a term's
 * numbers from its line in every generation's file, and files_of() takes every file with its
 * bytes, so runs that differ in threads, batches, budget or how the messages are split over
 * exports can be compared whole. The tests cover each kind of term, meta.json and its present
 * digits, the record files, an export that touches only its own generation, the merge after too
 * many generations, numbers of several widths, a version 1 index made anew, and a meta.json
 * without the index's fields refused.
 */
#include "site/site_search_index.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "feed/export_test_util.h"

namespace pkt {
namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened reads as an empty string, since streaming from the
// unopened buffer inserts nothing; postings() relies on this to pass over generations that were
// never written.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Shard 7 of generation 1 gives "search/t/0007-1.txt", the shard padded to four digits; the
// longest name, with a ten-digit generation, is 28 characters and fits the 32-byte buffer.
std::string shard_file(uint32_t shard, uint32_t generation) {
  char name[32];
  std::snprintf(name, sizeof name, "search/t/%04u-%u.txt", shard, generation);
  return name;
}

// The messages holding a term, as the page's script reads them: its line
// in each generation there is, one after the other.
std::vector<uint32_t> postings(const TempDir& site, char kind, const std::string& term) {
  std::vector<uint32_t> ids;
  // Generations 0 to 19 are tried, which covers every generation these tests reach (the merge test
  // ends at 9); absent ones read empty and hold no key.
  for (uint32_t g = 0; g < 20; ++g) {
    const std::string text = read(site / shard_file(shard_of(kind, term), g));
    const std::string key = std::string{kind, '\t'} + term + '\t';
    // The key is matched only at the start of the file or right after a newline, so it matches
    // only at the beginning of a whole line.
    const size_t at = text.starts_with(key) ? 0 : text.find('\n' + key);
    if (at == std::string::npos) continue;
    // Steps past the newline when the key was found after one.
    const size_t from = at + (at == 0 ? 0 : 1) + key.size();
    // On a last line with no newline, find returns npos and substr takes the rest of the file.
    const std::string numbers = text.substr(from, text.find('\n', from) - from);
    const std::string_view digits =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
    // Both start at 0 in every generation, since each generation's first difference is taken from
    // 0.
    uint32_t last = 0, n = 0;
    for (char c : numbers) {
      const size_t d = digits.find(c);
      EXPECT_NE(d, std::string_view::npos) << numbers;
      // A character's place in digits, modulo 32, is its digit value; places 32 and up mean more
      // digits follow. For "x8", x at place 33 adds 1 and goes on, then 8 ends the number: 1*32+8
      // = 40.
      n = n * 32 + static_cast<uint32_t>(d % 32);
      if (d < 32) {
        ids.push_back(last += n);
        n = 0;
      }
    }
  }
  return ids;
}

// Every row shares one hash, the conference GENERAL and the recipient All, so the 'c' term general
// and the 'a' word general belong to every message; the date defaults to 1994-03-15.
SearchRow row(std::string from, std::string subject, std::string text, std::string date = "1994-03-15") {
  return {.hash = "0123456789abcdef0123456789abcdef", .conference = "GENERAL", .folder = "general-1",
          .conversation = "c0ffee", .date = std::move(date), .from = std::move(from), .to = "All",
          .subject = std::move(subject), .text = std::move(text)};
}

// One export: open, add each row, finish, with one thread unless asked; an ASSERT failure returns
// from this helper and fails the test.
void write_index(const TempDir& site, const std::vector<SearchRow>& rows,
                 size_t budget = SiteSearchIndex::kDefaultBudget, size_t threads = 1,
                 size_t batch = SiteSearchIndex::kBatch) {
  SiteSearchIndex index(site.path.string(), budget, threads, batch);
  ASSERT_FALSE(index.open().cannot_run());
  for (const SearchRow& r : rows) ASSERT_FALSE(index.add(r).cannot_run());
  ASSERT_FALSE(index.finish().cannot_run());
}

// Relative path to bytes, so comparing two maps checks both which files exist and what each holds.
std::map<std::string, std::string> files_of(const TempDir& site) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(site.path)) {
    if (e.is_regular_file()) out[fs::relative(e.path(), site.path).string()] = read(e.path());
  }
  return out;
}

TEST(SiteSearchIndex, HoldsWhatAQueryNeeds) {
  TempDir site;
  write_index(site, {row("Anna Smith", "C++ templates", "I write C++ every day."),
                     row("Bob", "Re: C++ templates", "Ask Anna about C, not C++", ""),
                     row("Carl", "Müller", "Plain C and a quoted \"line\"\n", "1995-01-02")});
  // "C++" keeps its plus signs as one word and is not the word c; "C," in the second row is
  // trimmed to c.
  EXPECT_EQ(postings(site, 'a', "c++"), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(postings(site, 'a', "c"), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(postings(site, 'f', "anna"), (std::vector<uint32_t>{0}));
  // Anna sends message 0 and is a word of message 1's text: 'a' holds both, 'f' only the sender.
  EXPECT_EQ(postings(site, 'a', "anna"), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(postings(site, 'A', "write c++"), (std::vector<uint32_t>{0}));
  EXPECT_EQ(postings(site, 'S', "c++ templates"), (std::vector<uint32_t>{0, 1}));
  // The subject Müller is folded to muller.
  EXPECT_EQ(postings(site, 's', "muller"), (std::vector<uint32_t>{2}));
  EXPECT_EQ(postings(site, 'c', "general"), (std::vector<uint32_t>{0, 1, 2}));
  // Message 1 is undated and gives no date terms, so 1994-03 holds message 0 alone.
  EXPECT_EQ(postings(site, 'm', "1994-03"), (std::vector<uint32_t>{0}));
  EXPECT_EQ(postings(site, 'd', "1995-01-02"), (std::vector<uint32_t>{2}));

  const std::string meta = read(site / "search/meta.json");
  EXPECT_TRUE(meta.starts_with("{\"version\":2,\"docs\":3,\"shards\":2048,\"records\":32,"
                               "\"generations\":[0],\"present\":[\""))
      << meta;
  // Only dated messages give years: 1994 and 1995, none for the empty date.
  EXPECT_TRUE(meta.ends_with("\"],\"years\":[\"1994\",\"1995\"]}\n")) << meta;
  // The files the meta says generation 0 has are those there are.
  const size_t hex = meta.find("\"present\":[\"") + 12;
  for (uint32_t shard = 0; shard < kSearchShards; ++shard) {
    // File s is bit s%4 of digit s/4: shard 6 is bit 2 of the second digit.
    const int digit = std::stoi(meta.substr(hex + shard / 4, 1), nullptr, 16);
    EXPECT_EQ(((digit >> (shard % 4)) & 1) != 0, fs::exists(site / shard_file(shard, 0))) << shard;
  }
  // Messages 0 to 31 share r/0.json, so all three records are here, their fields in the array's
  // order.
  const std::string records = read(site / "search/r/0.json");
  EXPECT_NE(records.find("[\"0123456789abcdef0123456789abcdef\",\"GENERAL\",\"general-1\",\"c0ffee\","
                         "\"1994-03-15\",\"Anna Smith\",\"All\",\"C++ templates\","
                         "\"I write C++ every day.\"]"),
            std::string::npos);
  EXPECT_NE(records.find("\"\",\"Bob\""), std::string::npos);  // undated
  // Quotes are escaped as JSON, the text's closing newline is not in the stored excerpt, and the
  // array's closing bracket stands on a line of its own after the last record.
  EXPECT_NE(records.find("\"Plain C and a quoted \\\"line\\\"\"]\n]\n"), std::string::npos);
}

TEST(SiteSearchIndex, ThreadsBatchesAndSmallBudgetWriteTheSameFiles) {
  // Threads that share out the files and take the messages a batch at a
  // time, merging postings into their files many times over, must come to
  // what one thread merging once at the end writes.
  std::vector<SearchRow> rows;
  // Seven senders, eleven subjects, thirteen words and dates over ten years and nine months spread
  // the terms over many files.
  for (int i = 0; i < 150; ++i) {
    rows.push_back(row("Author " + std::to_string(i % 7), "Subject " + std::to_string(i % 11),
                       "word" + std::to_string(i % 13) + " common text " + std::to_string(i),
                       "199" + std::to_string(i % 10) + "-0" + std::to_string(1 + i % 9) + "-15"));
  }
  TempDir once, often;
  write_index(once, rows);
  // A 16 KiB budget, three threads and 500-byte batches force many merges into the files and many
  // batches handed on.
  write_index(often, rows, 16384, 3, 500);
  EXPECT_EQ(files_of(once), files_of(often));
}

TEST(SiteSearchIndex, AnExportWritesOnlyItsOwnGenerationAndRecords) {
  TempDir site;
  std::vector<SearchRow> rows;
  // 70 messages fill r/0.json and r/1.json and put 64 to 69 in r/2.json.
  for (int i = 0; i < 70; ++i) {
    rows.push_back(row("Anna", "Topic " + std::to_string(i), "text number " + std::to_string(i)));
  }
  write_index(site, rows);
  // Every file is dated a day back, so any file the second export writes shows another time.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
  for (const auto& e : fs::recursive_directory_iterator(site.path)) {
    if (e.is_regular_file()) fs::last_write_time(e.path(), old_time);
  }

  SearchRow added = row("Zed", "Qq", "zyzzyva quokka", "1995-01-02");
  added.to = "Yan";
  // The second export adds message 70, which belongs in r/2.json (70/32 = 2) and whose terms make
  // generation 1.
  write_index(site, {added});

  // Only meta.json, the record file being filled and generation 1's file of each term of the new
  // message may change; no generation 0 file or full record file is written again.
  std::set<std::string> expected = {"search/meta.json", "search/r/2.json"};
  const std::pair<char, std::string> kTerms[] = {
      {'a', "zyzzyva"}, {'a', "quokka"}, {'a', "zed"},     {'a', "yan"},
      {'a', "qq"},      {'a', "general"}, {'A', "zyzzyva quokka"},
      {'f', "zed"},     {'t', "yan"},     {'s', "qq"},     {'c', "general"},
      {'y', "1995"},    {'m', "1995-01"}, {'d', "1995-01-02"}};
  // Terms that share a file give it once in the set.
  for (const auto& [kind, term] : kTerms) expected.insert(shard_file(shard_of(kind, term), 1));
  std::set<std::string> changed;
  for (const auto& e : fs::recursive_directory_iterator(site.path)) {
    if (e.is_regular_file() && fs::last_write_time(e.path()) != old_time) {
      changed.insert(fs::relative(e.path(), site.path).string());
    }
  }
  EXPECT_EQ(changed, expected);

  // general counts all 71 messages over both generations, anna only the first export's 70, and the
  // new message keeps the number 70 after them.
  EXPECT_EQ(postings(site, 'a', "general").size(), 71u);
  EXPECT_EQ(postings(site, 'f', "anna").size(), 70u);
  EXPECT_EQ(postings(site, 'a', "zyzzyva"), (std::vector<uint32_t>{70}));
}

TEST(SiteSearchIndex, ManyExportsMergeIntoOneGeneration) {
  // Nine exports: the ninth finds more generations than it keeps and
  // merges them all into one, which must hold what one export writes.
  std::vector<SearchRow> rows;
  for (int i = 0; i < 27; ++i) {
    rows.push_back(row("Author " + std::to_string(i % 4), "Subject " + std::to_string(i % 5),
                       "common words and word" + std::to_string(i)));
  }
  TempDir site, once;
  for (size_t e = 0; e < 9; ++e) {
    write_index(site, std::vector<SearchRow>(rows.begin() + 3 * e, rows.begin() + 3 * e + 3));
  }
  write_index(once, rows);
  // After eight exports generations 0 to 7 exist; the ninth, which would write 8, merges every
  // generation into 9, the one after its own, and meta.json lists that one alone.
  EXPECT_NE(read(site / "search/meta.json").find("\"generations\":[9],"), std::string::npos);
  std::map<std::string, std::string> merged, single;
  for (const auto& [name, text] : files_of(site)) {
    if (!name.starts_with("search/t/")) continue;
    EXPECT_TRUE(name.ends_with("-9.txt")) << name;
    // Dropping the six characters of "-9.txt" (or of "-0.txt" below) leaves the shard's name, so
    // the merged files compare with those of one export.
    merged[name.substr(0, name.size() - 6)] = text;
  }
  for (const auto& [name, text] : files_of(once)) {
    if (name.starts_with("search/t/")) single[name.substr(0, name.size() - 6)] = text;
  }
  EXPECT_EQ(merged, single);
  EXPECT_EQ(postings(site, 'a', "common").size(), 27u);
}

TEST(SiteSearchIndex, NumbersOfEveryWidthFollowOneAnother) {
  // 0, 40 and 1100: differences of one, two and three digits, with no
  // separator; the page's script reads the same line (site_search_test).
  std::vector<SearchRow> rows;
  // 1101 messages, quokka in 0, 40 and 1100 only.
  for (int i = 0; i <= 1100; ++i) {
    rows.push_back(row("Anna", "Topic", i == 0 || i == 40 || i == 1100 ? "quokka" : "filler"));
  }
  TempDir site;
  write_index(site, rows);
  // Differences 0, 40 and 1060: 0 is "0"; 40 = 1*32+8 is "x8"; 1060 = (1*32+1)*32+4 is "xx4", x
  // being the digit 1 with more to follow.
  EXPECT_NE(read(site / shard_file(shard_of('a', "quokka"), 0)).find("a\tquokka\t0x8xx4\n"),
            std::string::npos);
  // Every message but those three holds filler: 1101 - 3 = 1098 of them, the last 1099.
  EXPECT_EQ(postings(site, 'a', "filler").size(), 1098u);
  EXPECT_EQ(postings(site, 'a', "filler").back(), 1099u);
}

TEST(SiteSearchIndex, AnIndexOfTheFirstFormIsMadeAnew) {
  TempDir site;
  fs::create_directories(site.path / "search/t");
  // A version 1 meta claiming 40 messages, beside a line of the first form with comma-separated
  // numbers.
  std::ofstream(site / "search/meta.json")
      << "{\"version\":1,\"docs\":40,\"shards\":2048,\"records\":32,\"generations\":[0],"
         "\"present\":[],\"years\":[]}\n";
  std::ofstream(site / shard_file(shard_of('a', "quokka"), 0)) << "a\tquokka\t0,1,z\n";
  SiteSearchIndex index(site.path.string());
  ASSERT_FALSE(index.open().cannot_run());
  EXPECT_EQ(index.docs(), 0u);  // every message comes again
  ASSERT_FALSE(index.add(row("Anna", "Topic", "quokka")).cannot_run());
  ASSERT_FALSE(index.finish().cannot_run());
  // Only the new message 0 holds quokka: the old line was not read as numbers.
  EXPECT_EQ(postings(site, 'a', "quokka"), (std::vector<uint32_t>{0}));
  EXPECT_TRUE(read(site / "search/meta.json").starts_with("{\"version\":2,\"docs\":1,"));
}

TEST(SiteSearchIndex, RefusesAnIndexItDidNotWrite) {
  TempDir site;
  fs::create_directories(site.path / "search");
  // An object without the index's fields makes open() report that it cannot run.
  std::ofstream(site / "search/meta.json") << "{}";
  SiteSearchIndex index(site.path.string());
  EXPECT_TRUE(index.open().cannot_run());
}

}  // namespace
}  // namespace pkt
