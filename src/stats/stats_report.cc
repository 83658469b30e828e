/*
 * Prints a StatsTally in one of the three forms put_stats chooses between. Every form gives five
 * parts in the same order: the total, each conference, each year or month, the top authors and the
 * longest conversations, the last two ranked by StatsTally up to kStatsRanked entries. Lines and
 * JSON write one record per item. The terminal form lays each part out as a Table whose column
 * widths are measured over all rows before any is written, each row ending in a bar scaled to that
 * table's largest message count. Names show their most common spelling through the code page
 * table.
 */
#include "stats/stats_report.h"

#include <algorithm>
#include <string>
#include <vector>

#include "formats/bytes.h"
#include "forms/json_line.h"
#include "forms/text_out.h"
#include "read/problem.h"

namespace pkt {

namespace {

// ---- Lines

void put_range(Output& out, const StatsCount& c) {
  out.put("  ");
  // A count with no dated message prints "none" for both ends of its range.
  out.put(c.first.empty() ? "none" : c.first);
  out.put("  ");
  out.put(c.last.empty() ? "none" : c.last);
}

void put_counts(Output& out, const StatsCount& c) {
  out.put("  ");
  out.put(counted(c.messages, "message"));
  out.put("  ");
  out.put(counted(c.bytes, "byte"));
}

// Names the period both as the word shown and as the JSON key.
std::string_view period_kind(const StatsTally& t) { return t.monthly ? "month" : "year"; }

void put_lines(Output& out, const StatsTally& t, const Cp437& cp) {
  out.put("total");
  put_counts(out, t.total);
  put_range(out, t.total);
  out.put("  ");
  out.put_number(t.undated);
  out.put(" undated\n");
  for (const auto& [folded, in] : t.conferences) {
    out.put("conference  ");
    put_quoted(out, as_bytes(in.name.shown()), &cp);
    put_counts(out, in.count);
    put_range(out, in.count);
    out.put('\n');
  }
  for (const auto& [period, c] : t.periods) {
    out.put(period_kind(t));
    out.put("  ");
    // The empty period holds the undated messages.
    out.put(period.empty() ? "none" : period);
    put_counts(out, c);
    out.put('\n');
  }
  for (const StatsRanked& a : t.top_authors(kStatsRanked)) {
    out.put("author  ");
    put_quoted(out, as_bytes(a.name), &cp);
    out.put("  ");
    out.put(counted(a.messages, "message"));
    out.put('\n');
  }
  for (const auto& [hash, c] : t.top_conversations(kStatsRanked)) {
    out.put("conversation  ");
    put_quoted(out, as_bytes(t.conference_name(c->conference)), &cp);
    out.put("  ");
    put_quoted(out, as_bytes(c->subject), &cp);
    out.put("  ");
    out.put(counted(c->count.messages, "message"));
    put_range(out, c->count);
    out.put('\n');
  }
}

// ---- JSON

void put_json_range(JsonLine& line, const StatsCount& c) {
  for (const auto& [name, date] : {std::pair{"first", &c.first}, std::pair{"last", &c.last}}) {
    // A missing date becomes a JSON null rather than an empty string.
    if (date->empty()) {
      line.null(name);
    } else {
      line.plain(name, *date);
    }
  }
}

void put_json(Output& out, const StatsTally& t, const Cp437& cp) {
  {
    JsonLine line(out, cp);
    line.plain("kind", "total");
    line.number("messages", t.total.messages);
    line.number("bytes", t.total.bytes);
    put_json_range(line, t.total);
    line.number("undated", t.undated);
    line.end();
  }
  for (const auto& [folded, in] : t.conferences) {
    JsonLine line(out, cp);
    line.plain("kind", "conference");
    line.text("CONFERENCE", as_bytes(in.name.shown()));
    line.number("messages", in.count.messages);
    line.number("bytes", in.count.bytes);
    put_json_range(line, in.count);
    line.end();
  }
  for (const auto& [period, c] : t.periods) {
    JsonLine line(out, cp);
    line.plain("kind", period_kind(t));
    if (period.empty()) {
      // The undated period gets a null year or month under the same key a dated one would use.
      line.null(period_kind(t));
    } else if (t.monthly) {
      line.plain("month", period);
    } else {
      // A year is written as a number, a month as text such as "1994-03"; stoi reads the
      // four-digit year key.
      line.number("year", std::stoi(period));
    }
    line.number("messages", c.messages);
    line.number("bytes", c.bytes);
    line.end();
  }
  for (const StatsRanked& a : t.top_authors(kStatsRanked)) {
    JsonLine line(out, cp);
    line.plain("kind", "author");
    line.text("INFO[1]", as_bytes(a.name));
    line.number("messages", a.messages);
    line.end();
  }
  for (const auto& [hash, c] : t.top_conversations(kStatsRanked)) {
    JsonLine line(out, cp);
    line.plain("kind", "conversation");
    line.plain("conversation", hash);
    line.text("CONFERENCE", as_bytes(t.conference_name(c->conference)));
    line.text("SUBJECT", as_bytes(c->subject));
    line.number("messages", c->count.messages);
    put_json_range(line, c->count);
    line.end();
  }
}

// ---- Terminal

constexpr int kBarCells = 30;
// A cell filled by eighths, from one eighth to seven.
constexpr std::string_view kEighths[] = {"", "\u258F", "\u258E", "\u258D",
                                         "\u258C", "\u258B", "\u258A", "\u2589"};
// Index 0 of kEighths is empty, so a bar that ends on a whole cell adds nothing after its full
// blocks.
constexpr std::string_view kFull = "\u2588";

// A cell of a table: its text and how many columns it takes on the screen.
struct Cell {
  std::string text;
  size_t width = 0;
  bool right = false;  // numbers stand to the right
};

Cell plain_cell(std::string text, bool right = false) {
  // Width is the byte count, as plain cells hold headings, numbers and dates.
  const size_t width = text.size();
  return {std::move(text), width, right};
}

Cell number_cell(int64_t n) { return plain_cell(std::to_string(n), true); }

// A packet's text as it shows: through the table, control bytes as \xHH;
// every character of code page 437 takes one column.
Cell text_cell(std::string_view text, const Cp437& cp) {
  Cell c;
  for (char ch : text) {
    const auto b = static_cast<uint8_t>(ch);
    // A control byte shows as \xHH in four columns, for example 0x09 as \x09.
    if (b < 32 || b == 127) {
      c.text += {'\\', 'x', kHexDigits[b >> 4], kHexDigits[b & 15]};
      c.width += 4;
    } else {
      // cp.of gives the character's UTF-8, which may be several bytes but always takes one column.
      c.text += cp.of(b);
      c.width += 1;
    }
  }
  return c;
}

// Only the day is shown: "1994-03-14 09:26:52" gives "1994-03-14"; a message with no date shows
// "-".
Cell date_cell(const std::string& date) { return plain_cell(date.empty() ? "-" : date.substr(0, 10)); }

std::string bar(int64_t value, int64_t most) {
  // Zero or negative counts get no bar, and neither does any row of a table whose largest count is
  // zero.
  if (most <= 0 || value <= 0) return {};
  // For 5 messages where the most is 20: 5*30*8/20 = 60 eighths, so seven full cells and a half
  // cell; the largest row gets 240 eighths, 30 full cells. A positive count always gets at least
  // one eighth.
  const int64_t eighths = std::max<int64_t>(1, value * kBarCells * 8 / most);
  std::string text;
  for (int64_t i = 0; i < eighths / 8; ++i) text += kFull;
  text += kEighths[eighths % 8];
  return text;
}

// A table under its heading row, columns two blanks apart, each row ended
// by the bar of its messages.
struct Table {
  explicit Table(std::vector<Cell> h) : heading(std::move(h)) {}

