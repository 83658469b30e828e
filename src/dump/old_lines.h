// The lines of an old message: its line records WHERE .. WHERE+RECORDS-1,
// read in order through the line file's block, as the converter reads them.
#pragma once

#include <cstdint>
#include <span>

#include "dump/block_reader.h"
#include "formats/old_packet.h"

namespace pkt {

struct OldLines {
  BlockReader* file = nullptr;
  int64_t next = 0;  // offset of the next line record
  int64_t left = 0;  // line records still to read

  // The line record just read: offset, length byte as stored, and record.
  int64_t offset = 0;
  uint8_t length_byte = 0;
  DATARECORD DAT;
};

void start_lines(OldLines& lines, BlockReader& file, const OLDPOINTER& rec);

enum class LineRead : uint8_t {
  kLine,     // DAT holds the next line
  kEnd,      // the message has no more lines
  kPastEnd,  // the next line record is not whole in the file
};

// Reads the next line record. Returns 0 or the system's error number.
int next_line(OldLines& lines, LineRead& what);

// The index of the first line record of `rec` that is not whole in a line
// file of `size` bytes, or -1 when every one is.
int64_t first_missing_line(const OLDPOINTER& rec, int64_t size);

}  // namespace pkt
