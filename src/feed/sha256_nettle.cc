/*
 * Implements Sha256 on nettle. A sha256_ctx is constructed in place in state_, reached again
 * through std::launder in each update and in finish, and needs no teardown.
 */
#include <nettle/sha2.h>

#include <new>

#include "feed/sha256.h"

namespace pkt {

namespace {

// Makes sure the context fits state_'s size and alignment, which the placement new relies on.
static_assert(sizeof(sha256_ctx) <= 128 && alignof(sha256_ctx) <= 16);

sha256_ctx* context(std::array<unsigned char, 128>& state) {
  return std::launder(reinterpret_cast<sha256_ctx*>(state.data()));
}

}  // namespace

// Placement new starts the context's lifetime in state_ before sha256_init fills it.
Sha256::Sha256() { sha256_init(new (state_.data()) sha256_ctx); }

Sha256::~Sha256() = default;

void Sha256::update(std::span<const uint8_t> bytes) {
  sha256_update(context(state_), bytes.size(), bytes.data());
}

void Sha256::update(std::string_view bytes) {
  update(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest;
  sha256_digest(context(state_), digest.size(), digest.data());
  return digest;
}

}  // namespace pkt
