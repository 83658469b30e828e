// Header fields of an exported message (RFC 5322), written from the
// packet's code page 437 texts.
//
// A control byte but the tab is first written \xHH, as the body text writes
// it. A text that is then plain printable ASCII is written as it is; any other (a
// letter outside ASCII, a control byte, blanks that a reader would fold
// away, something that reads as an encoded word) is written as RFC 2047
// encoded words of its UTF-8 form, "=?utf-8?q?...?=", each at most 75
// characters and whole characters only. Lines are folded at the blanks
// between words so that none passes 77 characters; a plain word longer than
// a line stays whole. Lines end in LF.
//
// Addresses are synthetic and point at no one: a local part made from the
// name (letters, digits, ".", "_", "-"; accented letters of the code page
// by their base letter; lower case; never empty) under "pktconv.invalid".
#pragma once

#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "forms/output.h"

namespace pkt {

constexpr std::string_view kMailDomain = "pktconv.invalid";

// The local part made from a name: "Alice Archer" -> "alice.archer".
std::string local_part(std::string_view name);

// "alice.archer@pktconv.invalid"
std::string synthetic_address(std::string_view name);

// "Name: value" for a value of the tool's own (ASCII, no line end).
void put_plain_header(Output& out, std::string_view name, std::string_view value);

// "Name: text", an unstructured field of a packet text.
void put_text_header(Output& out, std::string_view name, std::string_view text, const Cp437& cp);

// "Name: display <angle>": the display name as an atom phrase, a quoted
// string when it holds specials, or encoded words; none when it is empty.
// `angle` is what stands between the angle brackets.
void put_named_header(Output& out, std::string_view name, std::string_view display,
                      std::string_view angle, const Cp437& cp);

}  // namespace pkt
