#include "site/html_chart.h"

#include <algorithm>

#include "site/html_text.h"

namespace pkt {

namespace {

int64_t largest(const std::vector<ChartBar>& bars) {
  int64_t most = 1;
  for (const ChartBar& b : bars) most = std::max(most, b.count);
  return most;
}

void put_number(std::string& out, int64_t n) { out += std::to_string(n); }

void open_svg(std::string& out, std::string_view id, std::string_view title, int64_t width,
              int64_t height) {
  out += "<figure class=\"chart\"><svg role=\"img\" aria-labelledby=\"";
  put_html_escaped(out, id);
  out += "\" viewBox=\"0 0 ";
  put_number(out, width);
  out += ' ';
  put_number(out, height);
  out += "\" width=\"100%\" preserveAspectRatio=\"xMinYMin meet\"><title id=\"";
  put_html_escaped(out, id);
  out += "\">";
  put_html_escaped(out, title);
  out += "</title>";
}

void close_svg(std::string& out, std::string_view title) {
  out += "</svg><figcaption>";
  put_html_escaped(out, title);
  out += "</figcaption></figure>\n";
}

void put_text(std::string& out, int64_t x, int64_t y, std::string_view anchor,
              std::string_view text) {
  out += "<text class=\"label\" x=\"";
  put_number(out, x);
  out += "\" y=\"";
  put_number(out, y);
  out += "\" text-anchor=\"";
  out += anchor;
  out += "\">";
  put_html_escaped(out, text);
  out += "</text>";
}

void put_rect(std::string& out, int64_t x, int64_t y, int64_t w, int64_t h,
              const ChartBar& bar) {
  out += "<rect class=\"bar\" x=\"";
  put_number(out, x);
  out += "\" y=\"";
  put_number(out, y);
  out += "\" width=\"";
  put_number(out, w);
  out += "\" height=\"";
  put_number(out, h);
  out += "\"><title>";
  put_html_escaped(out, bar.label);
  out += ": ";
  put_number(out, bar.count);
  out += "</title></rect>";
}

}  // namespace

void put_column_chart(std::string& out, std::string_view id, std::string_view title,
                      const std::vector<ChartBar>& bars) {
  constexpr int64_t kPlot = 120;  // the tallest bar
  constexpr int64_t kTop = 16;    // room for its figure
  constexpr int64_t kLabels = 36;
  const int64_t slot = bars.size() > 24 ? 12 : 36;
  const int64_t width = std::max<int64_t>(1, static_cast<int64_t>(bars.size())) * slot + 8;
  const int64_t height = kTop + kPlot + kLabels;
  const int64_t most = largest(bars);
  open_svg(out, id, title, width, height);
  out += "<line class=\"axis\" x1=\"0\" x2=\"";
  put_number(out, width);
  out += "\" y1=\"";
  put_number(out, kTop + kPlot);
  out += "\" y2=\"";
  put_number(out, kTop + kPlot);
  out += "\"/>";
  for (size_t i = 0; i < bars.size(); ++i) {
    const ChartBar& bar = bars[i];
    const int64_t h = std::max<int64_t>(bar.count > 0 ? 1 : 0, bar.count * kPlot / most);
    const int64_t x = 4 + static_cast<int64_t>(i) * slot;
    put_rect(out, x + 2, kTop + kPlot - h, slot - 4, h, bar);
    // Narrow slots (months) name only each January, or each year's first
    // month shown, and carry no figure above the bar.
    if (slot > 12) {
      put_text(out, x + slot / 2, kTop + kPlot - h - 3, "middle", std::to_string(bar.count));
      put_text(out, x + slot / 2, kTop + kPlot + 14, "middle", bar.label);
    } else if (i == 0 || bar.label.ends_with("-01")) {
      put_text(out, x, kTop + kPlot + 14, "start", bar.label.substr(0, 4));
    }
  }
  close_svg(out, title);
}

void put_bar_chart(std::string& out, std::string_view id, std::string_view title,
                   const std::vector<ChartBar>& bars) {
  constexpr int64_t kRow = 22;
  constexpr int64_t kNames = 250;  // the names' column
  constexpr int64_t kPlot = 300;
  constexpr int64_t kFigures = 60;
  const int64_t width = kNames + kPlot + kFigures;
  const int64_t height = std::max<int64_t>(1, static_cast<int64_t>(bars.size())) * kRow;
  const int64_t most = largest(bars);
  open_svg(out, id, title, width, height);
  for (size_t i = 0; i < bars.size(); ++i) {
    const ChartBar& bar = bars[i];
    const int64_t y = static_cast<int64_t>(i) * kRow;
    const int64_t w = std::max<int64_t>(bar.count > 0 ? 1 : 0, bar.count * kPlot / most);
    put_text(out, kNames - 6, y + 15, "end", bar.label);
    put_rect(out, kNames, y + 3, w, kRow - 6, bar);
    put_text(out, kNames + w + 4, y + 15, "start", std::to_string(bar.count));
  }
  close_svg(out, title);
}

}  // namespace pkt
