// pktdump check: reads the whole packet and reports every problem, one line
// each (see problem.h), in message order, then a summary line:
//
//   summary: N messages, P problems, D duplicates                 (new)
//   summary: N messages, P problems[; a conversion stops at message K with 100]
//                                                                  (old)
//
// With JSON, the problems as objects, then one object with "kind":
// "summary" and the members "messages", "problems", and "duplicates" (new)
// or "stops_at" (old, null when a conversion would not stop).
//
// New packet: a trailing fragment of the pointer file, length bytes above
// their capacity, a negative WHERE or RECORDS, a body past the end of the
// body file, a body that does not decode, THRDID unlike KEYCRC, and
// duplicates, which are reported but are no damage. Old packet: what the
// converter would meet: length bytes above their capacity, in the pointer
// records and in the line records a message covers, a line range past the
// end of the line file, and a trailing fragment of either file.
#pragma once

#include "forms/output.h"
#include "platform/cp437.h"
#include "read/packet_files.h"
#include "read/result.h"

namespace pkt {

// `json` null writes lines of text.
Result check_packet(Packet& p, const Cp437* json, Output& out);

}  // namespace pkt
