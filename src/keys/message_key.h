// The message key: a CRC-32 register (see crc32.h) carried from NEWCRC over
// INFO[1], INFO[2], SUBJECT, every line that feeds the key, and CONFERENCE,
// in that order, with nothing between them. It lives in the new record's
// KEYCRC while the message is converted and ends up in THRDID as well.
#pragma once

#include <cstdint>
#include <span>

#include "formats/new_pointer.h"

namespace pkt {

// False when the line holds PLTAG, QDMAILTAG or LARKPOSTTAG anywhere, exact
// bytes: such signature lines are kept out of the message key, though they
// are still condensed into the body.
bool line_feeds_key(std::span<const uint8_t> line);

// KEYCRC := the register after INFO[1], INFO[2] and SUBJECT of rec, from
// NEWCRC. Called once those fields are filled, before the first line.
void begin_key(POLDPTRRCD& rec);

// Carries KEYCRC over one line of the message, unless line_feeds_key says
// it is a signature line. Called for every line record, in file order.
void feed_line(POLDPTRRCD& rec, std::span<const uint8_t> line);

// KEYCRC := KEYCRC carried over CONFERENCE; THRDID := KEYCRC. Called after
// the last line.
void finish_key(POLDPTRRCD& rec);

}  // namespace pkt
