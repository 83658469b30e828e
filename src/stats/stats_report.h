// pktdump stats's report of a tally, in one of three forms: lines for a
// pipe or a file, tables with bars for a terminal, or JSON Lines. Each is
// described in pktdump(1), OUTPUT.
#pragma once

#include "stats/stats_tally.h"
#include "forms/output.h"
#include "platform/cp437.h"

namespace pkt {

enum class StatsForm : uint8_t { kLines, kTerminal, kJson };

// How many authors and conversations are ranked.
constexpr size_t kStatsRanked = 10;

void put_stats(Output& out, const StatsTally& t, const Cp437& cp, StatsForm form);

}  // namespace pkt
