// The name of a conference's own mbox or Maildir++ folder (export
// --per-conference): safe on every file system, and one name for one
// conference.
//
//   - letters are folded to lower case, as conference names are compared
//     (message_filter.h), so "General" and "GENERAL" share a folder, also
//     where the file system ignores letter case;
//   - ASCII letters, digits and "-" stay as they are, a blank becomes "_";
//   - every other byte of code page 437 becomes "+" and its two hexadecimal
//     digits in capitals: "." (which separates the levels of Maildir++
//     folders), "/", "\", ":", "_", "+", accented letters and the rest;
//   - a name that Windows keeps for a device (con, prn, aux, nul, com1 to
//     com9, lpt1 to lpt9) has its first letter written as "+HH";
//   - blanks are first folded as names are (name_fold.h): trimmed, and a
//     run of them inside one;
//   - no conference at all, or one of blanks alone, is "+none", which no
//     other name can give.
//
// "GENERAL" -> "general", "C.B. RADIO" -> "c+2Eb+2E_radio",
// "ÄÖÜ TALK" -> "+84+94+81_talk".
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pkt {

std::string conference_folder_name(std::span<const uint8_t> conference);

}  // namespace pkt
