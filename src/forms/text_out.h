// How the texts of a packet are written. Texts are bytes of code page 437;
// given a table they are shown as UTF-8 (see cp437.h), without one (a raw
// show) as the bytes they are.
//
// Human-readable forms:
//   quoted: a header text on one line, between double quotes; a backslash
//     and a double quote are escaped with a backslash, and control bytes
//     (below 32, and 127) are written \xHH, so the text can never break the
//     line or end the quotes early.
//   body text: a message's text as lines; each line-break mark (byte 1)
//     ends a line ("\n"). With a table, other control bytes but the tab are
//     written \xHH, so that no stray byte can drive the terminal; raw, they
//     are written as they are.
// JSON strings: every byte through the table, escaped as JSON requires;
//   the line-break mark stays the character U+0001, so the string is the
//   exact text (encoded back to code page 437 it gives the bytes).
//
// Texts that ought to be UTF-8 but come from outside the packet (file
// paths, the texts of a database, which anyone may have written) are
// shown as they are where they are well-formed UTF-8; a byte that is no
// part of a well-formed character, and each byte of a control character
// (C0, DEL and the C1 range U+0080 to U+009F, which terminals also obey),
// is written \xHH. Inside JSON strings a control character takes its
// JSON escape (\u001B) and a byte outside UTF-8 the four characters
// "\xHH", as JSON has no escape for a byte. So nothing from outside can
// end a line, send an escape sequence to a terminal, or make a JSON line
// unreadable.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "formats/body_stream.h"
#include "forms/output.h"
#include "platform/cp437.h"

namespace pkt {

void put_quoted(Output& out, std::span<const uint8_t> text, const Cp437* cp);

// Body text in pieces of any size; a piece may end anywhere.
void put_body_text(Output& out, std::span<const uint8_t> text, const Cp437* cp);

// The characters of a JSON string, without the quotes around them.
void put_json_chars(Output& out, std::span<const uint8_t> text, const Cp437& cp);

// A JSON string of a text that ought to be UTF-8 (the tool's own words, a
// path, a database's text): escaped as JSON requires, and as above.
void put_json_plain(Output& out, std::string_view text);

// A text that ought to be UTF-8, between double quotes as put_quoted
// writes them, escaped as above.
void put_quoted_utf8(Output& out, std::string_view text);

// A text that ought to be UTF-8, with no quotes: a path at the start of a
// problem line, the reason on standard error. Only what is escaped above
// is escaped; a backslash stays one, as Windows paths have them.
void put_utf8_text(Output& out, std::string_view text);

}  // namespace pkt
