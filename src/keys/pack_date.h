#pragma once

#include <cstdint>
#include <span>

namespace pkt {

// Packs an old date text ("MM-DD-YY HH:MM:SS") into the DOS date (high
// word) and time (low word). Never fails: every text gives a value.
int32_t PACKDATE(std::span<const uint8_t> DATESTR);

}  // namespace pkt
