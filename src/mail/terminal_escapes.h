// A terminal's escape sequences taken out of a message's text, the words
// around them staying. On the boards, a text painted in colours (SGR,
// "ESC [ 1;33 m") read well on a terminal; a mail reader shows the codes
// themselves, as "\x1B[1;33m", in the middle of the words.
//
// What is taken out, each starting with ESC (27):
//   ESC [ parameters (0x30-0x3F)* intermediates (0x20-0x2F)* final (0x40-0x7E)
//   ESC ] ... up to BEL or ESC \            (a window title)
//   ESC followed by one byte 0x20-0x7E       (every other escape)
// A sequence that breaks off (a byte that cannot belong to it: a line-break
// mark, another control byte) ends before that byte, which stays: a
// damaged code never swallows the text after it. A lone ESC at the end of
// the text goes too. The website reads the same sequences, and shows their
// colours.
#pragma once

#include <string>
#include <string_view>

namespace pkt {

// The text without its escape sequences: `text` itself when it has none,
// else a view of `room`, which then holds the rest of the text.
std::string_view without_escapes(std::string_view text, std::string& room);

}  // namespace pkt
