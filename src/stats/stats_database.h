// The messages of a database written by pktdump export sqlite, into a
// tally: read-only, row by row, of any schema version that has the
// messages table of version 1. The database's UTF-8 texts are taken back
// to code page 437 through the table (a character outside it as "?"), so
// that they are counted, grouped into conversations and shown as a
// packet's are. Cannot run in a build without SQLite.
#pragma once

#include <string>

#include "stats/stats_tally.h"
#include "platform/cp437.h"
#include "read/result.h"

namespace pkt {

Result tally_database(const std::string& path, const Cp437& cp, StatsTally& t);

}  // namespace pkt
