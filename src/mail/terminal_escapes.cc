/*
 * Removes terminal escape sequences from a text. without_escapes finds each ESC, copies the text
 * before it into room, and resumes at the index escape_end returns. That index is past the whole
 * sequence, or just before a byte that breaks it off.
 */
#include "mail/terminal_escapes.h"

#include <cstdint>

namespace pkt {

namespace {

constexpr char ESC = 27;
constexpr char BEL = 7;

bool in_range(char c, uint8_t low, uint8_t high) {
  const auto b = static_cast<uint8_t>(c);
  return b >= low && b <= high;
}

// The index just past the sequence that starts at text[at], an ESC.
size_t escape_end(std::string_view text, size_t at) {
  size_t i = at + 1;
  // A lone ESC at the very end is dropped.
  if (i == text.size()) return i;
  if (text[i] == '[') {
    ++i;
    while (i < text.size() && in_range(text[i], 0x30, 0x3F)) ++i;
    while (i < text.size() && in_range(text[i], 0x20, 0x2F)) ++i;
    // The final byte is consumed only if it is in range. Otherwise the sequence ends before the
    // byte that broke it.
    return i < text.size() && in_range(text[i], 0x40, 0x7E) ? i + 1 : i;
  }
  if (text[i] == ']') {
    for (++i; i < text.size(); ++i) {
      if (text[i] == BEL) return i + 1;
      // An ESC not followed by a backslash ends the title before itself and starts the next
      // sequence.
      if (text[i] == ESC) return i + 1 < text.size() && text[i + 1] == '\\' ? i + 2 : i;
      if (in_range(text[i], 0, 31) || text[i] == 127) return i;
    }
    return i;
  }
  // Any other byte after ESC, such as a code page letter, is kept.
  return in_range(text[i], 0x20, 0x7E) ? i + 1 : i;
}

}  // namespace

std::string_view without_escapes(std::string_view text, std::string& room) {
  size_t esc = text.find(ESC);
  if (esc == std::string_view::npos) return text;
  // room is cleared only once an ESC is found, so a text without one leaves room as it was.
  room.clear();
  size_t from = 0;
  while (esc != std::string_view::npos) {
    room.append(text.substr(from, esc - from));
    from = escape_end(text, esc);
    esc = text.find(ESC, from);
  }
  room.append(text.substr(from));
  return room;
}

}  // namespace pkt
