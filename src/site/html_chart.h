// Charts drawn as inline SVG, so that a page shows them with no script and
// nothing fetched: bars of counts, each with its label and its figure as
// text, and a <title> that screen readers announce. Colours come from the
// stylesheet (classes bar, axis, label), never from inline styles, which
// the pages' Content-Security-Policy forbids.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pkt {

struct ChartBar {
  std::string label;  // UTF-8, escaped when drawn
  int64_t count = 0;
};

// Upright bars side by side (messages per year or per month); `id` names
// the chart's title element, unique in its page.
void put_column_chart(std::string& out, std::string_view id, std::string_view title,
                      const std::vector<ChartBar>& bars);

// Bars lying down, one per line, longest first as given (the most active
// authors).
void put_bar_chart(std::string& out, std::string_view id, std::string_view title,
                   const std::vector<ChartBar>& bars);

}  // namespace pkt
