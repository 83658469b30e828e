// What each command of pktdump takes as its arguments, and the values that
// depend on the command, checked before any file is opened. Each parses
// what its run needs into `o` once. The options a command does not take at
// all are refused before these run (check_usage, commands.h).
#pragma once

#include "pktdump/options.h"
#include "read/result.h"

namespace pkt {

// list and check: one PACKET.
Result check_one_packet(Options& o);
// show: a PACKET and message numbers or ranges.
Result check_show(Options& o);
Result check_verify(Options& o);
Result check_export(Options& o);
Result check_search(Options& o);
Result check_stats(Options& o);

}  // namespace pkt
