// The line condenser turns the text of one old line record into bytes of
// the message's body stream: runs of five or more equal characters become
// run codes (255, n, c), the first occurrence of a tag text becomes a tag
// code (255, k), blanks before a line-break mark (1) are dropped, and
// character 255 becomes a blank. Everything else is copied as it is.
//
// The records of a message join into one text: nothing is emitted at the
// end of a record, and the look-back of a run merge or a blank strip
// reaches across records for as long as the bytes are still in the buffer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "condense/body_buffer.h"

namespace pkt {

// The longest line a line record holds.
constexpr uint8_t MAX_LINE = 127;

struct CharSet {
  uint64_t words[4] = {};
  constexpr bool contains(uint8_t c) const {
    return (words[c >> 6] >> (c & 63)) & 1;
  }
};

constexpr CharSet make_char_set(std::initializer_list<uint8_t> members) {
  CharSet set;
  for (uint8_t c : members) set.words[c >> 6] |= uint64_t{1} << (c & 63);
  return set;
}

// The characters that need more than a copy: the line-break mark, the first
// characters of the four tags (L, V, 254), and 255, written as a blank.
inline constexpr CharSet SEARCHKEYS = make_char_set({1, 'L', 'V', 254, 255});

// Condenses one line into the body buffer. A line longer than MAX_LINE is
// taken as its first MAX_LINE characters.
void SCANLINE(BodyBuffer& buf, std::span<const uint8_t> line);

}  // namespace pkt
