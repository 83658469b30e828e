// SHA-256 (FIPS 180-4), fed in pieces of any size. The export names each
// message by a hash of what it holds, and hashes every byte it exports, so
// the hash comes from a well-kept library with the processor's own
// instructions: nettle on POSIX, the system's BCrypt on Windows.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "formats/bytes.h"

namespace pkt {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const uint8_t> bytes);
  void update(std::string_view bytes);
  // The digest of everything given; the object is spent afterwards.
  Sha256Digest finish();

 private:
  // The library's state, held in place so that hashing allocates nothing
  // on POSIX; on Windows it holds the hash object's handle.
  alignas(16) std::array<unsigned char, 128> state_;
};

// The first `bytes` bytes of a digest in lower-case hexadecimal: the names
// made from a hash.
inline std::string hex_digest(const Sha256Digest& d, size_t bytes = sizeof(Sha256Digest)) {
  std::string hex;
  for (size_t i = 0; i < bytes; ++i) {
    hex += kLowerHexDigits[d[i] >> 4];
    hex += kLowerHexDigits[d[i] & 15];
  }
  return hex;
}

}  // namespace pkt
