#include "keys/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "formats/bytes.h"
#include "formats/tags.h"

namespace pkt {
namespace {

// An independent CRC: the textbook MSB-first shift register on the
// unreflected polynomial $04C11DB7, one bit at a time, with input bytes and
// register mirrored to match the reflected form. It knows nothing of the
// table.
uint32_t reflect(uint32_t v, int bits) {
  uint32_t r = 0;
  for (int i = 0; i < bits; ++i) r |= ((v >> i) & 1u) << (bits - 1 - i);
  return r;
}

uint32_t bitwise_register(const std::vector<uint8_t>& bytes, uint32_t start) {
  uint32_t reg = reflect(start, 32);
  for (uint8_t b : bytes) {
    reg ^= reflect(b, 8) << 24;
    for (int bit = 0; bit < 8; ++bit) {
      reg = (reg & 0x80000000u) ? (reg << 1) ^ 0x04C11DB7u : reg << 1;
    }
  }
  return reflect(reg, 32);
}

uint32_t crc_of(std::string_view text, uint32_t start = NEWCRC) {
  return MAKECRC(as_bytes(text), start);
}

TEST(Crc32Test, TableEntries) {
  EXPECT_EQ(CRC_32_TAB[0], 0x00000000u);
  EXPECT_EQ(CRC_32_TAB[1], 0x77073096u);
  EXPECT_EQ(CRC_32_TAB[128], 0xEDB88320u);
  EXPECT_EQ(CRC_32_TAB[255], 0x2D02EF8Du);
  // Entry n is the register after byte n from an all-zero register.
  for (uint32_t n = 0; n < 256; ++n) {
    EXPECT_EQ(CRC_32_TAB[n], bitwise_register({static_cast<uint8_t>(n)}, 0))
        << "entry " << n;
  }
}

TEST(Crc32Test, Abc) {
  const uint32_t key = crc_of("abc");
  EXPECT_EQ(key, 0xCADBBE3Du);
  EXPECT_EQ(~key, 0x352441C2u);  // the common CRC-32 of abc
  uint8_t stored[4];
  put_i32(stored, static_cast<int32_t>(key));
  EXPECT_EQ(stored[0], 0x3D);
  EXPECT_EQ(stored[1], 0xBE);
  EXPECT_EQ(stored[2], 0xDB);
  EXPECT_EQ(stored[3], 0xCA);
}

TEST(Crc32Test, CheckValueOfNineDigits) {
  EXPECT_EQ(crc_of("123456789"), 0x340BC6D9u);
}

TEST(Crc32Test, EmptyTextLeavesRegister) {
  for (uint32_t reg : {0u, 1u, 0x12345678u, NEWCRC}) {
    EXPECT_EQ(MAKECRC({}, reg), reg);
  }
}

TEST(Crc32Test, BoundariesDoNotCount) {
  EXPECT_EQ(crc_of("c", crc_of("ab")), crc_of("abc"));
  EXPECT_EQ(crc_of("", crc_of("abc")), crc_of("abc"));
}

TEST(Crc32Test, MakecrcIsUpdc32PerByte) {
  uint32_t reg = NEWCRC;
  for (char c : std::string_view("abc")) {
    reg = UPDC32(static_cast<uint8_t>(c), reg);
  }
  EXPECT_EQ(reg, 0xCADBBE3Du);
}

TEST(Crc32Test, ReadsALengthPrefixedStringInPlace) {
  PString<40> s;
  s.assign(std::string_view("abcdef"));
  s.len = 3;  // the characters after the length belong to no value
  EXPECT_EQ(MAKECRC(s.bytes(), NEWCRC), 0xCADBBE3Du);
}

TEST(Crc32Test, RandomBytesMatchBitwiseRegister) {
  std::mt19937 rng(20240401);
  std::uniform_int_distribution<int> length(0, 300);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> bytes(length(rng));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(rng));
    const uint32_t start = round % 2 ? NEWCRC : static_cast<uint32_t>(rng());
    ASSERT_EQ(MAKECRC(bytes, start), bitwise_register(bytes, start))
        << "round " << round << ", length " << bytes.size();

    // Any split carries the same register.
    const size_t cut = bytes.empty() ? 0 : rng() % (bytes.size() + 1);
    const std::span<const uint8_t> all(bytes);
    ASSERT_EQ(MAKECRC(all.subspan(cut), MAKECRC(all.first(cut), start)),
              MAKECRC(all, start));
  }
}

}  // namespace
}  // namespace pkt
