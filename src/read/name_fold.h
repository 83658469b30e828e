// The one fold of the names people type differently for the same thing:
// conferences, the subjects of conversations and authors. Two names are
// the same when their folds are equal. Every command and export form
// compares, groups and counts by it, so a conference that `list
// --conference` finds is the one `stats` counts, an mbox folder holds and
// the website lists.
//
// The fold works on stored code page 437 bytes:
//   - letters go to lower case: ASCII, and code page 437's capitals that
//     have a small letter in the code page (C cedilla, A and O and U
//     diaeresis, A ring, E acute, AE, N tilde, Sigma, Phi). Capitals
//     without a small letter (Gamma, Theta, Omega) stay as they are: they
//     have no second spelling to be made equal to;
//   - blanks (space, tab, and 255, which DOS shows as a blank) are trimmed
//     at either end, and a run of them inside is one space.
// "GENERAL", "general" and " General " fold alike, as do "MÜNCHEN" and
// "München". A name of blanks alone folds to nothing.
#pragma once

#include <string>
#include <string_view>

namespace pkt {

// Whether C is a blank for the fold.
constexpr bool is_fold_blank(unsigned char c) { return c == ' ' || c == '\t' || c == 0xFF; }

// The lower case of one code page 437 byte, as the fold takes it.
unsigned char fold_letter(unsigned char c);

// NAME (stored code page 437 bytes) folded.
std::string fold_name(std::string_view name);

}  // namespace pkt
