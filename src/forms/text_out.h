// How the texts pktdump shows are written on each of its forms: a header
// text quoted on one line, a message's text as lines, JSON strings, and
// texts from outside the packet (paths, a database's texts). Texts of a
// packet are bytes of code page 437, shown as UTF-8 through a table (see
// cp437.h), or, without one (a raw show), as the bytes they are. The
// escapes are chosen so that nothing printed can break a line, end the
// quotes early, drive a terminal or make a JSON line unreadable; they are
// described in pktdump(1), OUTPUT, Texts.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "formats/body_stream.h"
#include "forms/output.h"
#include "platform/cp437.h"

namespace pkt {

// A field's text on one line, between double quotes.
void put_quoted(Output& out, std::span<const uint8_t> text, const Cp437* cp);

// A message's text as lines, a line-break mark ending each; in pieces of
// any size, a piece may end anywhere.
void put_body_text(Output& out, std::span<const uint8_t> text, const Cp437* cp);

// The characters of a JSON string, without the quotes around them.
void put_json_chars(Output& out, std::span<const uint8_t> text, const Cp437& cp);

// A JSON string of a text that ought to be UTF-8 (the tool's own words, a
// path, a database's text): escaped as JSON requires, a byte outside
// UTF-8 as the characters \xHH.
void put_json_plain(Output& out, std::string_view text);

// A text that ought to be UTF-8, between double quotes as put_quoted
// writes them, control characters and bytes outside UTF-8 as \xHH.
void put_quoted_utf8(Output& out, std::string_view text);

// A text that ought to be UTF-8, with no quotes: a path at the start of a
// problem line, the reason on standard error. Escaped as put_quoted_utf8
// escapes, but a backslash stays one, as Windows paths have them.
void put_utf8_text(Output& out, std::string_view text);

}  // namespace pkt
