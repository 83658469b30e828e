// The condenser's passes over one line, shared by SCANLINE and by the
// one-character-at-a-time reference the tests hold it to.
#pragma once

#include <cstdint>

#include "condense/body_buffer.h"

namespace pkt {

// One line under way. Characters are numbered from 1, as CHARPOS counts.
struct LineScan {
  BodyBuffer& buf;
  const uint8_t* text;
  uint8_t len;
  uint8_t CHARPOS;
  // First occurrence of each tag in the line, by tag code: 0 for none, -1
  // until it is needed. Only a line with a tag's first character asks.
  int16_t first_tag[4];

  uint8_t at(unsigned pos) const { return text[pos - 1]; }
};

// Called when the characters at CHARPOS, CHARPOS+1 and CHARPOS+2 all equal
// DUPCHAR. Emits a run code and moves CHARPOS past the run, or emits
// nothing and leaves CHARPOS for SCANLINE to copy the run's first character.
void COUNTDUPS(LineScan& s, uint8_t DUPCHAR);

// Handles the member of SEARCHKEYS at CHARPOS.
void CONDENSE(LineScan& s);

}  // namespace pkt
