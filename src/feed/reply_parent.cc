#include "feed/reply_parent.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "formats/body_stream.h"
#include "read/name_fold.h"

namespace pkt {

namespace {

constexpr size_t kRunWords = 3;
constexpr size_t kInitialsMax = 3;

constexpr uint64_t kFnvStart = 0xcbf29ce484222325u;
constexpr uint64_t kFnvPrime = 0x100000001b3u;

uint64_t fnv(std::string_view s) {
  uint64_t h = kFnvStart;
  for (unsigned char c : s) h = (h ^ c) * kFnvPrime;
  return h;
}

bool is_blank_line(std::string_view s) {
  for (unsigned char c : s) {
    if (!is_fold_blank(c)) return false;
  }
  return true;
}

uint32_t low32(uint64_t h) { return static_cast<uint32_t>(h ^ (h >> 32)); }

uint32_t name_hash(std::string_view name) {
  const std::string folded = fold_name(name);
  if (folded.empty()) return 0;
  const uint32_t h = low32(fnv(folded));
  return h == 0 ? 1 : h;
}

// A letter that may stand in initials before ">": ASCII, or one of code
// page 437's accented letters.
bool is_initial(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x80 && c <= 0xA5);
}

uint32_t pack_initial(uint32_t packed, unsigned char c) { return packed << 8 | fold_letter(c); }

// How a line is quoted: how deep, with what initials on its outermost mark,
// and the text after the marks.
struct Marks {
  int depth = 0;
  uint32_t initials = 0;
  std::string_view rest;
};

Marks marks_of(std::string_view line) {
  Marks marks{0, 0, line};
  size_t i = 0;
  while (i < line.size() && i < 4 && is_fold_blank(static_cast<unsigned char>(line[i]))) ++i;
  for (;;) {
    size_t j = i;
    while (j < line.size() && j - i < kInitialsMax && is_initial(static_cast<unsigned char>(line[j]))) ++j;
    if (j >= line.size() || line[j] != '>') break;
    if (marks.depth == 0) {
      for (size_t k = i; k < j; ++k) marks.initials = pack_initial(marks.initials, line[k]);
    }
    for (; j < line.size() && line[j] == '>'; ++j) ++marks.depth;
    while (j < line.size() && is_fold_blank(static_cast<unsigned char>(line[j]))) ++j;
    i = j;
    marks.rest = line.substr(i);
  }
  return marks;
}

// The author a line such as "Anna wrote:" or "In a message to All, Anna
// said:" names; empty when the line is no such line.
std::string_view introduced_name(std::string_view line) {
  static constexpr std::string_view kVerbs[] = {" wrote:", " writes:", " said:", " says:"};
  size_t end = line.size();
  while (end > 0 && is_fold_blank(static_cast<unsigned char>(line[end - 1]))) --end;
  // Most lines end otherwise, and go without a fold.
  if (end == 0 || line[end - 1] != ':') return {};
  const std::string folded = fold_name(line);
  for (std::string_view verb : kVerbs) {
    if (!folded.ends_with(verb)) continue;
    // The same place in the line as in its fold: the fold trims the end.
    std::string_view name = line.substr(0, end - verb.size());
    if (const size_t comma = name.rfind(','); comma != std::string_view::npos) {
      name = name.substr(comma + 1);
    }
    const std::string words = fold_name(name);
    if (words.empty() || std::count(words.begin(), words.end(), ' ') >= 3) return {};
    return name;
  }
  return {};
}

// Runs of kRunWords words, hashed, from text given a line at a time; a
// run does not reach across end().
class Runs {
 public:
  void add(std::string_view text, std::vector<uint32_t>& out) {
    uint64_t word = kFnvStart;
    bool in_word = false;
    const auto end_word = [&] {
      if (!in_word) return;
      words_[count_++ % kRunWords] = word;
      word = kFnvStart;
      in_word = false;
      if (count_ < kRunWords) return;
      uint64_t h = 0x9e3779b97f4a7c15u;
      for (size_t k = count_ - kRunWords; k < count_; ++k) {
        h = (h ^ words_[k % kRunWords]) * 0xff51afd7ed558ccdu;
        h ^= h >> 29;
      }
      out.push_back(low32(h));
    };
    for (unsigned char c : text) {
      if (is_fold_blank(c)) {
        end_word();
      } else {
        const unsigned char folded = c >= 0x80 ? fold_letter(c) : c >= 'A' && c <= 'Z' ? c + 32 : c;
        word = (word ^ folded) * kFnvPrime;
        in_word = true;
      }
    }
    end_word();
  }
  void end() { count_ = 0; }

 private:
  uint64_t words_[kRunWords] = {};
  size_t count_ = 0;
};

// The hashes whose low `shift` bits are 0, for the least shift that leaves
// at most `kept`: the same hashes of a text are kept whatever quotes it.
// The first shift is guessed from the hashes before their repeats go, so
// that a long text is cut down before it is sorted; any shift keeps a set
// that every message can tell from the shift alone.
template <typename T, typename HashOf>
uint8_t sample(std::vector<T>& v, size_t kept, HashOf hash_of) {
  uint8_t shift = 0;
  while ((v.size() >> shift) > kept) ++shift;
  for (bool first = true; first || v.size() > kept; first = false) {
    if (!first) ++shift;
    const uint32_t mask = (uint32_t{1} << shift) - 1;
    if (mask != 0) std::erase_if(v, [&](const T& x) { return (hash_of(x) & mask) != 0; });
    if (first) {
      std::sort(v.begin(), v.end());
      v.erase(std::unique(v.begin(), v.end()), v.end());
    }
  }
  v.shrink_to_fit();
  return shift;
}

// How much of candidate C message R quotes: its quoted runs found among
// C's own, each run of the sample standing for those sampled away.
uint64_t quoted_share(const ReplyPrint& r, const ReplyPrint& c) {
  const uint8_t shift = std::max(r.quoted_shift, c.own_shift);
  const uint32_t mask = (uint32_t{1} << shift) - 1;
  uint64_t hits = 0;
  for (const ReplyPrint::Quoted& q : r.quoted) {
    if ((q.hash & mask) != 0) continue;
    if (q.initials != 0 && q.initials != c.initials_all && q.initials != c.initials_ends) continue;
    if (std::binary_search(c.own.begin(), c.own.end(), q.hash)) ++hits;
  }
  return hits << shift;
}

}  // namespace

