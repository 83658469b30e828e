// pktdump list: one line per message of an old or a new packet.
//
//   N  DATE  "INFO[1]"  "INFO[2]"  "SUBJECT"  "CONFERENCE"  STATUS  SIZE
//
// N counts from 1; DATE is "YYYY-MM-DD HH:MM:SS", or, when the record holds
// no real date, the packed value in hexadecimal (new) or the date text
// quoted (old); texts are quoted as text_out.h tells; STATUS names the bits
// set ("NOSTATUS" for none); SIZE is "N bytes" of body (new) or "N lines"
// (old). With JSON, one object per message with the members "message",
// "DATE", "date", "INFO[1]", "INFO[2]", "SUBJECT", "CONFERENCE", "STATUS",
// "flags" and "RECORDS". Only the messages the filter takes are listed,
// under their numbers in the packet.
#pragma once

#include "dump/message_filter.h"
#include "forms/output.h"
#include "platform/cp437.h"
#include "read/packet_files.h"
#include "read/result.h"

namespace pkt {

Result list_messages(Packet& p, const Cp437& cp, bool json, Output& out,
                     const MessageFilter& filter = {});

}  // namespace pkt
