/*
 * Splits UTF-8 text into search words and folds them. search_words cuts runs at ASCII blanks,
 * trims punctuation from each end and drops runs that are empty, too long or without a letter or
 * digit. It hands each folded word to the caller through one reused buffer. fold_into lowercases
 * ASCII and maps decoded code points found in kFolds by binary search; everything else is copied
 * as it is. search_fold_table_js writes the same kFolds for the page's script.
 */
#include "site/search_words.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace pkt {

namespace {

struct Fold {
  char32_t from;
  std::string_view to;  // UTF-8
};

// Latin letters with accents to their plain small letter, and the
// capitals (Latin and Greek) that the archive's texts can hold to their
// small letter. Sorted by `from`.
constexpr Fold kFolds[] = {
    {0xC0, "a"},  {0xC1, "a"},  {0xC2, "a"},  {0xC3, "a"},  {0xC4, "a"},  {0xC5, "a"},
    {0xC6, "æ"},  {0xC7, "c"},  {0xC8, "e"},  {0xC9, "e"},  {0xCA, "e"},  {0xCB, "e"},
    {0xCC, "i"},  {0xCD, "i"},  {0xCE, "i"},  {0xCF, "i"},  {0xD0, "ð"},  {0xD1, "n"},
    {0xD2, "o"},  {0xD3, "o"},  {0xD4, "o"},  {0xD5, "o"},  {0xD6, "o"},  {0xD8, "ø"},
    {0xD9, "u"},  {0xDA, "u"},  {0xDB, "u"},  {0xDC, "u"},  {0xDD, "y"},  {0xDE, "þ"},
    {0xE0, "a"},  {0xE1, "a"},  {0xE2, "a"},  {0xE3, "a"},  {0xE4, "a"},  {0xE5, "a"},
    {0xE7, "c"},  {0xE8, "e"},  {0xE9, "e"},  {0xEA, "e"},  {0xEB, "e"},  {0xEC, "i"},
    {0xED, "i"},  {0xEE, "i"},  {0xEF, "i"},  {0xF1, "n"},  {0xF2, "o"},  {0xF3, "o"},
    {0xF4, "o"},  {0xF5, "o"},  {0xF6, "o"},  {0xF9, "u"},  {0xFA, "u"},  {0xFB, "u"},
    {0xFC, "u"},  {0xFD, "y"},  {0xFF, "y"},  {0x393, "γ"}, {0x394, "δ"}, {0x398, "θ"},
    {0x3A0, "π"}, {0x3A3, "σ"}, {0x3A6, "φ"}, {0x3A9, "ω"},
};

// What splits words, and what is trimmed from their ends.
constexpr auto kBlank = [] {
  // Only ASCII blanks split words; bytes from 0x80 never do, so a multi-byte character stays
  // inside its word.
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view(" \t\n\r\f\v")) t[c] = true;
  return t;
}();
// These are removed only at a word's ends, so "don't" and "y-z" keep their inner ones.
constexpr auto kTrimmed = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view(".,;:!?\"'`()[]{}<>*-")) t[c] = true;
  return t;
}();

bool is_blank(unsigned char c) { return kBlank[c]; }
bool is_trimmed(unsigned char c) { return kTrimmed[c]; }

// Every byte from 0x80 counts, so any non-ASCII character makes a run a word ("ΣΩ" is one).
bool is_word_char(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

// The code point at text[at] and its length in bytes; a byte that starts
// no valid sequence is taken alone, as itself.
char32_t decode(std::string_view text, size_t at, size_t& length) {
  const auto b = static_cast<unsigned char>(text[at]);
  length = 1;
  // Only C2 to F4 lead a sequence; a continuation byte, C0, C1 or F5 and up comes back alone.
  if (b < 0xC2 || b > 0xF4) return b;
  const size_t need = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  // A sequence cut off by the text's end, or with a byte that is no continuation, gives the lead
  // byte alone, length 1.
  if (at + need > text.size()) return b;
  // The lead byte keeps its low 8 - (need + 1) bits: for C3 BC, 0xC3 & 0x1F = 3, then (3 << 6) |
  // 0x3C = 0xFC, "ü".
  char32_t cp = b & (0xFF >> (need + 1));
  for (size_t i = 1; i < need; ++i) {
    const auto c = static_cast<unsigned char>(text[at + i]);
    if ((c & 0xC0) != 0x80) return b;
    cp = (cp << 6) | (c & 0x3F);
  }
  length = need;
  return cp;
}

// Encodes by range in 1 to 4 bytes; it is given only kFolds' code points, all below 0x800.
void put_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void fold_into(std::string& out, std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const auto b = static_cast<unsigned char>(text[at]);
    // ASCII skips decode and the table: only A to Z change.
    if (b < 0x80) {
      out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
      ++at;
      continue;
    }
    size_t length = 0;
    const char32_t cp = decode(text, at, length);
    const auto* f = std::lower_bound(std::begin(kFolds), std::end(kFolds), cp,
                                     [](const Fold& a, char32_t c) { return a.from < c; });
    // length > 1 keeps a lone invalid byte such as 0xC3, which decodes to the key 0xC3, from being
    // folded to "a"; it is copied as it stands.
    if (length > 1 && f != std::end(kFolds) && f->from == cp) {
      out += f->to;
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
}

}  // namespace

void search_words(std::string_view text, const std::function<void(std::string_view)>& each) {
  std::string folded;
  for (size_t at = 0; at < text.size();) {
    while (at < text.size() && is_blank(static_cast<unsigned char>(text[at]))) ++at;
    size_t start = at;
    while (at < text.size() && !is_blank(static_cast<unsigned char>(text[at]))) ++at;
    size_t end = at;
    while (start < end && is_trimmed(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && is_trimmed(static_cast<unsigned char>(text[end - 1]))) --end;
    const std::string_view word = text.substr(start, end - start);
    // The bound is in bytes of the unfolded word, so 64 bytes of UTF-8 may hold fewer than 64
    // characters.
    if (word.empty() || word.size() > kMaxSearchWord) continue;
    // Runs such as "====" survive trimming, since '=' is not trimmed, but hold no letter, digit or
    // non-ASCII byte, so they are dropped.
    if (std::none_of(word.begin(), word.end(),
                     [](char c) { return is_word_char(static_cast<unsigned char>(c)); })) {
      continue;
    }
    // One buffer serves every word, which is why a word handed to `each` lives only until the
    // next.
    folded.clear();
    fold_into(folded, word);
    each(folded);
  }
}

void search_words(std::string_view text, std::vector<std::string>& out) {
  search_words(text, [&](std::string_view word) { out.emplace_back(word); });
}

std::string search_fold(std::string_view text) {
  std::string out;
  fold_into(out, text);
  return out;
}

std::string search_fold_table_js() {
  std::string out = "{";
  for (const Fold& f : kFolds) {
    // A comma goes before every entry but the first, found by `out` still being just "{".
    if (out.size() > 1) out += ',';
    out += '"';
    put_utf8(out, f.from);
    out += "\":\"";
    out += f.to;
    out += '"';
  }
  return out + "}";
}

}  // namespace pkt
