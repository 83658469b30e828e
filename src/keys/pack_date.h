#pragma once

#include <cstdint>
#include <span>

namespace pkt {

// Two-digit years below this are this century's (2000 + YY), the others the
// last one's (1900 + YY): the one pivot for packing and for reading dates.
constexpr int kCenturyPivot = 90;

constexpr int widen_year(int two_digits) {
  return two_digits + (two_digits < kCenturyPivot ? 2000 : 1900);
}

// Packs an old date text ("MM-DD-YY HH:MM:SS") into the DOS date (high
// word) and time (low word). Never fails: every text gives a value.
int32_t PACKDATE(std::span<const uint8_t> DATESTR);

}  // namespace pkt