  std::vector<Cell> heading;
  std::vector<std::vector<Cell>> rows;
  std::vector<int64_t> messages;

  void put(Output& out) const {
    std::vector<size_t> widths(heading.size());
    for (size_t i = 0; i < heading.size(); ++i) widths[i] = heading[i].width;
    for (const auto& row : rows) {
      // Widths are sized by the heading, so no row may have more cells than the heading has.
      for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].width);
    }
    // Bars are scaled within this table only, not across the report.
    const int64_t most = messages.empty() ? 0 : *std::max_element(messages.begin(), messages.end());
    auto put_row = [&](const std::vector<Cell>& row, std::string_view end) {
      for (size_t i = 0; i < row.size(); ++i) {
        const std::string pad(widths[i] - row[i].width, ' ');
        if (i > 0) out.put("  ");
        if (row[i].right) out.put(pad);
        out.put(row[i].text);
        // A left-aligned last cell is padded only when a bar follows it, so no line ends in
        // blanks; the heading row, having no bar, ends at its text.
        if (!row[i].right && (i + 1 < row.size() || !end.empty())) out.put(pad);
      }
      if (!end.empty()) {
        out.put("  ");
        out.put(end);
      }
      out.put('\n');
    };
    put_row(heading, "");
    // Rows and messages are pushed together, so the i-th count is the i-th row's bar.
    for (size_t i = 0; i < rows.size(); ++i) put_row(rows[i], bar(messages[i], most));
  }
};

