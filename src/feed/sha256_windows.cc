#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "feed/sha256.h"

namespace pkt {

namespace {

// The system's SHA-256 provider, opened once for the process. A failure of
// the provider or of a hash object is a broken system, not a condition of
// the input: there is no digest to go on with.
BCRYPT_ALG_HANDLE provider() {
  static const BCRYPT_ALG_HANDLE handle = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0) std::abort();
    return h;
  }();
  return handle;
}

BCRYPT_HASH_HANDLE handle(const std::array<unsigned char, 128>& state) {
  BCRYPT_HASH_HANDLE h;
  std::memcpy(&h, state.data(), sizeof h);
  return h;
}

}  // namespace

Sha256::Sha256() {
  BCRYPT_HASH_HANDLE h = nullptr;
  if (BCryptCreateHash(provider(), &h, nullptr, 0, nullptr, 0, 0) < 0) std::abort();
  std::memcpy(state_.data(), &h, sizeof h);
}

Sha256::~Sha256() { BCryptDestroyHash(handle(state_)); }

void Sha256::update(std::span<const uint8_t> bytes) {
  // BCryptHashData takes a 32-bit length.
  while (!bytes.empty()) {
    const ULONG n = static_cast<ULONG>(std::min<size_t>(bytes.size(), 1u << 30));
    if (BCryptHashData(handle(state_), const_cast<PUCHAR>(bytes.data()), n, 0) < 0) std::abort();
    bytes = bytes.subspan(n);
  }
}

void Sha256::update(std::string_view bytes) {
  update(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest;
  if (BCryptFinishHash(handle(state_), digest.data(), digest.size(), 0) < 0) std::abort();
  return digest;
}

}  // namespace pkt
