// Messages that repeat an earlier one of the same new packet, as when one
// old packet was converted twice: the same pointer record but for WHERE
// (key, header fields and body length alike) and the same body bytes.
//
// Each distinct message is remembered by a 64-bit fingerprint of those
// bytes, taken while the body is read for its check; this table is the only
// memory of a check that grows with the packet (some 50 bytes a message).
// A fingerprint met again is confirmed by reading both messages anew and
// comparing their bytes, so a collision never reports a false duplicate.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>

#include "read/packet_files.h"
#include "read/result.h"

namespace pkt {

// FNV-1a, 64 bits: cheap, and collisions are settled by comparing bytes.
struct Fingerprint {
  uint64_t value = 0xCBF29CE484222325;
  void add(std::span<const uint8_t> bytes);
};

// The fingerprint of a pointer record, all of it but WHERE.
Fingerprint record_fingerprint(std::span<const uint8_t> record);

struct DuplicateFinder {
  std::unordered_multimap<uint64_t, int64_t> seen;  // fingerprint, message
};

// The earlier message that `message` repeats, in `repeats`, or 0; a message
// that repeats none is remembered. Both messages' bodies must lie in the
// body file.
Result find_repeat(DuplicateFinder& finder, Packet& p, int64_t message,
                   const Fingerprint& fingerprint, int64_t& repeats);

}  // namespace pkt
