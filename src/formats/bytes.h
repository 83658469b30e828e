// Little-endian integers and length-prefixed strings, the two encodings
// every packet record is built from. Records are packed and read field by
// field at fixed offsets; nothing here lays a struct over bytes.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace pkt {

// Text as the bytes it is made of.
inline std::span<const uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Hexadecimal digits: upper case wherever bytes are shown (0x1B9FBF7D,
// \xHH, +2E), lower case in the names made from a digest (Message-IDs,
// page names), as digests are written.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";
inline constexpr char kLowerHexDigits[] = "0123456789abcdef";

inline uint16_t get_u16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline int32_t get_i32(const uint8_t* p) {
  return static_cast<int32_t>(get_u32(p));
}

// Eight bytes, the first in the low byte: one load where the processor
// keeps them so. For scanning text a word at a time.
inline uint64_t get_u64(const uint8_t* p) {
  uint64_t w = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&w, p, sizeof w);
  } else {
    for (int i = 7; i >= 0; --i) w = (w << 8) | p[i];
  }
  return w;
}

// Eight bytes tested at once: each test below gives the top bit of every
// byte of `w` that passes it, and nothing else.

// The bytes that are zero, exactly: no carry crosses from byte to byte, so
// tests can be joined with & as well as |. `zero_bytes(w ^ c * 0x01...01)`
// finds the bytes equal to c.
inline uint64_t zero_bytes(uint64_t w) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  return ~(((w & kLow7) + kLow7) | w | kLow7);
}

// The bytes that are no printable ASCII (32 to 126): a byte below 32
// borrows its top bit from subtracting 32; one of 127 or more has it set
// after adding 1, or already. A borrow or carry into the next byte only
// comes from a byte that is itself marked, so the lowest byte marked is
// always the first that does not print (the ones above it may be wrong).
inline uint64_t not_printable(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kTops = 0x8080808080808080u;
  return (((w - 32 * kOnes) & ~w) | (w + kOnes) | w) & kTops;
}

inline void put_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void put_u32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline void put_i32(uint8_t* p, int32_t v) {
  put_u32(p, static_cast<uint32_t>(v));
}

// A string of capacity N: one length byte, then N character bytes of which
// the first `len` are the value. On disk it takes N + 1 bytes.
//
// Decoding clamps a length byte above N to N, so a malformed record can
// never make a reader look past the field, let alone past the record.
// Characters after the length are kept as read but belong to no value;
// assign() zero-fills them, as a record that is cleared and then filled
// holds zeros there.
template <size_t N>
struct PString {
  static_assert(N <= 255, "a length byte holds at most 255");
  static constexpr size_t kCapacity = N;
  static constexpr size_t kSize = N + 1;

  uint8_t len = 0;
  std::array<uint8_t, N> chars{};

  std::span<const uint8_t> bytes() const { return {chars.data(), len}; }
  std::string_view view() const {
    return {reinterpret_cast<const char*>(chars.data()), len};
  }
  bool empty() const { return len == 0; }

  // Keeps the first N characters of a longer text, as the system's string
  // assignment does.
  void assign(std::span<const uint8_t> text) {
    chars.fill(0);
    len = static_cast<uint8_t>(std::min(text.size(), N));
    std::copy_n(text.begin(), len, chars.begin());
  }
  void assign(std::string_view text) {
    assign(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }

  void decode(const uint8_t* p) {
    len = std::min<uint8_t>(p[0], N);
    std::memcpy(chars.data(), p + 1, N);
  }
  void encode(uint8_t* p) const {
    p[0] = len;
    std::memcpy(p + 1, chars.data(), N);
  }
};

}  // namespace pkt
