/*
 * Matches decoded body bytes against old lines that are pulled only as they are needed. peek
 * refills the current line, advance moves on and keeps the line and column, match_byte applies the
 * blank rules, and differ records a difference. Once one is found, match_text ignores every
 * further byte. finish_match checks that the old text has ended and then drains the lines left.
 */
#include "read/text_match.h"

#include "formats/body_stream.h"

namespace pkt {

namespace {

constexpr uint8_t CHAR_255 = 255;

int peek(TextMatch& m) {
  // A loop rather than an if, because an empty old line leaves `at` equal to its size and the next
  // line must be pulled; once the lines run out, old_ended stays set and `next` is not called
  // again.
  while (m.at == m.line.size()) {
    if (m.old_ended || !m.old.next(m.old.ctx, m.line)) {
      m.old_ended = true;
      m.line = {};
      m.at = 0;
      return -1;
    }
    m.at = 0;
  }
  return m.line[m.at];
}

void advance(TextMatch& m) {
  if (m.line[m.at++] == LINE_BREAK_MARK) {
    ++m.line_no;
    m.column = 1;
  } else {
    ++m.column;
  }
}

bool blank_in_old(int c) { return c == BLANK || c == CHAR_255; }

void differ(TextMatch& m, int old_char, int body_char) {
  m.differs = true;
  m.difference = {m.line_no, m.column, old_char, body_char};
}

void match_byte(TextMatch& m, uint8_t d) {
  int t = peek(m);
  // Old blanks or 255s before a mark are skipped as dropped: old "abc   \x01" against body
  // "abc\x01" skips three blanks and then matches the mark.
  if (d == LINE_BREAK_MARK) {
    while (blank_in_old(t)) {
      advance(m);
      t = peek(m);
    }
  }
  // A body blank accepts an old blank or 255, while every other byte must be equal, so a body 255
  // matches only an old 255.
  const bool same = d == BLANK ? blank_in_old(t) : t == d;
  if (same) {
    advance(m);
  } else {
    differ(m, t, d);
  }
}

}  // namespace

void match_text(TextMatch& m, std::span<const uint8_t> decoded) {
  for (uint8_t d : decoded) {
    if (m.differs) return;
    match_byte(m, d);
  }
}

void finish_match(TextMatch& m) {
  if (!m.differs) {
    const int t = peek(m);
    // Old text left over once the body has ended is a difference, with body_char -1.
    if (t >= 0) differ(m, t, -1);
  }
  std::span<const uint8_t> rest;
  while (!m.old_ended && m.old.next(m.old.ctx, rest)) {
  }
  m.old_ended = true;
}

}  // namespace pkt
