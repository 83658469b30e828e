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
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "dump/output.h"
#include "formats/body_stream.h"
#include "platform/cp437.h"

namespace pkt {

void put_quoted(Output& out, std::span<const uint8_t> text, const Cp437* cp);

// Body text in pieces of any size; a piece may end anywhere.
void put_body_text(Output& out, std::span<const uint8_t> text, const Cp437* cp);

// The characters of a JSON string, without the quotes around them.
void put_json_chars(Output& out, std::span<const uint8_t> text, const Cp437& cp);

// A JSON string of bytes that are already UTF-8 or ASCII (file paths, the
// tool's own words): only escaped.
void put_json_plain(Output& out, std::string_view text);

}  // namespace pkt
