#include "site/site_search_index.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>

#include "platform/directory.h"
#include "platform/file.h"
#include "site/html_page_file.h"
#include "site/search_terms.h"
#include "site/search_words.h"

namespace pkt {

namespace {

constexpr size_t kExcerpt = 240;  // bytes of text a result shows
constexpr std::string_view kMetaStart = "{\"version\":2,";

Result read_whole(const std::string& path, std::string& text, bool& there) {
  text.clear();
  if (SysError e = path_exists(path, there); e) return cannot_run(path, e);
  if (!there) return {};
  File f;
  if (SysError e = open_existing(path, Access::kReadRegular, f); e) return cannot_run(path, e);
  int64_t size = 0;
  if (SysError e = file_size(f, size); e) return cannot_run(path, e);
  text.resize(static_cast<size_t>(size));
  if (SysError e = read_exact_at(f, 0, reinterpret_cast<uint8_t*>(text.data()), text.size()); e) {
    return cannot_run(path, e);
  }
  return {};
}

void put_json_string(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", b);
      out += hex;
    } else {
      out += c;
    }
  }
  out += '"';
}

// The text's beginning with its blanks run together, cut between characters.
std::string excerpt(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      blank = !out.empty();
      continue;
    }
    if (out.size() >= kExcerpt) {
      while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
      if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
      return out + "…";
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// A message number's difference from the one before in base 32, most
// significant digit first: the last digit from the first half of
// kDigits, those before it from the second, so that a number ends where
// its digit does, with no separator between numbers (a third of the
// postings' bytes, when they were comma-separated).
constexpr std::string_view kDigits =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";

void put_number(std::string& out, uint32_t n) {
  char digits[8];
  size_t k = 0;
  digits[k++] = kDigits[n % 32];
  for (n /= 32; n > 0; n /= 32) digits[k++] = kDigits[32 + n % 32];
  while (k > 0) out += digits[--k];
}

std::string encode(const std::vector<uint32_t>& ids) {
  std::string out;
  uint32_t last = 0;
  for (uint32_t id : ids) {
    put_number(out, id - last);
    last = id;
  }
  return out;
}

constexpr std::array<int8_t, 256> kDigitValue = [] {
  std::array<int8_t, 256> values{};
  values.fill(-1);
  for (size_t i = 0; i < kDigits.size(); ++i) {
    values[static_cast<unsigned char>(kDigits[i])] = static_cast<int8_t>(i);
  }
  return values;
}();

// False for a character that is no digit of kDigits.
bool decode(std::string_view text, std::vector<uint32_t>& ids) {
  uint32_t at = 0, n = 0;
  for (char c : text) {
    const int d = kDigitValue[static_cast<unsigned char>(c)];
    if (d < 0) return false;
    n = n * 32 + static_cast<uint32_t>(d % 32);
    if (d < 32) {
      at += n;
      ids.push_back(at);
      n = 0;
    }
  }
  return true;
}

bool is_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The day of an ISO date, or empty when it is none.
std::string_view day_of(std::string_view date) {
  if (date.size() < 10 || date[4] != '-' || date[7] != '-') return {};
  if (!is_digits(date.substr(0, 4)) || !is_digits(date.substr(5, 2)) ||
      !is_digits(date.substr(8, 2))) {
    return {};
  }
  return date.substr(0, 10);
}

std::string shard_path(const std::string& dir, uint32_t shard, uint32_t generation) {
  char name[32];
  std::snprintf(name, sizeof name, "/t/%04u-%u.txt", shard, generation);
  return dir + name;
}

std::string record_path(const std::string& dir, uint32_t file) {
  return dir + "/r/" + std::to_string(file) + ".json";
}

}  // namespace

// Runs work(0) to work(n - 1) side by side, the last here.
void on_threads(size_t n, const std::function<void(size_t)>& work) {
  std::vector<std::thread> threads;
  for (size_t i = 1; i < n; ++i) threads.emplace_back(work, i);
  work(0);
  for (std::thread& t : threads) t.join();
}

// The first three characters of a word, each maybe of several bytes: what
// places a word, and the second word of a pair, in its file.
std::string_view first_three(std::string_view word) {
  size_t end = 0;
  for (int chars = 0; chars < 3 && end < word.size(); ++chars) {
    ++end;
    while (end < word.size() && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80) ++end;
  }
  return word.substr(0, end);
}

