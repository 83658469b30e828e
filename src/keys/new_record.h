// The new pointer record of an old message as far as its pointer record
// alone decides it: the texts copied into the wider fields, the date
// packed, ROUTED added when there is a second node, and the message key
// begun over the header texts. The converter and the verifier both start
// from it; the body then brings WHERE, RECORDS and the rest of the key.
#pragma once

#include "formats/new_pointer.h"
#include "formats/old_packet.h"

namespace pkt {

void begin_new_record(const OLDPOINTER& old, POLDPTRRCD& rec);

}  // namespace pkt
