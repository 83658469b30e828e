#include "stats/stats_tally.h"

#include <gtest/gtest.h>

#include <vector>

namespace pkt {
namespace {

// The spelling shown for a name: the one most messages use, blanks at
// either end not counted as a difference; of equal counts, the first in
// bytes.
TEST(StatsSpellings, ShowsTheSpellingMostMessagesUse) {
  const struct {
    std::vector<std::string_view> names;
    std::string_view shown;
  } rows[] = {
      {{}, ""},
      {{"general", "GENERAL", "general"}, "general"},
      {{" General ", "General\xFF", "\tGeneral", "GENERAL", "GENERAL"}, "General"},
      {{"general", "General", "GENERAL"}, "GENERAL"},  // G (0x47) before g
      {{"M\x9A" "NCHEN", "M\x81nchen"}, "M\x81nchen"},  // ü (0x81) before Ü (0x9A)
      {{"  ", ""}, ""},
  };
  for (const auto& r : rows) {
    StatsSpellings s;
    for (std::string_view name : r.names) s.add(name);
    EXPECT_EQ(s.shown(), r.shown) << testing::PrintToString(r.names);
  }
}

}  // namespace
}  // namespace pkt
