// pktdump stats's report, in one of three forms:
//
// Lines (a pipe or a file), one fact a line, fields two blanks apart and
// texts quoted as list writes them:
//
//   total  7 messages  1234 bytes  1994-03-14 09:26:52  1995-01-02 10:00:00  1 undated
//   conference  "GENERAL"  5 messages  900 bytes  1994-03-14 09:26:52  1994-03-20 10:00:00
//   year  1994  6 messages  1000 bytes           (month  1994-03 ... with --monthly)
//   year  none  1 message  234 bytes             (the undated messages)
//   author  "Alice Archer"  3 messages           (the 10 most active)
//   conversation  "GENERAL"  "Welcome"  3 messages  FIRST  LAST   (the 10 longest)
//
// where a date range with no real date in it is "none  none". Terminal: the
// same as tables under headings, with a bar of Unicode block characters
// for each count of messages. JSON Lines: one object per line above, with
// "kind" ("total", "conference", "year" or "month", "author",
// "conversation") and the members named as the lines name them; texts as
// list's JSON writes them, a missing date null.
#pragma once

#include "export/stats_tally.h"
#include "forms/output.h"
#include "platform/cp437.h"

namespace pkt {

enum class StatsForm : uint8_t { kLines, kTerminal, kJson };

// How many authors and conversations are ranked.
constexpr size_t kStatsRanked = 10;

void put_stats(Output& out, const StatsTally& t, const Cp437& cp, StatsForm form);

}  // namespace pkt
