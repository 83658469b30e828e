#include "condense/line_condenser.h"

#include <algorithm>
#include <bit>

#include "condense/line_scan.h"
#include "formats/body_stream.h"
#include "formats/bytes.h"
#include "formats/tags.h"

namespace pkt {

namespace {


// The lowest position at which the whole tag text lies in the line.
int16_t find_first(const LineScan& s, std::span<const uint8_t> tag) {
  const uint8_t* end = s.text + s.len;
  const uint8_t* hit = std::search(s.text, end, tag.begin(), tag.end());
  return hit == end ? 0 : static_cast<int16_t>(hit - s.text + 1);
}

// Codes tag `code` when its first occurrence in the line begins at CHARPOS.
// CHARPOS then stands on the tag's last character, which the tag code does
// not stand for: the next pass copies it or starts a run with it.
bool code_tag_here(LineScan& s, uint8_t code) {
  const std::span<const uint8_t> tag = as_bytes(TAG_TEXTS[code]);
  if (s.first_tag[code] < 0) s.first_tag[code] = find_first(s, tag);
  if (s.first_tag[code] != s.CHARPOS) return false;
  emit_byte(s.buf, ESCAPE);
  emit_byte(s.buf, code);
  s.CHARPOS += static_cast<uint8_t>(tag.size() - 1);
  return true;
}

bool ends_with_literal_blank(const BodyBuffer& buf) {
  // The last byte of a tag code is 0 to 3, so a final 32 is a literal byte
  // unless it is the character of a run code.
  return buf.BUFFER1K[buf.BUFFPOS - 1] == BLANK && !ends_with_run_code(buf);
}

// Drops the blanks before a line-break mark. Only bytes past the first two
// held are touched, so the first bytes after a flush or at the start of a
// message stay; of run codes only the last one, and only when it is blanks.
void strip_blanks(BodyBuffer& buf) {
  while (buf.BUFFPOS > 2 && ends_with_literal_blank(buf)) remove_last_byte(buf);
  if (buf.BUFFPOS > 2 && ends_with_run_code(buf) &&
      buf.BUFFER1K[buf.BUFFPOS - 1] == BLANK) {
    remove_last_run_code(buf);
  }
}

// Eight characters at a time (zero_bytes, get_u64 in formats/bytes.h).
constexpr uint64_t kOnes = 0x0101010101010101;

// Flags the characters of an eight-character window that end a plain
// stretch: members of SEARCHKEYS, and starts of three equal characters
// (x1 and x2 are the windows one and two characters further on).
uint64_t stretch_ends(uint64_t x0, uint64_t x1, uint64_t x2) {
  const uint64_t keys = zero_bytes(x0 ^ kOnes) | zero_bytes(x0 ^ ('L' * kOnes)) |
                        zero_bytes(x0 ^ ('V' * kOnes)) |
                        zero_bytes(~(x0 | kOnes));  // 254 and 255
  return keys | (zero_bytes(x0 ^ x1) & zero_bytes(x0 ^ x2));
}

// The number of characters from CHARPOS on that the passes would copy one
// literal at a time: neither a member of SEARCHKEYS nor the start of three
// equal characters. They go to the buffer in one copy. Windows of eight are
// tested while the two characters after a window still lie in the line;
// the rest one at a time.
uint8_t plain_stretch(const LineScan& s) {
  unsigned i = s.CHARPOS - 1u;  // from 0
  for (; i + 10 <= s.len; i += 8) {
    const uint8_t* p = s.text + i;
    if (uint64_t ends = stretch_ends(get_u64(p), get_u64(p + 1), get_u64(p + 2))) {
      return static_cast<uint8_t>(i + std::countr_zero(ends) / 8 + 1 - s.CHARPOS);
    }
  }
  unsigned pos = i + 1;
  while (pos <= s.len) {
    const uint8_t c = s.at(pos);
    if (SEARCHKEYS.contains(c)) break;
    if (pos + 2 <= s.len && s.at(pos + 1) == c && s.at(pos + 2) == c) break;
    ++pos;
  }
  return static_cast<uint8_t>(pos - s.CHARPOS);
}

}  // namespace

// Called when the characters at CHARPOS, CHARPOS+1 and CHARPOS+2 all equal
// DUPCHAR. Emits a run code and moves CHARPOS past the run, or emits
// nothing and leaves CHARPOS for SCANLINE to copy the run's first character.
void COUNTDUPS(LineScan& s, uint8_t DUPCHAR) {
  BodyBuffer& buf = s.buf;
  uint8_t DUPCOUNT = 1;
  uint8_t ADDDUPES = 0;
  while (s.CHARPOS + DUPCOUNT <= s.len && s.at(s.CHARPOS + DUPCOUNT) == DUPCHAR) {
    ++DUPCOUNT;
  }
  // A run that begins a record continues one that ended an earlier record
  // when its run code is still held and nothing has come since. Exactly
  // three bytes held are not merged. A merge whose count would not fit its
  // byte is not made: the held run code stays and this run stands alone.
  if (buf.BUFFPOS > 3 && ends_with_run_code(buf) &&
      buf.BUFFER1K[buf.BUFFPOS - 1] == DUPCHAR &&
      buf.BUFFER1K[buf.BUFFPOS - 2] + DUPCOUNT <= MAX_RUN_COUNT) {
    ADDDUPES = buf.BUFFER1K[buf.BUFFPOS - 2];
    remove_last_run_code(buf);
  }
  const unsigned count = ADDDUPES + DUPCOUNT;
  if (count < RUN_THRESHOLD) return;
  emit_run_code(buf, static_cast<uint8_t>(count), DUPCHAR);
  s.CHARPOS += DUPCOUNT;
}

// Handles the member of SEARCHKEYS at CHARPOS.
void CONDENSE(LineScan& s) {
  const uint8_t c = s.at(s.CHARPOS);
  switch (c) {
    case 254:
      if (code_tag_here(s, PLTAG_CODE) || code_tag_here(s, QDMAILTAG_CODE)) return;
      break;
    case 'V':
      if (code_tag_here(s, QDTAG_CODE)) return;
      break;
    case 'L':
      if (code_tag_here(s, LARKPOSTTAG_CODE)) return;
      break;
    case 255:
      emit_byte(s.buf, BLANK);
      ++s.CHARPOS;
      return;
    case LINE_BREAK_MARK:
      strip_blanks(s.buf);
      break;
  }
  emit_byte(s.buf, c);
  ++s.CHARPOS;
}

void SCANLINE(BodyBuffer& buf, std::span<const uint8_t> line) {
  LineScan s{buf, line.data(),
             static_cast<uint8_t>(std::min<size_t>(line.size(), MAX_LINE)), 1,
             {-1, -1, -1, -1}};
  while (s.CHARPOS <= s.len) {
    if (const uint8_t plain = plain_stretch(s)) {
      emit_literals(buf, s.text + s.CHARPOS - 1, plain);
      s.CHARPOS += plain;
      continue;
    }
    const uint8_t c = s.at(s.CHARPOS);
    if (s.CHARPOS + 2 <= s.len && s.at(s.CHARPOS + 1) == c &&
        s.at(s.CHARPOS + 2) == c) {
      COUNTDUPS(s, c);
      if (s.CHARPOS > s.len) break;
    }
    // The character after a run code is handled here, in the same pass,
    // never by a new run test: it cannot begin a run code itself.
    const uint8_t next = s.at(s.CHARPOS);
    if (SEARCHKEYS.contains(next)) {
      CONDENSE(s);
    } else {
      emit_byte(buf, next);
      ++s.CHARPOS;
    }
  }
}

}  // namespace pkt