void put_terminal(Output& out, const StatsTally& t, const Cp437& cp) {
  const StatsCount& all = t.total;
  out.put(counted(all.messages, "message") + ", " + counted(all.bytes, "byte"));
  // StatsCount::add sets first and last on the same first dated message, so a first date implies a
  // last one.
  if (!all.first.empty()) out.put(", " + all.first + " to " + all.last);
  if (t.undated) out.put(", " + std::to_string(t.undated) + " undated");
  out.put("\n\n");

  Table conferences({plain_cell("Conference"), plain_cell("Messages", true),
                     plain_cell("Bytes", true), plain_cell("First"), plain_cell("Last")});
  for (const auto& [folded, in] : t.conferences) {
    const StatsCount& c = in.count;
    conferences.rows.push_back({text_cell(in.name.shown(), cp), number_cell(c.messages),
                                number_cell(c.bytes), date_cell(c.first), date_cell(c.last)});
    conferences.messages.push_back(c.messages);
  }
  conferences.put(out);
  out.put('\n');

  Table periods({plain_cell(t.monthly ? "Month" : "Year"), plain_cell("Messages", true),
                 plain_cell("Bytes", true)});
  for (const auto& [period, c] : t.periods) {
    // Here the empty period is labelled "undated", where the lines form prints "none".
    periods.rows.push_back({plain_cell(period.empty() ? "undated" : period),
                            number_cell(c.messages), number_cell(c.bytes)});
    periods.messages.push_back(c.messages);
  }
  periods.put(out);
  out.put('\n');

  Table authors({plain_cell("Most active authors"), plain_cell("Messages", true)});
  for (const StatsRanked& a : t.top_authors(kStatsRanked)) {
    authors.rows.push_back({text_cell(a.name, cp), number_cell(a.messages)});
    authors.messages.push_back(a.messages);
  }
  authors.put(out);
  out.put('\n');

  Table conversations({plain_cell("Longest conversations"), plain_cell("Conference"),
                       plain_cell("Messages", true), plain_cell("First"), plain_cell("Last")});
  // Each conversation's conference is shown by its most common spelling, looked up from the folded
  // name it stores.
  for (const auto& [hash, c] : t.top_conversations(kStatsRanked)) {
    conversations.rows.push_back({text_cell(c->subject, cp),
                                  text_cell(t.conference_name(c->conference), cp),
                                  number_cell(c->count.messages), date_cell(c->count.first),
                                  date_cell(c->count.last)});
    conversations.messages.push_back(c->count.messages);
  }
  conversations.put(out);
}

}  // namespace

// The terminal form is the only one that draws bars and aligned columns; lines and JSON keep one
// item per line.
void put_stats(Output& out, const StatsTally& t, const Cp437& cp, StatsForm form) {
  switch (form) {
    case StatsForm::kLines:
      put_lines(out, t, cp);
      return;
    case StatsForm::kTerminal:
      put_terminal(out, t, cp);
      return;
    case StatsForm::kJson:
      put_json(out, t, cp);
      return;
  }
}

}  // namespace pkt
