// The website's own search index: static files under DIR/search/ that the
// search page's script (site_search_script.h) fetches by plain GET, a few
// small files a query, so any web server serves it.
//
// Messages are numbered 0, 1, 2... in the order they are added, across
// exports: a number is a message's place in the index for good.
//
//   search/meta.json      {"version":1,"docs":N,"shards":512,"records":64,
//                          "years":["1993","1994"]}: how many messages,
//                          how the files are cut, and the years that have
//                          dated messages (what an open date range spans)
//   search/t/NNN.txt      postings, one term a line, sorted:
//                          KIND TAB TERM TAB NUMBERS
//                          NUMBERS are the messages holding the term in
//                          rising order, as base-36 differences from the
//                          one before (the first from 0), comma-separated
//   search/r/N.json       the messages N*64 to N*64+63, a JSON array with
//                          one per line: [hash, conference, folder,
//                          conversation, date, from, to, subject, excerpt]
//
// Kinds: "a" a word anywhere (text, from, to, subject, conference), "f",
// "t", "s" a word of from, to, subject; "A", "F", "T", "S" two words side
// by side, joined by a blank (what a phrase is found by); "c" a conference
// name as search_fold() leaves it; "y", "m", "d" a year, month or day
// (1994, 1994-03, 1994-03-15). Words are those of search_words().
//
// A term's file is shard_of(kind, term): a word is placed by its first
// three characters, so that every word a prefix of three or more
// characters begins is in one file, and a pair likewise by its first word
// and the first three characters of its second ("a phr"* is one file);
// every other term by the whole of it.
//
// Adding messages rewrites only the files their terms and records fall
// in: each is read, merged and written anew under a temporary name, then
// renamed into place. Postings are gathered in memory up to a budget, then
// merged into their files, so memory stays bounded whatever the export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "read/result.h"

namespace pkt {

constexpr uint32_t kSearchShards = 512;
constexpr uint32_t kSearchRecordsPerFile = 64;

// One message as the index takes it; every text UTF-8.
struct SearchRow {
  std::string hash;          // its Message-ID's digits: m/HHH.html#HASH
  std::string conference;    // the conference's shown name
  std::string folder;        // the conference's folder: FOLDER/t/CONV.html
  std::string conversation;  // the conversation's hash
  std::string date;          // ISO 8601 (YYYY-MM-DD...), or empty for none
  std::string from, to, subject;
  std::string text;
};

// The file (0 to kSearchShards - 1) that holds a term of a kind.
uint32_t shard_of(char kind, std::string_view term);

class SiteSearchIndex {
 public:
  static constexpr size_t kDefaultBudget = size_t{96} << 20;

  // The index of the site at `site_dir`; `budget` bounds the bytes of
  // postings held before they are merged into their files.
  explicit SiteSearchIndex(std::string site_dir, size_t budget = kDefaultBudget);

  // Reads what an earlier export left (meta.json and the record file
  // still being filled), or starts an empty index.
  Result open();
  // Adds the messages of this export, each once, in the order they are to
  // be listed (newest last).
  Result add(const SearchRow& row);
  // Writes what is held, then meta.json.
  Result finish();

 private:
  Result flush_postings();
  Result merge_shard(uint32_t shard, const std::vector<const std::string*>& keys);
  Result flush_records();
  Result write_file(const std::string& path, const std::string& text);

  std::string dir_;  // DIR/search
  size_t budget_;
  uint32_t docs_ = 0;
  std::set<std::string> years_;
  // "KIND\tTERM" to the new messages holding it, and what they weigh.
  std::unordered_map<std::string, std::vector<uint32_t>> postings_;
  size_t held_ = 0;
  // The lines of the record file being filled, from its first message.
  std::vector<std::string> records_;
};

}  // namespace pkt
