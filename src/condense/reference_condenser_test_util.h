// Test helper: the condenser as its passes read, one character at a time.
// SCANLINE copies plain stretches of a line at once, found eight characters
// at a time; it must write exactly the bytes this plain loop writes, for
// every line.
#pragma once

#include <algorithm>
#include <span>

#include "condense/line_condenser.h"
#include "condense/line_scan.h"

namespace pkt::test_util {

inline void reference_SCANLINE(BodyBuffer& buf, std::span<const uint8_t> line) {
  LineScan s{buf, line.data(), static_cast<uint8_t>(std::min<size_t>(line.size(), MAX_LINE)),
             1, {-1, -1, -1, -1}};
  while (s.CHARPOS <= s.len) {
    const uint8_t c = s.at(s.CHARPOS);
    if (s.CHARPOS + 2 <= s.len && s.at(s.CHARPOS + 1) == c && s.at(s.CHARPOS + 2) == c) {
      COUNTDUPS(s, c);
      if (s.CHARPOS > s.len) break;
    }
    const uint8_t next = s.at(s.CHARPOS);
    if (SEARCHKEYS.contains(next)) {
      CONDENSE(s);
    } else {
      emit_byte(buf, next);
      ++s.CHARPOS;
    }
  }
}

}  // namespace pkt::test_util
