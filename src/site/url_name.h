// The name a conference's folder or an author's pages go by in the
// website: the folded name's ASCII letters and digits (at most 24), a
// dash, and 8 digits of the SHA-256 of the folded name, so that it is safe
// in a URL and the same for the same name in every site. The index keeps
// each once given, with "-2", "-3"... after it where another name holds it
// already (site_index.h).
#pragma once

#include <string>
#include <string_view>

namespace pkt {

// `folded` (name_fold.h) as such a name; `none` stands for the letters of
// a name that has none ("conference", "author").
std::string url_name(std::string_view folded, std::string_view none);

}  // namespace pkt