// FNV-1a of the kind and the key (KEY, or KEY blank SECOND for a pair),
// which the page's script computes alike.
uint32_t shard_hash(char kind, std::string_view key, std::optional<std::string_view> second = {}) {
  uint32_t h = 2166136261u;
  h = (h ^ static_cast<unsigned char>(kind)) * 16777619u;
  for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  if (second) {
    h = (h ^ static_cast<unsigned char>(' ')) * 16777619u;
    for (char c : *second) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  return h % kSearchShards;
}

// The kinds of the terms of each field of a message, in the order
// split_words() lays them down: every word is a word anywhere, and those
// of from, to and subject are also their field's own.
struct FieldKinds {
  char word, pair, own_word, own_pair;
};
constexpr FieldKinds kFieldKinds[] = {
    {'a', 'A', 0, 0}, {'a', 'A', 0, 0}, {'a', 'A', 'f', 'F'}, {'a', 'A', 't', 'T'}, {'a', 'A', 's', 'S'}};
constexpr uint16_t kNoShard = 0xFFFF;

void put_shard(std::string& out, uint32_t shard) {
  out += static_cast<char>(shard & 0xFF);
  out += static_cast<char>(shard >> 8);
}
uint32_t get_shard(std::string_view in, size_t at) {
  return static_cast<unsigned char>(in[at]) | static_cast<uint32_t>(static_cast<unsigned char>(in[at + 1])) << 8;
}

// The words of the message's text, conference, from, to and subject, each
// field ended by a 0; each word a byte of its size, its bytes, and the
// files of its four terms (the word, the field's own word, the pair it
// ends, the field's own pair: two bytes each, kNoShard for none), so that
// the threads, which keep only the terms of their own files, hash nothing.
void split_words(const SearchRow& row, std::string& out) {
  out.clear();
  size_t f = 0;
  for (const std::string* field : {&row.text, &row.conference, &row.from, &row.to, &row.subject}) {
    const FieldKinds& kinds = kFieldKinds[f++];
    std::string last;
    search_words(*field, [&](std::string_view word) {
      out += static_cast<char>(word.size());
      out.append(word);
      const std::string_view three = first_three(word);
      put_shard(out, shard_hash(kinds.word, three));
      put_shard(out, kinds.own_word ? shard_hash(kinds.own_word, three) : kNoShard);
      put_shard(out, last.empty() ? kNoShard : shard_hash(kinds.pair, last, three));
      put_shard(out, last.empty() || !kinds.own_pair ? kNoShard
                                                      : shard_hash(kinds.own_pair, last, three));
      last = word;
    });
    out += '\0';
  }
}

// The postings of the files of one thread: those whose number leaves
// `part` when divided by `parts`.
class SearchPostings {
 public:
  SearchPostings(const std::string& dir, uint32_t part, uint32_t parts, size_t budget)
      : dir_(dir), part_(part), parts_(parts), budget_(budget) {}

  void set_generation(uint32_t generation) {
    generation_ = generation;
    written_.reset();
  }
  // The files it has written in the generation, since it was set.
  const std::bitset<kSearchShards>& written() const { return written_; }

  // Writes the terms of its files in every one of `generations`, in that
  // order, as generation `into`.
  Result merge_generations(const std::vector<uint32_t>& generations, uint32_t into);

  // Gathers the terms of the messages, numbered from `first`, that fall in
  // its files, from their words as split_words() left them; merges them
  // into the files when the budget is reached.
  Result gather(const std::vector<SearchRow>& rows, const std::vector<std::string>& words,
                uint32_t first) {
    for (size_t i = 0; i < rows.size(); ++i) {
      doc_ = first++;
      const std::string_view split = words[i];
      size_t at = 0;
      for (const FieldKinds& f : kFieldKinds) {
        std::string_view last;
        for (size_t size; (size = static_cast<unsigned char>(split[at++])) != 0; at += size + 8) {
          const std::string_view word = split.substr(at, size);
          const char kinds[] = {f.word, f.own_word, f.pair, f.own_pair};
          for (size_t k = 0; k < 4; ++k) {
            const uint32_t shard = get_shard(split, at + size + 2 * k);
            if (shard == kNoShard || shard % parts_ != part_) continue;
            if (k < 2) {
              add(kinds[k], word);
            } else {
              pair_.assign(last).append(" ").append(word);
              add(kinds[k], pair_);
            }
          }
          last = word;
        }
      }
      term('c', search_fold(rows[i].conference));
      if (const std::string_view day = day_of(rows[i].date); !day.empty()) {
        term('y', day.substr(0, 4));
        term('m', day.substr(0, 7));
        term('d', day);
      }
      if (terms_.bytes() >= budget_) {
        if (Result r = flush(); r.cannot_run()) return r;
      }
    }
    return {};
  }

  // Merges what it holds into its files.
  Result flush() {
    std::vector<std::vector<uint32_t>> shards(kSearchShards);
    for (size_t i = 0; i < terms_.size(); ++i) {
      const std::string_view key = terms_.key(i);
      shards[shard_of(key[0], key.substr(2))].push_back(static_cast<uint32_t>(i));
    }
    for (uint32_t s = part_; s < kSearchShards; s += parts_) {
      if (shards[s].empty()) continue;
      if (Result r = merge(s, shards[s]); r.cannot_run()) return r;
    }
    terms_.clear();
    return {};
  }

 private:
  void term(char kind, std::string_view text) {
    if (shard_of(kind, text) % parts_ == part_) add(kind, text);
  }
  void add(char kind, std::string_view text) {
    key_.assign(1, kind).append("\t").append(text);
    terms_.add(key_, doc_);
  }

  Result merge(uint32_t shard, std::vector<uint32_t>& terms);
  std::string encoded(uint32_t term) {
    ids_.clear();
    terms_.ids(term, ids_);
    return encode(ids_);
  }

  const std::string& dir_;
  const uint32_t part_, parts_;
  const size_t budget_;
  uint32_t generation_ = 0;
  std::bitset<kSearchShards> written_;
  // "KIND\tTERM" to the messages holding it.
  SearchTerms terms_;
  uint32_t doc_ = 0;
  std::vector<uint32_t> ids_;
  std::string pair_, key_;
};

uint32_t shard_of(char kind, std::string_view term) {
  if (kind == 'a' || kind == 'f' || kind == 't' || kind == 's') {
    return shard_hash(kind, first_three(term));
  }
  if (kind == 'A' || kind == 'F' || kind == 'T' || kind == 'S') {
    const size_t blank = term.find(' ');
    return shard_hash(kind, term.substr(0, blank), first_three(term.substr(blank + 1)));
  }
  return shard_hash(kind, term);
}

SiteSearchIndex::SiteSearchIndex(std::string site_dir, size_t budget, size_t threads,
                                 size_t batch)
    : dir_(std::move(site_dir) + "/search"), batch_limit_(batch) {
  const auto parts = static_cast<uint32_t>(std::clamp<size_t>(threads, 1, kSearchShards));
  for (uint32_t p = 0; p < parts; ++p) {
    parts_.push_back(std::make_unique<SearchPostings>(dir_, p, parts, budget / parts));
  }
}

SiteSearchIndex::~SiteSearchIndex() {
  if (worker_.joinable()) worker_.join();
}

Result SiteSearchIndex::open() {
  for (const std::string& d : {dir_, dir_ + "/t", dir_ + "/r"}) {
    if (SysError e = make_directory(d); e) return cannot_run(d, e);
  }
  std::string meta;
  bool there = false;
  if (Result r = read_whole(dir_ + "/meta.json", meta, there); r.cannot_run()) return r;
  if (!there) return {};
  if (meta.starts_with("{\"version\":1,")) return drop_earlier_form();
  if (!meta.starts_with(kMetaStart)) {
    return {Verdict::kCannotRun, dir_ + "/meta.json: not a search index this pktdump wrote"};
  }
  const size_t docs = meta.find("\"docs\":");
  const size_t years = meta.find("\"years\":[");
  const size_t generations = meta.find("\"generations\":[");
  if (docs == std::string::npos || years == std::string::npos ||
      generations == std::string::npos) {
    return {Verdict::kCannotRun, dir_ + "/meta.json: not a search index this pktdump wrote"};
  }
  docs_ = static_cast<uint32_t>(std::strtoul(meta.c_str() + docs + 7, nullptr, 10));
  batch_first_ = docs_;
  for (const char* at = meta.c_str() + generations + 15; *at >= '0' && *at <= '9';) {
    char* end = nullptr;
    generations_.push_back(static_cast<uint32_t>(std::strtoul(at, &end, 10)));
    at = *end == ',' ? end + 1 : end;
  }
  generation_ = generations_.empty() ? 0 : generations_.back() + 1;
  const size_t present = meta.find("\"present\":[");
  for (size_t at = present == std::string::npos ? meta.size() : present + 11;
       at + kSearchShards / 4 + 2 <= meta.size() && meta[at] == '"'; at += kSearchShards / 4 + 3) {
    std::bitset<kSearchShards>& files = present_.emplace_back();
    for (uint32_t i = 0; i < kSearchShards; i += 4) {
      const char c = meta[at + 1 + i / 4];
      const unsigned digit = static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
      for (uint32_t b = 0; b < 4; ++b) files[i + b] = (digit >> b) & 1;
    }
  }
  if (present_.size() != generations_.size()) {
    return {Verdict::kCannotRun, dir_ + "/meta.json: not a search index this pktdump wrote"};
  }
  for (auto& part : parts_) part->set_generation(generation_);
  for (size_t at = years + 9; at + 6 <= meta.size() && meta[at] == '"'; at += 7) {
    years_.insert(meta.substr(at + 1, 4));
  }
  if (docs_ % kSearchRecordsPerFile == 0) return {};
  const std::string path = record_path(dir_, docs_ / kSearchRecordsPerFile);
  std::string text;
  if (Result r = read_whole(path, text, there); r.cannot_run()) return r;
  // "[\n", the records a line each, ",\n" between them, "\n]\n".
  for (size_t at = text.find('\n'); at != std::string::npos && at + 1 < text.size();) {
    const size_t end = text.find('\n', at + 1);
    if (end == std::string::npos) break;
    std::string line = text.substr(at + 1, end - at - 1);
    if (line == "]") break;
    if (!line.empty() && line.back() == ',') line.pop_back();
    records_.push_back(std::move(line));
    at = end;
  }
  // An export stopped after it wrote the file but before it counted its
  // messages: they come again, under the same numbers.
  if (records_.size() > docs_ % kSearchRecordsPerFile) records_.resize(docs_ % kSearchRecordsPerFile);
  if (records_.size() < docs_ % kSearchRecordsPerFile) {
    return {Verdict::kCannotRun, path + ": holds " + std::to_string(records_.size()) +
                                     " messages where the index counts " +
                                     std::to_string(docs_ % kSearchRecordsPerFile)};
  }
  return {};
}

// The postings of an index of the first form, their numbers comma-separated,
// go, its meta.json last: an export that stops on the way finds either the
// same index again, or none, and every message is added anew.
Result SiteSearchIndex::drop_earlier_form() {
  const std::string postings = dir_ + "/t";
  std::vector<std::string> names;
  if (SysError e = list_directory(postings, [&](std::string_view name) {
        names.emplace_back(name);
      });
      e) {
    return cannot_run(postings, e);
  }
  for (const std::string& name : names) {
    const std::string path = postings + "/" + name;
    if (SysError e = remove_file(path); e) return cannot_run(path, e);
  }
  const std::string meta = dir_ + "/meta.json";
  if (SysError e = remove_file(meta); e) return cannot_run(meta, e);
  return {};
}

Result SiteSearchIndex::add(const SearchRow& row) {
  ++docs_;
  ++added_;
  if (const std::string_view day = day_of(row.date); !day.empty()) {
    years_.insert(std::string(day.substr(0, 4)));
  }
  batch_.push_back(row);
  batch_bytes_ += row.text.size() + row.subject.size() + row.from.size() + row.to.size();
  std::string record = "[";
  for (const std::string* field : {&row.hash, &row.conference, &row.folder, &row.conversation}) {
    put_json_string(record, *field);
    record += ',';
  }
  put_json_string(record, day_of(row.date));
  for (const std::string* field : {&row.from, &row.to, &row.subject}) {
    record += ',';
    put_json_string(record, *field);
  }
  record += ',';
  put_json_string(record, excerpt(row.text));
  records_.push_back(record + "]");
  if (records_.size() == kSearchRecordsPerFile) {
    if (Result r = flush_records(); r.cannot_run()) return r;
    records_.clear();
  }
  if (batch_bytes_ >= batch_limit_) return hand_on_batch();
  return {};
}

Result SiteSearchIndex::flush_records() {
  std::string text = "[\n";
  for (size_t i = 0; i < records_.size(); ++i) {
    text += records_[i];
    text += i + 1 < records_.size() ? ",\n" : "\n";
  }
  text += "]\n";
  return write_file(record_path(dir_, (docs_ - 1) / kSearchRecordsPerFile), text);
}

Result SiteSearchIndex::wait_for_parts() {
  if (worker_.joinable()) worker_.join();
  return std::exchange(worker_result_, {});
}

Result SiteSearchIndex::hand_on_batch() {
  if (Result r = wait_for_parts(); r.cannot_run()) return r;
  std::swap(working_, batch_);
  batch_.clear();
  batch_bytes_ = 0;
  const uint32_t first = batch_first_;
  batch_first_ += static_cast<uint32_t>(working_.size());
  worker_ = std::thread([this, first] { worker_result_ = run_parts(first, false); });
  return {};
}

Result SiteSearchIndex::run_parts(uint32_t first, bool all) {
  const size_t parts = parts_.size();
  auto on_parts = [&](const std::function<void(size_t part)>& work) { on_threads(parts, work); };
  // Each message split into its words once, by one thread; then every
  // thread takes from all of them the terms of its own files.
  words_.resize(working_.size());
  on_parts([&](size_t p) {
    for (size_t i = p; i < working_.size(); i += parts) split_words(working_[i], words_[i]);
  });
  std::vector<Result> results(parts);
  on_parts([&](size_t p) {
    results[p] = parts_[p]->gather(working_, words_, first);
    if (all && !results[p].cannot_run()) results[p] = parts_[p]->flush();
  });
  for (Result& r : results) {
    if (r.cannot_run()) return std::move(r);
  }
  return {};
}

Result SearchPostings::merge(uint32_t shard, std::vector<uint32_t>& sorted) {
  std::sort(sorted.begin(), sorted.end(),
            [&](uint32_t a, uint32_t b) { return terms_.key(a) < terms_.key(b); });
  const std::string path = shard_path(dir_, shard, generation_);
  std::string old;
  bool there = false;
  if (Result r = read_whole(path, old, there); r.cannot_run()) return r;

  PageFile page;
  page.begin(path);
  auto put = [&](std::string_view key, std::string_view numbers) -> Result {
    page.out.append(key).append("\t").append(numbers).append("\n");
    return page.spill();
  };
  size_t next = 0;
  std::vector<uint32_t> ids;
  for (size_t at = 0; at < old.size();) {
    size_t end = old.find('\n', at);
    if (end == std::string::npos) end = old.size();
    const std::string_view line = std::string_view(old).substr(at, end - at);
    at = end + 1;
    const size_t tab = line.find('\t', 2);
    if (tab == std::string_view::npos) {
      return {Verdict::kCannotRun, path + ": not a search index this pktdump wrote"};
    }
    const std::string_view key = line.substr(0, tab), numbers = line.substr(tab + 1);
    for (; next < sorted.size() && terms_.key(sorted[next]) < key; ++next) {
      if (Result r = put(terms_.key(sorted[next]), encoded(sorted[next])); r.cannot_run()) {
        return r;
      }
    }
    if (next < sorted.size() && terms_.key(sorted[next]) == key) {
      // Messages of an export that stopped before it counted them come
      // again under the same numbers: the union keeps each once.
      ids.clear();
      if (!decode(numbers, ids)) {
        return {Verdict::kCannotRun, path + ": not a search index this pktdump wrote"};
      }
      std::vector<uint32_t> added;
      terms_.ids(sorted[next++], added);
      std::vector<uint32_t> both;
      std::set_union(ids.begin(), ids.end(), added.begin(), added.end(), std::back_inserter(both));
      if (Result r = put(key, encode(both)); r.cannot_run()) return r;
    } else if (Result r = put(key, numbers); r.cannot_run()) {
      return r;
    }
  }
  for (; next < sorted.size(); ++next) {
    if (Result r = put(terms_.key(sorted[next]), encoded(sorted[next])); r.cannot_run()) return r;
  }
  written_.set(shard);
  bool changed = false;
  return page.end(changed);
}

Result SiteSearchIndex::write_file(const std::string& path, const std::string& text) {
  PageFile page;
  page.begin(path);
  page.out = text;
  bool changed = false;
  return page.end(changed);
}

Result SiteSearchIndex::finish() {
  if (Result r = wait_for_parts(); r.cannot_run()) return r;
  std::swap(working_, batch_);
  batch_.clear();
  if (Result r = run_parts(batch_first_, true); r.cannot_run()) return r;
  batch_first_ += static_cast<uint32_t>(working_.size());
  if (!records_.empty()) {
    if (Result r = flush_records(); r.cannot_run()) return r;
  }
  auto written = [&] {
    std::bitset<kSearchShards> all;
    for (const auto& part : parts_) all |= part->written();
    return all;
  };
  if (added_ > 0) {
    generations_.push_back(generation_);
    present_.push_back(written());
  }
  std::vector<uint32_t> merged;
  if (generations_.size() > kMaxGenerations) {
    std::vector<Result> results(parts_.size());
    on_threads(parts_.size(), [&](size_t p) {
      results[p] = parts_[p]->merge_generations(generations_, generation_ + 1);
    });
    for (Result& r : results) {
      if (r.cannot_run()) return std::move(r);
    }
    merged = std::exchange(generations_, {generation_ + 1});
    present_ = {written()};
  }
  std::string meta = std::string(kMetaStart) + "\"docs\":" + std::to_string(docs_) +
                     ",\"shards\":" + std::to_string(kSearchShards) +
                     ",\"records\":" + std::to_string(kSearchRecordsPerFile) +
                     ",\"generations\":[";
  for (uint32_t g : generations_) {
    if (meta.back() != '[') meta += ',';
    meta += std::to_string(g);
  }
  meta += "],\"present\":[";
  for (const std::bitset<kSearchShards>& files : present_) {
    if (meta.back() != '[') meta += ',';
    meta += '"';
    for (uint32_t i = 0; i < kSearchShards; i += 4) {
      const unsigned digit = files[i] | files[i + 1] << 1 | files[i + 2] << 2 | files[i + 3] << 3;
      meta += "0123456789abcdef"[digit];
    }
    meta += '"';
  }
  meta += "],\"years\":[";
  for (const std::string& y : years_) {
    if (meta.back() != '[') meta += ',';
    meta += '"' + y + '"';
  }
  meta += "]}\n";
  if (Result r = write_file(dir_ + "/meta.json", meta); r.cannot_run()) return r;
  // No reader is led to the merged generations any more.
  for (uint32_t g : merged) {
    for (uint32_t shard = 0; shard < kSearchShards; ++shard) {
      const std::string path = shard_path(dir_, shard, g);
      bool there = false;
      if (SysError e = path_exists(path, there); e) return cannot_run(path, e);
      if (!there) continue;
      if (SysError e = remove_file(path); e) return cannot_run(path, e);
    }
  }
  return {};
}

Result SearchPostings::merge_generations(const std::vector<uint32_t>& generations,
                                         uint32_t into) {
  written_.reset();
  std::string text;
  std::vector<uint32_t> ids;
  for (uint32_t shard = part_; shard < kSearchShards; shard += parts_) {
    std::map<std::string, std::vector<uint32_t>, std::less<>> terms;
    for (uint32_t g : generations) {
      const std::string path = shard_path(dir_, shard, g);
      bool there = false;
      if (Result r = read_whole(path, text, there); r.cannot_run()) return r;
      for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = std::string_view(text).substr(at, end - at);
        at = end + 1;
        const size_t tab = line.find('\t', 2);
        if (tab == std::string_view::npos) {
          return {Verdict::kCannotRun, path + ": not a search index this pktdump wrote"};
        }
        ids.clear();
        if (!decode(line.substr(tab + 1), ids)) {
          return {Verdict::kCannotRun, path + ": not a search index this pktdump wrote"};
        }
        std::vector<uint32_t>& all = terms[std::string(line.substr(0, tab))];
        all.insert(all.end(), ids.begin(), ids.end());
      }
    }
    if (terms.empty()) continue;
    PageFile page;
    page.begin(shard_path(dir_, shard, into));
    for (const auto& [key, all] : terms) {
      page.out.append(key).append("\t").append(encode(all)).append("\n");
      if (Result r = page.spill(); r.cannot_run()) return r;
    }
    bool changed = false;
    if (Result r = page.end(changed); r.cannot_run()) return r;
    written_.set(shard);
  }
  return {};
}

}  // namespace pkt
