#include "archive/typed_word.h"

#include <array>
#include <cstdint>

namespace pkt {

namespace {

constexpr bool is_blank(uint8_t b) { return b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '\f' || b == '\v'; }

bool is_ascii_alnum(uint8_t b) {
  return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

// A letter for the ends of a word: every byte of a character outside ASCII
// is one.
bool is_letter(uint8_t b) { return is_ascii_alnum(b) || b >= 0x80; }

// U+00C0 to U+00FF (the second byte of C3 80 to C3 BF) folded: small and
// without accents, as the index's remove_diacritics folds them; those it
// keeps (æ, ð, ×, ø, þ, ß, ÷) only in lower case.
constexpr std::string_view kLatin1[64] = {
    "a", "a", "a", "a", "a", "a", "\xC3\xA6", "c",  // À Á Â Ã Ä Å Æ Ç
    "e", "e", "e", "e", "i", "i", "i", "i",         // È É Ê Ë Ì Í Î Ï
    "\xC3\xB0", "n", "o", "o", "o", "o", "o", "\xC3\x97",  // Ð Ñ Ò Ó Ô Õ Ö ×
    "\xC3\xB8", "u", "u", "u", "u", "y", "\xC3\xBE", "\xC3\x9F",  // Ø Ù Ú Û Ü Ý Þ ß
    "a", "a", "a", "a", "a", "a", "\xC3\xA6", "c",  // à á â ã ä å æ ç
    "e", "e", "e", "e", "i", "i", "i", "i",         // è é ê ë ì í î ï
    "\xC3\xB0", "n", "o", "o", "o", "o", "o", "\xC3\xB7",  // ð ñ ò ó ô õ ö ÷
    "\xC3\xB8", "u", "u", "u", "u", "y", "\xC3\xBE", "y",  // ø ù ú û ü ý þ ÿ
};

}  // namespace

bool is_typed_word(std::string_view word) {
  for (char c : word) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x80 && !is_ascii_alnum(b) && !is_blank(b)) return true;
  }
  return false;
}

// ASCII folded: letters to lower case, kBlank for a blank.
constexpr uint8_t kBlank = 0x80;
constexpr std::array<uint8_t, 128> kAscii = [] {
  std::array<uint8_t, 128> t{};
  for (int b = 0; b < 128; ++b) {
    t[b] = is_blank(static_cast<uint8_t>(b))   ? kBlank
           : b >= 'A' && b <= 'Z'             ? static_cast<uint8_t>(b - 'A' + 'a')
                                              : static_cast<uint8_t>(b);
  }
  return t;
}();

void fold_typed(std::string_view text, std::string& out) {
  // Written in place: no character folds to more bytes than it has, and a
  // run of blanks to one, so the text's size is room enough. A search
  // folds every text the index finds for a word, a byte at a time.
  const size_t start = out.size();
  out.resize(start + text.size());
  char* const first = out.data() + start;
  char* o = first;
  bool blank = false;  // a blank is owed before the next character
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80 && kAscii[b] == kBlank) {
      blank = true;
      continue;
    }
    if (blank && o != first) *o++ = ' ';
    blank = false;
    if (b < 0x80) {
      // The rest of a run of ASCII that is no blank, most of every text.
      *o++ = static_cast<char>(kAscii[b]);
      for (uint8_t c; i + 1 < n && (c = static_cast<uint8_t>(text[i + 1])) < 0x80 &&
                      kAscii[c] != kBlank;
           ++i) {
        *o++ = static_cast<char>(kAscii[c]);
      }
      continue;
    }
    const auto next = i + 1 < n ? static_cast<uint8_t>(text[i + 1]) : 0;
    if (b == 0xC3 && (next & 0xC0) == 0x80) {
      for (char c : kLatin1[next & 0x3F]) *o++ = c;
      ++i;
    } else if (b == 0xCE && next >= 0x91 && next <= 0xA9) {
      // Greek capitals U+0391 to U+03A9 to their small letters.
      *o++ = next <= 0x9F ? '\xCE' : '\xCF';
      *o++ = static_cast<char>(next <= 0x9F ? next + 0x20 : next - 0x20);
      ++i;
    } else {
      *o++ = static_cast<char>(b);
    }
  }
  out.resize(static_cast<size_t>(o - out.data()));
}

std::string fold_typed(std::string_view text) {
  std::string out;
  fold_typed(text, out);
  return out;
}

bool holds_typed(std::string_view folded, std::string_view word, bool prefix) {
  if (word.empty()) return false;
  const auto first = static_cast<uint8_t>(word.front());
  const auto last = static_cast<uint8_t>(word.back());
  // Whether the character C, next to an end E of the word, carries it on.
  auto carries_on = [](uint8_t e, uint8_t c) { return is_letter(e) ? is_letter(c) : c == e; };
  for (size_t at = folded.find(word); at != std::string_view::npos;
       at = folded.find(word, at + 1)) {
    const size_t end = at + word.size();
    if (at > 0 && carries_on(first, static_cast<uint8_t>(folded[at - 1]))) continue;
    if (!prefix && end < folded.size() && carries_on(last, static_cast<uint8_t>(folded[end]))) {
      continue;
    }
    return true;
  }
  return false;
}

}  // namespace pkt
