// Texts of a packet as HTML. Everything a message holds is code page 437
// bytes that anyone could have written, so every character that means
// something to HTML (& < > " ') is escaped wherever text meets markup, in
// element content and attribute values alike, and no byte of a message
// ever becomes markup of its own.
//
// A header text is written on one line: a control byte (below 32, and 127)
// as \xHH, as the other exports show one, since HTML has no place for it.
//
// A message's text keeps its look: each line-break mark (byte 1) ends a
// line, blanks stay as they are (it goes inside a <pre>), and ANSI colour
// codes (ESC [ params m) become <span> elements with classes:
//   fN   foreground colour N, 0 to 15 (8 to 15 the bright ones, which code
//        1, bold, selects for the colours 30 to 37)
//   bN   background colour N, 0 to 7
//   hi   bold with the default foreground
// 0 resets, 39 and 49 give back the default colours, 22 ends bold. Every
// other escape sequence (cursor moves, clears, OSC titles, lone escapes)
// is dropped, never shown. Text can never be hidden by its colours: a
// foreground equal to its background is replaced by the colour opposite it,
// and conceal (8) is ignored. The other control bytes but the tab are
// written \xHH in a <span class="ctl">.
#pragma once

#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace pkt {

// UTF-8 or ASCII text (our own words, numbers, paths) escaped.
void put_html_escaped(std::string& out, std::string_view text);

// A header text of code page 437 bytes, through the table, escaped.
void put_html_field(std::string& out, std::string_view cp437, const Cp437& cp);

// A message's text, code page 437 with line-break marks, as the content of
// a <pre>. Every colour span opened is closed.
void put_html_body(std::string& out, std::string_view cp437, const Cp437& cp);

// The field as plain UTF-8, control bytes as \xHH: for the places where
// text is not markup and is escaped later (a sort key, an SVG label).
std::string field_utf8(std::string_view cp437, const Cp437& cp);

// What a name or a subject of blanks alone (name_fold.h's blanks, 255
// among them), or of nothing, is shown as, so that no title, heading or
// link of the site is empty.
inline constexpr std::string_view kNoName = "(no name)";
inline constexpr std::string_view kNoSubject = "(no subject)";
bool is_blank_field(std::string_view cp437);
// put_html_field and field_utf8, with `blank` for a field of blanks alone.
void put_html_shown(std::string& out, std::string_view cp437, const Cp437& cp,
                    std::string_view blank);
std::string shown_utf8(std::string_view cp437, const Cp437& cp, std::string_view blank);

// A message's text as plain UTF-8, what the search reads: each line-break
// mark a line end, escape sequences dropped as the pages drop them, the
// other control bytes but the tab blanks, so that they split no word.
std::string body_utf8(std::string_view cp437, const Cp437& cp);

}  // namespace pkt
