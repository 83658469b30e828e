// A message's text with what it quotes folded away: each run of quoted
// lines (" AB> text", "> text", nested; reply_parent.h's quote_depth),
// with the blank lines between them, goes into a <details> that shows
// how many lines it holds and, where the message quoted is known, leads to
// it; the summary alone shows, and a click opens it, without a script. The
// message's own lines show as put_html_body shows them (html_text.h).
//
// Each part is a <pre class="text"> of its own, so a colour a part sets
// ends with it. A text that quotes nothing is one <pre>, as it was before
// quotes were folded.
#pragma once

#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace pkt {

// QUOTED_LINK: the markup that leads to the message quoted (an <a>, its
// texts escaped), empty where it is not known.
void put_html_folded_body(std::string& out, std::string_view cp437, const Cp437& cp,
                          std::string_view quoted_link);

}  // namespace pkt
