/*
 * Walks the text one line at a time, split at the line-break mark, noting where the own part under
 * way and the quote under way began. end_quote writes the own part before a quote, then the quote,
 * and moves the own part's start past it. Own text left after the last quote is written at the
 * end.
 */
#include "site/html_quotes.h"

#include <cstdint>

#include "feed/reply_parent.h"
#include "formats/body_stream.h"
#include "read/name_fold.h"
#include "site/html_text.h"

namespace pkt {

namespace {

// Blank as is_fold_blank counts it; an empty line is blank.
bool is_blank(std::string_view line) {
  for (unsigned char c : line) {
    if (!is_fold_blank(c)) return false;
  }
  return true;
}

void put_part(std::string& out, std::string_view text, const Cp437& cp) {
  out += "<pre class=\"text\">";
  put_html_body(out, text, cp);
  out += "</pre>\n";
}

}  // namespace

void put_html_folded_body(std::string& out, std::string_view text, const Cp437& cp,
                          std::string_view quoted_link) {
  const char mark = static_cast<char>(LINE_BREAK_MARK);
  size_t own_from = 0;    // where the own part under way began
  size_t quote_from = 0;  // where the quote under way began, when in one
  size_t quote_end = 0;   // the end of its last quoted line
  size_t quoted_lines = 0, blanks = 0;  // its lines; blank ones since the last quoted
  bool in_quote = false;
  const auto end_quote = [&] {
    // The own part stops one byte before the quote, dropping the mark that ended its last line; a
    // quote that begins at own_from has no own part before it.
    if (quote_from > own_from) put_part(out, text.substr(own_from, quote_from - 1 - own_from), cp);
    const size_t lines = quoted_lines;
    out += "<details class=\"quote\"><summary>";
    out += std::to_string(lines);
    out += lines == 1 ? " quoted line" : " quoted lines";
    if (!quoted_link.empty()) {
      out += " from ";
      out += quoted_link;
    }
    out += "</summary>";
    put_part(out, text.substr(quote_from, quote_end - quote_from), cp);
    out += "</details>\n";
    in_quote = false;
    own_from = quote_end + 1;
  };
  bool folded = false;
  // The bound includes text.size(), so a text that ends in a mark is visited once more, as an
  // empty line.
  for (size_t start = 0; start <= text.size();) {
    size_t stop = text.find(mark, start);
    if (stop == std::string_view::npos) stop = text.size();
    const std::string_view line = text.substr(start, stop - start);
    if (quote_depth(line) > 0) {
      if (!in_quote) {
        in_quote = true;
        quote_from = start;
        quoted_lines = 0;
      }
      // Blank lines held since the last quoted line join the count: " AB> one", "", ">> two" makes
      // 3.
      quoted_lines += blanks + 1;
      blanks = 0;
      quote_end = stop;
    } else if (in_quote && is_blank(line)) {
      ++blanks;
    } else if (in_quote) {
      end_quote();
      folded = true;
      blanks = 0;
    }
    start = stop + 1;
  }
  if (in_quote) {
    end_quote();
    folded = true;
  }
  if (!folded) {
    put_part(out, text, cp);
    return;
  }
  // Blank lines after the last quote would make a part of nothing.
  const std::string_view rest = own_from < text.size() ? text.substr(own_from) : "";
  for (char c : rest) {
    if (c != mark && !is_fold_blank(static_cast<unsigned char>(c))) {
      put_part(out, rest, cp);
      return;
    }
  }
}

}  // namespace pkt
