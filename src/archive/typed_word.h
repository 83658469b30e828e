// Words as people type them, symbols and all: "C++", "C#", ".NET", "x@y",
// "3.5", "don't". The full-text index keeps letters and digits alone, so
// it finds "C++" as the word "c"; such a word is then looked for as typed
// in the texts of the messages the index found.
//
// Both the word and the text are folded first: ASCII letters and the
// letters of Latin-1 (all that code page 437 has) to lower case and
// without their accents, as the index folds them, Greek capitals to small
// letters, and every run of blanks and line ends to one blank (none at
// either end), so that a phrase finds its words across a line end.
//
// A word is found where it is not part of a longer one: each of its ends
// is the text's end, or stands next to a character that does not carry it
// on. An end that is a letter or digit is carried on by a letter or digit
// (every character outside ASCII counts as a letter); an end that is a
// symbol, by that same symbol. So "c++" is found in "C++," and "(C++)" but
// not in "C+++", nor in "c" or "c+"; "3.5" in "3.5.1" but not in "13.5";
// ".net" in "ASP.NET". A word looked for as a prefix ("c+*") has its first
// end only.
#pragma once

#include <string>
#include <string_view>

namespace pkt {

// Whether WORD holds a symbol (an ASCII character other than a letter, a
// digit or a blank): a word the index cannot find as typed alone.
bool is_typed_word(std::string_view word);

// TEXT (UTF-8) folded as above, appended to `out`.
void fold_typed(std::string_view text, std::string& out);
std::string fold_typed(std::string_view text);

// Whether FOLDED (a folded text) holds WORD (folded, not empty) as a word,
// or as the beginning of one when `prefix` is set.
bool holds_typed(std::string_view folded, std::string_view word, bool prefix);

}  // namespace pkt
