/*
 * Decimal and hexadecimal forms of numbers for Output, and flush, which hands the gathered text to
 * the write callback.
 */
#include "forms/output.h"

#include "formats/bytes.h"

#include <charconv>

namespace pkt {

void Output::put_number(int64_t n) {
  // The longest int64_t, its minus sign included, is 20 characters.
  char text[24];
  auto [end, ec] = std::to_chars(text, text + sizeof text, n);
  put(std::string_view(text, static_cast<size_t>(end - text)));
}

std::string hex32(uint32_t n) {
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += kHexDigits[(n >> shift) & 15];
  return text;
}

void Output::put_hex32(uint32_t n) { put(hex32(n)); }

void Output::flush() {
  if (!pending.empty()) write(ctx, pending);
  pending.clear();
}

}  // namespace pkt
