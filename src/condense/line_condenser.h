// The line condenser turns the text of one old line record into bytes of
// the message's body stream: runs of five or more equal characters become
// run codes (255, n, c), the first occurrence of a tag text becomes a tag
// code (255, k), blanks before a line-break mark (1) are dropped, and
// character 255 becomes a blank. Everything else is copied as it is.
#pragma once

#include <cstdint>
#include <span>

#include "condense/body_buffer.h"

namespace pkt {

// Condenses one line (at most 127 characters) into the body buffer.
void SCANLINE(BodyBuffer& buf, std::span<const uint8_t> line);

}  // namespace pkt
