// The runs of pktdump's commands on packets and databases, each given what
// its check parsed (command_checks.h).
#pragma once

#include "pktdump/commands.h"
#include "pktdump/options.h"
#include "read/result.h"

namespace pkt {

Result run_list(const Options& o, const Streams& streams);
Result run_show(const Options& o, const Streams& streams);
Result run_check(const Options& o, const Streams& streams);
Result run_verify(const Options& o, const Streams& streams);
Result run_export(const Options& o, const Streams& streams);
Result run_search(const Options& o, const Streams& streams);
Result run_stats(const Options& o, const Streams& streams);

}  // namespace pkt
