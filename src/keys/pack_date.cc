#include "keys/pack_date.h"

#include <algorithm>

namespace pkt {

namespace {

// 1-based start of the two-character field of MONTH, DAY, YEAR, HOUR, MIN
// and SEC in "MM-DD-YY HH:MM:SS". The separators are never looked at, so a
// text that is not zero-padded is still cut at these positions.
constexpr size_t MONTHPOS = 1;
constexpr size_t DAYPOS = 4;
constexpr size_t YEARPOS = 7;
constexpr size_t HOURPOS = 10;
constexpr size_t MINPOS = 13;
constexpr size_t SECPOS = 16;

// Digit value of c in the given base, or -1.
int digit_value(uint8_t c, unsigned base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  return d < static_cast<int>(base) ? d : -1;
}

// The number a field text spells: leading blanks (character 32 only), an
// optional sign, then "$" and hexadecimal digits or decimal digits running
// to the end of the field. Anything else is 0. The result wraps to a word,
// so "-5" is 65531.
uint16_t field_word(std::span<const uint8_t> f) {
  size_t i = 0;
  while (i < f.size() && f[i] == ' ') ++i;
  bool negative = false;
  if (i < f.size() && (f[i] == '+' || f[i] == '-')) negative = f[i++] == '-';
  unsigned base = 10;
  if (i < f.size() && f[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == f.size()) return 0;  // no digit at all
  uint16_t value = 0;
  for (; i < f.size(); ++i) {
    const int d = digit_value(f[i], base);
    if (d < 0) return 0;
    value = static_cast<uint16_t>(value * base + d);
  }
  return negative ? static_cast<uint16_t>(-value) : value;
}

// The word of the field at 1-based position p: characters p and p+1,
// clipped to the text, so a short text gives one character or none.
uint16_t field_at(std::span<const uint8_t> text, size_t p) {
  if (text.size() < p) return 0;
  return field_word(text.subspan(p - 1, std::min<size_t>(2, text.size() - p + 1)));
}

}  // namespace

int32_t PACKDATE(std::span<const uint8_t> DATESTR) {
  const uint16_t MONTH = field_at(DATESTR, MONTHPOS);
  const uint16_t DAY = field_at(DATESTR, DAYPOS);
  uint16_t YEAR = field_at(DATESTR, YEARPOS);
  const uint16_t HOUR = field_at(DATESTR, HOURPOS);
  const uint16_t MIN = field_at(DATESTR, MINPOS);
  const uint16_t SEC = field_at(DATESTR, SECPOS);

  YEAR = static_cast<uint16_t>(widen_year(YEAR));

  // The terms are added, not masked: an out-of-range value carries into the
  // field above it, and whatever passes bit 15 of a word is lost.
  const uint16_t date =
      static_cast<uint16_t>((YEAR - 1980) * 512 + MONTH * 32 + DAY);
  const uint16_t time =
      static_cast<uint16_t>(HOUR * 2048 + MIN * 32 + SEC / 2);
  return static_cast<int32_t>(static_cast<uint32_t>(date) << 16 | time);
}

}  // namespace pkt
