// The website's own search index: static files under DIR/search/ that the
// search page's script (site_search_script.h) fetches by plain GET, a few
// small files a query, so any web server serves it.
//
// Messages are numbered 0, 1, 2... in the order they are added, across
// exports: a number is a message's place in the index for good.
//
//   search/meta.json      {"version":2,"docs":N,"shards":2048,"records":32,
//                          "generations":[0,1],"present":["HEX","HEX"],
//                          "years":["1993","1994"]}: how many messages, how
//                          the files are cut, the generations of postings
//                          and for each the files it has (512 hexadecimal
//                          digits, digit i bit b for file 4i+b: a reader
//                          asks for no file that is not there), and the
//                          years that have dated messages (what an open
//                          date range spans)
//   search/t/NNNN-G.txt   postings of file NNNN in generation G, one term a
//                          line, sorted:
//                          KIND TAB TERM TAB NUMBERS
//                          NUMBERS are the messages holding the term in
//                          rising order, as differences from the one
//                          before (the first from 0) in base 32, each
//                          digit one of "0-9a-v" where it is a number's
//                          last and of "w-zA-Z-_" where more follow
//   search/r/N.json       the messages N*32 to N*32+31, a JSON array with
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
// Each export writes its postings as a generation of its own, so that a
// small export writes small files and leaves the others as they are,
// however common its words: a term's messages are those of its line in
// each generation's file, one generation after the other (a later one
// holds later messages). Past kMaxGenerations, an export merges them all
// into one. Files are written under a temporary name and renamed into
// place; meta.json last, so that a reader never meets a generation that
// is not whole, and the files of merged generations are removed after it.
// An index of version 1 (its numbers base-36 and comma-separated) is
// dropped by the first export that meets it, and made anew.
// Postings are gathered in memory up to a budget, then merged into their
// files of the export's generation, so memory stays bounded whatever the
// export.
// The files of postings are shared out among a few threads, each of which
// reads every message of a batch and keeps the terms of its own files
// alone: no term is ever handed from one thread to another.
#pragma once

#include <cstddef>
#include <bitset>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "read/result.h"

namespace pkt {

constexpr uint32_t kSearchShards = 2048;
constexpr uint32_t kSearchRecordsPerFile = 32;
constexpr size_t kMaxGenerations = 8;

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

class SearchPostings;

class SiteSearchIndex {
 public:
  static constexpr size_t kDefaultBudget = size_t{128} << 20;
  // The text of the messages taken in before their terms are gathered.
  static constexpr size_t kBatch = size_t{4} << 20;

  // The index of the site at `site_dir`; `budget` bounds the bytes of
  // postings held before they are merged into their files; `threads`
  // gather them side by side, each for its own files of postings, from
  // batches of `batch` bytes of text.
  SiteSearchIndex(std::string site_dir, size_t budget = kDefaultBudget, size_t threads = 4,
                  size_t batch = kBatch);
  ~SiteSearchIndex();
  SiteSearchIndex(const SiteSearchIndex&) = delete;
  SiteSearchIndex& operator=(const SiteSearchIndex&) = delete;

  // Reads what an earlier export left (meta.json and the record file
  // still being filled), or starts an empty index.
  Result open();
  // Adds the messages of this export, each once, in the order they are to
  // be listed (newest last).
  Result add(const SearchRow& row);
  // Writes what is held, then meta.json.
  Result finish();
  // How many messages the index held when opened: the first that many of
  // the site's, in the order they were added.
  uint32_t docs() const { return docs_; }

 private:
  // Hands the batch to the threads, which work on it while the next one
  // is taken in, once they are done with the one before.
  Result hand_on_batch();
  Result wait_for_parts();
  // Has every part gather the terms of `working_`, numbered from `first`,
  // and with `all` merge what it holds into its files.
  Result run_parts(uint32_t first, bool all);
  Result drop_earlier_form();
  // Merges every generation into the one after this export's.
  Result merge_generations();
  Result flush_records();
  Result write_file(const std::string& path, const std::string& text);

  std::string dir_;  // DIR/search
  size_t batch_limit_;
  uint32_t docs_ = 0;
  uint32_t added_ = 0;
  std::vector<uint32_t> generations_;  // those meta.json lists
  std::vector<std::bitset<kSearchShards>> present_;  // the files of each
  uint32_t generation_ = 0;            // this export's
  std::set<std::string> years_;
  std::vector<std::unique_ptr<SearchPostings>> parts_;
  // The messages taken in since the parts last ran, the first numbered
  // batch_first_.
  std::vector<SearchRow> batch_;
  // The batch the threads work on (by worker_), and its messages' words.
  std::vector<SearchRow> working_;
  std::vector<std::string> words_;
  std::thread worker_;
  Result worker_result_;
  size_t batch_bytes_ = 0;
  uint32_t batch_first_ = 0;
  // The lines of the record file being filled, from its first message.
  std::vector<std::string> records_;
};

}  // namespace pkt
