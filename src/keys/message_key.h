#pragma once

#include <cstdint>
#include <span>

namespace pkt {

// False when the line holds PLTAG, QDMAILTAG or LARKPOSTTAG anywhere, exact
// bytes: such signature lines are kept out of the message key, though they
// are still condensed into the body.
bool line_feeds_key(std::span<const uint8_t> line);

}  // namespace pkt
