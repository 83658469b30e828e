// pktdump verify OLD NEW: proves that NEW holds a conversion of OLD.
//
// The messages of OLD that a conversion converts (all of them, or those
// before the one at which it would stop with 100) are matched in order
// with the records of NEW from `first` on, or, without `first`, with the
// records that hold their conversion: the last run of records whose keys
// (KEYCRC, or THRDID) are those of OLD's first messages, recomputed. That
// search compares keys only, reading NEW's pointer file from its end; when
// it finds nothing, that is the one mismatch. For each message the new
// record must hold exactly what the converter writes: the copied texts,
// the packed date, the old STATUS with ROUTED added when NODE[2] is not
// empty, the key recomputed from the old texts and lines in KEYCRC and
// THRDID, EXTRA and RESERVED zero, a body right after the body of the
// record before it, lying in the body file and decoding to the old lines
// joined with only the changes text_match.h allows.
//
// Its lines (the records used, one per mismatch, the summary) are
// described in pktdump(1), OUTPUT.
#pragma once

#include <cstdint>

#include "forms/output.h"
#include "platform/cp437.h"
#include "read/packet_files.h"
#include "read/result.h"

namespace pkt {

// `first` counts records from 1; 0 searches NEW for the records.
Result verify_conversion(Packet& old_packet, Packet& new_packet, int64_t first,
                         const Cp437& cp, Output& out);

}  // namespace pkt
