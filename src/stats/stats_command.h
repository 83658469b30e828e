// pktdump stats PACKET... | DB: the report of stats_report.h over every
// message of the packets, each read once as the export reads it, or over
// the messages of a database written by export sqlite. A single argument
// that names an SQLite database is one; anything else is packets.
//
// A message that cannot be read is reported on `problems` as check reports
// it and left out (status 1), as export leaves it out. Messages are not
// matched across packets: one in two packets (an old packet and its
// conversion) counts twice, as no memory is kept per message; a database
// holds each message once.
#pragma once

#include <span>
#include <string>

#include "stats/stats_report.h"
#include "forms/output.h"
#include "platform/cp437.h"
#include "read/packet_files.h"
#include "read/result.h"

namespace pkt {

Result stats_command(std::span<const std::string> args, PairChoice choice, bool monthly,
                     StatsForm form, const Cp437& cp, Output& out, Output& problems);

}  // namespace pkt
