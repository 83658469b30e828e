// pktdump check: reads the whole packet and reports every problem as it is
// found (problem_line.h), in message order, then a summary.
//
// New packet: a trailing fragment of the pointer file, length bytes above
// their capacity, a negative WHERE or RECORDS, a body past the end of the
// body file, a body that does not decode, THRDID unlike KEYCRC, and
// duplicates, which are reported but are no damage. Old packet: what the
// converter would meet: length bytes above their capacity, in the pointer
// records and in the line records a message covers, a line range past the
// end of the line file, and a trailing fragment of either file; the
// summary names the message at which a conversion stops.
//
// The lines and JSON objects it writes are described in pktdump(1), OUTPUT.
#pragma once

#include "forms/output.h"
#include "platform/cp437.h"
#include "read/packet_files.h"
#include "read/result.h"

namespace pkt {

// `json` null writes lines of text.
Result check_packet(Packet& p, const Cp437* json, Output& out);

}  // namespace pkt