int quote_depth(std::string_view line) { return marks_of(line).depth; }

ReplyPrint reply_print(std::string_view from, std::string_view to, std::string_view text) {
  ReplyPrint p;
  p.author = name_hash(from);
  p.addressee = name_hash(to);
  const std::string author = fold_name(from);
  const std::string_view first = std::string_view(author).substr(0, author.find(' '));
  p.author_first = name_hash(first);
  size_t words = 0;
  unsigned char last = 0;
  for (size_t i = 0; i < author.size(); ++i) {
    if (i == 0 || author[i - 1] == ' ') {
      if (words++ < kInitialsMax) p.initials_all = pack_initial(p.initials_all, author[i]);
      last = static_cast<unsigned char>(author[i]);
    }
  }
  if (words > 0) p.initials_ends = pack_initial(pack_initial(0, author[0]), last);
  if (words == 1) p.initials_ends = p.initials_all;

  Runs own, quoted;
  std::vector<uint32_t> quoted_runs;
  uint32_t quoted_initials = 0;
  const auto end_quote = [&] {
    for (uint32_t h : quoted_runs) p.quoted.push_back({h, quoted_initials});
    quoted_runs.clear();
    quoted.end();
  };
  size_t start = 0;
  while (start <= text.size()) {
    size_t stop = start;
    while (stop < text.size() && static_cast<uint8_t>(text[stop]) != LINE_BREAK_MARK &&
           text[stop] != '\n' && text[stop] != '\r') {
      ++stop;
    }
    const std::string_view line = text.substr(start, stop - start);
    start = stop + 1;
    const Marks marks = marks_of(line);
    const bool blank = is_blank_line(marks.rest);
    if (marks.depth == 0) {
      // A blank line parts neither the quote nor the own text: quoting
      // tools drop or keep blank lines as they please.
      if (blank) continue;
      end_quote();
      own.add(marks.rest, p.own);
      if (const std::string_view name = introduced_name(line); !name.empty()) {
        p.intro = name_hash(name);
      }
      continue;
    }
    own.end();
    if (marks.depth != 1) {
      end_quote();
      continue;
    }
    if (p.first_initials == 0) p.first_initials = marks.initials;
    if (marks.initials != quoted_initials) {
      end_quote();
      quoted_initials = marks.initials;
    }
    if (!blank) quoted.add(marks.rest, quoted_runs);
  }
  end_quote();
  p.own_shift = sample(p.own, kOwnKept, [](uint32_t h) { return h; });
  p.quoted_shift = sample(p.quoted, kQuotedKept, [](const ReplyPrint::Quoted& q) { return q.hash; });
  return p;
}

std::vector<int32_t> reply_parents(std::span<const ReplyMessage> messages) {
  std::vector<int32_t> order(messages.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const ReplyMessage& x = messages[static_cast<size_t>(a)];
    const ReplyMessage& y = messages[static_cast<size_t>(b)];
    return x.date != y.date ? x.date < y.date : x.hash < y.hash;
  });
  std::vector<int32_t> parents(messages.size(), -1);
  const auto at = [&](size_t i) -> const ReplyPrint& {
    return messages[static_cast<size_t>(order[i])].print;
  };
  for (size_t i = 1; i < order.size(); ++i) {
    const ReplyPrint& r = at(i);
    // The first message, then the latest earlier ones, earliest first.
    std::vector<size_t> candidates = {0};
    for (size_t c = i > kConsidered ? i - kConsidered : 1; c < i; ++c) candidates.push_back(c);

    size_t chosen = 0;
    uint64_t best = 0;
    if (!r.quoted.empty()) {
      for (size_t c : candidates) {
        // The later of two candidates quoted as much: the nearer answer.
        if (const uint64_t share = quoted_share(r, at(c)); share > 0 && share >= best) {
          best = share;
          chosen = c;
        }
      }
    }
    const auto latest_by = [&](auto is_author) {
      for (size_t k = candidates.size(); k-- > 0;) {
        if (is_author(at(candidates[k]))) {
          chosen = candidates[k];
          return true;
        }
      }
      return false;
    };
    const auto named = [](uint32_t name) {
      return [name](const ReplyPrint& c) {
        return name != 0 && (c.author == name || c.author_first == name);
      };
    };
    if (best == 0 && !latest_by(named(r.intro)) &&
        !latest_by([&](const ReplyPrint& c) {
          return r.first_initials != 0 &&
                 (c.initials_all == r.first_initials || c.initials_ends == r.first_initials);
        })) {
      latest_by(named(r.addressee));
    }
    parents[static_cast<size_t>(order[i])] = order[chosen];
  }
  return parents;
}

}  // namespace pkt
