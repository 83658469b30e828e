// pktdump list: one line per message of an old or a new packet, or one
// JSON object, for the messages the filter takes, under their numbers in
// the packet. The line is forms/list_line.h's; what it and the object
// hold is described in pktdump(1), OUTPUT.
#pragma once

#include <cstdint>

#include "dump/message_filter.h"
#include "forms/output.h"
#include "platform/cp437.h"
#include "read/packet_files.h"
#include "read/result.h"

namespace pkt {

Result list_messages(Packet& p, const Cp437& cp, bool json, Output& out,
                     const MessageFilter& filter = {});

// Message N alone, if the filter takes it; `end` is set where the packet
// holds no message N (its files shrank since they were opened).
Result list_message(Packet& p, int64_t n, const Cp437& cp, bool json, Output& out,
                    const MessageFilter& filter, bool& end);

}  // namespace pkt
