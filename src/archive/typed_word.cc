#include "archive/typed_word.h"

#include <cstdint>

namespace pkt {

namespace {

bool is_blank(uint8_t b) { return b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '\f' || b == '\v'; }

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

void fold_typed(std::string_view text, std::string& out) {
  const size_t start = out.size();
  bool blank = false;  // a blank is owed before the next character
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (is_blank(b)) {
      blank = true;
      continue;
    }
    if (blank && out.size() > start) out += ' ';
    blank = false;
    if (b >= 'A' && b <= 'Z') {
      out += static_cast<char>(b - 'A' + 'a');
    } else if (b == 0xC3 && i + 1 < text.size() &&
               (static_cast<uint8_t>(text[i + 1]) & 0xC0) == 0x80) {
      out += kLatin1[static_cast<uint8_t>(text[++i]) & 0x3F];
    } else if (b == 0xCE && i + 1 < text.size()) {
      // Greek capitals U+0391 to U+03A9 to their small letters.
      const auto next = static_cast<uint8_t>(text[i + 1]);
      if (next >= 0x91 && next <= 0x9F) {
        out += '\xCE';
        out += static_cast<char>(next + 0x20);
        ++i;
      } else if (next >= 0xA0 && next <= 0xA9) {
        out += '\xCF';
        out += static_cast<char>(next - 0x20);
        ++i;
      } else {
        out += static_cast<char>(b);
      }
    } else {
      out += static_cast<char>(b);
    }
  }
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
