// The words of the website's search: the index writer splits every field
// and text with it, and the page's script (site_search_script.h) splits
// what people type the same way, so a word is found exactly as typed.
//
// A word is a run of characters between blanks, with punctuation that
// only ends a sentence or quotes a word trimmed from either end
// (. , ; : ! ? " ' ` ( ) [ ] { } < > * -): "C++", "don't", "x@y", "3.5"
// stay whole, "(C++)." is "c++". A run without a letter or digit is no
// word. Letter case and accents are folded: ASCII letters to lower case,
// and every character of kFolds to its plain small letter ("Müller" is
// "muller", "ÇA" is "ca").
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pkt {

// Longer runs (rulers, encoded blocks, long addresses) are not indexed.
constexpr size_t kMaxSearchWord = 64;

// Hands `each` the folded words of UTF-8 `text`, in order; a word lives
// until the next call.
void search_words(std::string_view text, const std::function<void(std::string_view)>& each);
// Appends them to `out`.
void search_words(std::string_view text, std::vector<std::string>& out);

// UTF-8 `text` with letter case and accents folded, words left as they
// are: what a conference name is looked up by.
std::string search_fold(std::string_view text);

// The fold of the non-ASCII characters as a JavaScript object literal
// ({"Ä":"a",...}), for the page's script.
std::string search_fold_table_js();

}  // namespace pkt
