// SHA-256 (FIPS 180-2), fed in pieces of any size. The export names each
// message by a hash of what it holds; a small implementation of its own
// keeps the library free of a crypto dependency for that one use.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace pkt {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  void update(std::span<const uint8_t> bytes);
  void update(std::string_view bytes);
  // The digest of everything given; the object is spent afterwards.
  Sha256Digest finish();

 private:
  void compress(const uint8_t* block);

  std::array<uint32_t, 8> state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<uint8_t, 64> block_{};
  size_t block_used_ = 0;
  uint64_t total_bytes_ = 0;
};

}  // namespace pkt
