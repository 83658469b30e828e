/*
 * Checks the SVG text the charts write by matching it with regular expressions. The column test
 * draws year and month series of many lengths. It checks each chart's bounded height, that the
 * chart is not stretched, and that its start-anchored labels neither leave the chart nor overlap
 * another at the same height. The bar test checks that a long name is cut with an ellipsis while
 * the bar's title keeps it whole.
 */
#include "site/html_chart.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace pkt {
namespace {

struct Label {
  long x, y, width;
  std::string text;
};

long attribute(const std::string& svg, const char* name) {
  std::smatch m;
  const std::regex re(std::string("<svg[^>]* ") + name + "=\"([0-9]+)\"");
  EXPECT_TRUE(std::regex_search(svg, m, re)) << name;
  return std::stol(m[1]);
}

// The labels as the chart sets them: every one starts where it is put.
std::vector<Label> labels(const std::string& svg) {
  std::vector<Label> out;
  const std::regex re("<text class=\"label\" x=\"(-?[0-9]+)\" y=\"([0-9]+)\" "
                      "text-anchor=\"start\">([^<]*)</text>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator();
       ++it) {
    const std::string text = (*it)[3];
    // Width is estimated as the chart does, 7 units a character. Every label here is ASCII, so
    // bytes and characters agree.
    out.push_back({std::stol((*it)[1]), std::stol((*it)[2]), static_cast<long>(text.size()) * 7,
                   text});
  }
  return out;
}

std::vector<ChartBar> months(int first_year, int count) {
  std::vector<ChartBar> bars;
  for (int i = 0; i < count; ++i) {
    char label[16];
    std::snprintf(label, sizeof label, "%04d-%02d", first_year + i / 12, i % 12 + 1);
    // Counts run from 0 to 10 and are zero at every 11th month (i 1 gives 4), so empty bars are
    // drawn too.
    bars.push_back({label, (i * 37) % 11});
  }
  return bars;
}

// Counts near 100000 give six-digit figures 42 units wide over 36-unit slots. Neighbouring figures
// would touch, so the row must leave some out.
std::vector<ChartBar> years(int count) {
  std::vector<ChartBar> bars;
  for (int i = 0; i < count; ++i) bars.push_back({std::to_string(1980 + i), 100000 - i});
  return bars;
}

// However many bars, a chart keeps a bounded height and its own width, and
// no label runs into another or out of the chart.
TEST(ColumnChart, BoundedAndItsLabelsApart) {
  // 24 and 25 bars straddle the switch from 36-unit to 12-unit slots, and a single bar gets the
  // 96-unit narrowest width.
  const std::vector<std::vector<ChartBar>> charts = {
      years(1), years(3), years(24), years(25), years(300),
      months(1993, 1), months(1993, 2), months(1993, 14), months(1993, 24),
      months(1993, 25), months(1980, 500),
  };
  for (const auto& bars : charts) {
    std::string svg;
    put_column_chart(svg, "c", "Messages", bars);
    SCOPED_TRACE(std::to_string(bars.size()) + " bars from " + bars[0].label);
    // The height is 172 in every case: 16 above the bars, 120 for the bars and 36 for the labels.
    EXPECT_LE(attribute(svg, "height"), 200);
    const long width = attribute(svg, "width");
    EXPECT_EQ(svg.find("width=\"100%\""), std::string::npos);
    const std::vector<Label> set = labels(svg);
    EXPECT_FALSE(set.empty());
    for (size_t i = 0; i < set.size(); ++i) {
      EXPECT_GE(set[i].x, 0) << set[i].text;
      EXPECT_LE(set[i].x + set[i].width, width) << set[i].text;
      for (size_t j = 0; j < i; ++j) {
        if (set[i].y != set[j].y) continue;
        EXPECT_TRUE(set[j].x + set[j].width <= set[i].x || set[i].x + set[i].width <= set[j].x)
            << set[j].text << " and " << set[i].text;
      }
    }
  }
}

// 80 W's take 560 units against a 244-unit column. The cut keeps 33 of them, because the ellipsis
// counts 7 units, each W adds 7, and 7 + 33 × 7 = 238 while one more W would reach 245.
TEST(BarChart, LongNamesAreCutToTheirColumn) {
  std::string svg;
  put_bar_chart(svg, "a", "Authors", {{std::string(80, 'W'), 3}, {"Anna", 1}});
  // The label is cut; the bar's title, which a pointer shows, keeps it whole.
  EXPECT_TRUE(std::regex_search(svg, std::regex("<text[^>]*>W{30,35}\u2026</text>")));
  EXPECT_NE(svg.find("<title>" + std::string(80, 'W') + ": 3</title>"), std::string::npos);
  EXPECT_NE(svg.find(">Anna</text>"), std::string::npos);
}

}  // namespace
}  // namespace pkt
