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
  // Drawn at its own size, and only ever shrunk to fit a narrow column (the
  // stylesheet's max-width): a chart of one year must not be stretched to
  // the width of the page, and its height with it.
  out += "\" width=\"";
  put_number(out, width);
  out += "\" height=\"";
  put_number(out, height);
  out += "\"><title id=\"";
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

// About how wide a label is drawn: the stylesheet's 11-pixel sans-serif
// font, digits and most letters under 7 units each.
int64_t label_width(std::string_view text) {
  int64_t chars = 0;
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;  // UTF-8 characters
  return chars * 7;
}

// Labels set from left to right, each where it does not touch the one
// before: those that would are left out, so that however many bars a chart
// has, its labels never run into each other.
class LabelRow {
 public:
  explicit LabelRow(int64_t width) : width_(width) {}

  // Puts TEXT centred on X (or starting at X), moved in where it would
  // stand out of the chart, unless it would overlap the label before.
  void put(std::string& out, int64_t x, int64_t y, bool centred, std::string_view text) {
    const int64_t w = label_width(text);
    int64_t left = std::max<int64_t>(0, std::min(centred ? x - w / 2 : x, width_ - w));
    if (left < next_free_) return;
    put_text(out, left, y, "start", text);
    next_free_ = left + w + kGap;
  }

 private:
  static constexpr int64_t kGap = 6;
  int64_t width_;
  int64_t next_free_ = 0;
};

// TEXT cut to at most WIDTH units, with an ellipsis where it was cut.
std::string fitted(std::string_view text, int64_t width) {
  if (label_width(text) <= width) return std::string(text);
  std::string out;
  int64_t w = label_width("\u2026");
  for (size_t i = 0; i < text.size();) {
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    if (w + 7 > width) break;
    out.append(text.substr(i, n));
    w += 7;
    i += n;
  }
  return out + "\u2026";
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
  // At least wide enough for one label below its bar.
  constexpr int64_t kNarrowest = 96;
  const int64_t width =
      std::max<int64_t>(kNarrowest, static_cast<int64_t>(bars.size()) * slot + 8);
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
  LabelRow labels(width), figures(width);
  for (size_t i = 0; i < bars.size(); ++i) {
    const ChartBar& bar = bars[i];
    const int64_t h = std::max<int64_t>(bar.count > 0 ? 1 : 0, bar.count * kPlot / most);
    const int64_t x = 4 + static_cast<int64_t>(i) * slot;
    put_rect(out, x + 2, kTop + kPlot - h, slot - 4, h, bar);
    // Wide slots carry their figure above the bar and their label below
    // it, where it fits beside its neighbours'. Narrow slots (many months)
    // carry no figure, and name the year at each January and at the first
    // month shown.
    if (slot > 12) {
      figures.put(out, x + slot / 2, kTop + kPlot - h - 3, true, std::to_string(bar.count));
      labels.put(out, x + slot / 2, kTop + kPlot + 14, true, bar.label);
    } else if (i == 0 || bar.label.ends_with("-01") || bar.label.size() == 4) {
      labels.put(out, x, kTop + kPlot + 14, false, bar.label.substr(0, 4));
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
    put_text(out, kNames - 6, y + 15, "end", fitted(bar.label, kNames - 6));
    put_rect(out, kNames, y + 3, w, kRow - 6, bar);
    put_text(out, kNames + w + 4, y + 15, "start", std::to_string(bar.count));
  }
  close_svg(out, title);
}

}  // namespace pkt
