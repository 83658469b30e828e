#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace pkt {

// Seed of every message key.
constexpr uint32_t NEWCRC = 0xFFFFFFFF;

// Reflected CRC-32 table, polynomial $EDB88320, built at compile time.
extern const std::array<uint32_t, 256> CRC_32_TAB;

// The register after one byte.
uint32_t UPDC32(uint8_t OCTET, uint32_t THISCRC);

// The register after every character of S, carried on from LONGCRC with no
// inversion before or after.
uint32_t MAKECRC(std::span<const uint8_t> S, uint32_t LONGCRC);

}  // namespace pkt
