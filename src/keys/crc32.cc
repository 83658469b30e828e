#include "keys/crc32.h"

#include "formats/bytes.h"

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

using SliceTables = std::array<std::array<uint32_t, 256>, 16>;

// Slice k, entry n: the register after byte n followed by k zero bytes.
// Sixteen bytes then cost sixteen independent look-ups and no carried shift
// between them, which is what makes long lines cheap.
constexpr SliceTables make_slice_tables() {
  SliceTables t{};
  t[0] = make_crc_table();
  for (size_t k = 1; k < t.size(); ++k) {
    for (size_t n = 0; n < 256; ++n) {
      t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    }
  }
  return t;
}

constexpr SliceTables kSlices = make_slice_tables();

// The contribution of four bytes w (the first in the low byte) that are
// followed by k more bytes of the same stretch.
uint32_t slice4(uint32_t w, size_t k) {
  return kSlices[k + 3][w & 0xFF] ^ kSlices[k + 2][(w >> 8) & 0xFF] ^
         kSlices[k + 1][(w >> 16) & 0xFF] ^ kSlices[k][w >> 24];
}

}  // namespace

// constexpr, so the tables are constant data in the image: nothing is built
// at run time and there is no first-use check.
constexpr std::array<uint32_t, 256> CRC_32_TAB = kSlices[0];

static_assert(CRC_32_TAB[0] == 0x00000000);
static_assert(CRC_32_TAB[1] == 0x77073096);
static_assert(CRC_32_TAB[128] == 0xEDB88320);
static_assert(CRC_32_TAB[255] == 0x2D02EF8D);

uint32_t UPDC32(uint8_t OCTET, uint32_t THISCRC) {
  return CRC_32_TAB[(THISCRC ^ OCTET) & 0xFF] ^ (THISCRC >> 8);
}

// Sixteen, then eight bytes at a time through the slice tables, the rest
// through UPDC32: the same register as UPDC32 byte by byte, one table
// look-up per byte.
uint32_t MAKECRC(std::span<const uint8_t> S, uint32_t LONGCRC) {
  const uint8_t* p = S.data();
  size_t n = S.size();
  for (; n >= 16; p += 16, n -= 16) {
    LONGCRC = slice4(get_u32(p) ^ LONGCRC, 12) ^ slice4(get_u32(p + 4), 8) ^
              slice4(get_u32(p + 8), 4) ^ slice4(get_u32(p + 12), 0);
  }
  if (n >= 8) {
    LONGCRC = slice4(get_u32(p) ^ LONGCRC, 4) ^ slice4(get_u32(p + 4), 0);
    p += 8;
    n -= 8;
  }
  for (; n > 0; ++p, --n) LONGCRC = UPDC32(*p, LONGCRC);
  return LONGCRC;
}

}  // namespace pkt
