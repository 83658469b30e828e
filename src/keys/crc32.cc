#include "keys/crc32.h"

namespace pkt {

namespace {

// Entry n is the register after shifting the byte n through the reflected
// polynomial, eight bits, starting from n itself.
constexpr std::array<uint32_t, 256> make_crc_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) {
      c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    table[n] = c;
  }
  return table;
}

}  // namespace

// constexpr, so the table is constant data in the image: nothing is built
// at run time and there is no first-use check.
constexpr std::array<uint32_t, 256> CRC_32_TAB = make_crc_table();

static_assert(CRC_32_TAB[0] == 0x00000000);
static_assert(CRC_32_TAB[1] == 0x77073096);
static_assert(CRC_32_TAB[128] == 0xEDB88320);
static_assert(CRC_32_TAB[255] == 0x2D02EF8D);

uint32_t UPDC32(uint8_t OCTET, uint32_t THISCRC) {
  return CRC_32_TAB[(THISCRC ^ OCTET) & 0xFF] ^ (THISCRC >> 8);
}

// One byte at a time through UPDC32. A faster loop (several table
// look-ups per step) can replace this body alone, as long as it gives the
// same register for every span and starting value.
uint32_t MAKECRC(std::span<const uint8_t> S, uint32_t LONGCRC) {
  for (uint8_t c : S) LONGCRC = UPDC32(c, LONGCRC);
  return LONGCRC;
}

}  // namespace pkt
