/*
 * Without SQLite, tallying a database fails through no_sqlite.
 */
#include "archive/no_sqlite.h"
#include "stats/stats_database.h"

namespace pkt {

Result tally_database(const std::string&, const Cp437&, StatsTally&) { return no_sqlite(); }

}  // namespace pkt
