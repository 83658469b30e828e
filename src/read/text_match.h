// How the decoded body of a converted message relates to the text of its
// old line records. They are equal but for the converter's changes:
//   - the line records are joined with nothing between them;
//   - character 255 has become a blank, except inside a coded run, where it
//     stays 255;
//   - blanks right before a line-break mark (255s that became blanks among
//     them) are dropped as far back as the blank strip reaches: the body
//     keeps some first part of them, any part, and then the mark.
// Nothing else may differ. The decoded text is matched as it arrives,
// piece by piece, against old lines pulled one at a time, so that neither
// is ever held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pkt {

// The old lines of the message, in order. `next` gives the next line, or
// false when there is none.
struct LineSource {
  bool (*next)(void* ctx, std::span<const uint8_t>& line) = nullptr;
  void* ctx = nullptr;
};

// Where the texts part: the position in the old text (line from 1, counted
// by line-break marks, and character in that line from 1) and the byte
// each has there, -1 where a text has ended.
struct TextDifference {
  int64_t line = 1;
  int64_t column = 1;
  int old_char = -1;
  int body_char = -1;
};

struct TextMatch {
  LineSource old;
  std::span<const uint8_t> line;  // the old line being matched
  size_t at = 0;
  bool old_ended = false;
  int64_t line_no = 1;
  int64_t column = 1;
  bool differs = false;
  TextDifference difference;  // the first one, when `differs`
};

// Matches the next decoded bytes.
void match_text(TextMatch& m, std::span<const uint8_t> decoded);

// The body has ended: the old text must end too. Pulls every old line that
// is left, so that the source sees them all.
void finish_match(TextMatch& m);

}  // namespace pkt
