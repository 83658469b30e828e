// The lines of an old message: its line records WHERE .. WHERE+RECORDS-1,
// read in order through the line file's block, as the converter reads them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "formats/old_packet.h"
#include "read/block_reader.h"
#include "read/problem.h"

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

// Reads the next line record.
SysError next_line(OldLines& lines, LineRead& what);

// Hands every line of `rec` to `take(lines)`, in order, and tells how the
// walk ended: kEnd after the last line, kPastEnd at the first line record
// that is not whole in the file (lines.next is its offset).
template <class Take>
SysError walk_lines(BlockReader& file, const OLDPOINTER& rec, OldLines& lines, LineRead& end,
                    Take&& take) {
  start_lines(lines, file, rec);
  for (;;) {
    if (SysError err = next_line(lines, end)) return err;
    if (end != LineRead::kLine) return {};
    take(lines);
  }
}

// The problem of message `message` whose walk ended at a line record that
// is not whole in the line file (lines.next).
Problem lines_past_end(const OldLines& lines, int64_t message, std::string_view file);

// The index of the first line record of `rec` that is not whole in a line
// file of `size` bytes, or -1 when every one is.
int64_t first_missing_line(const OLDPOINTER& rec, int64_t size);

}  // namespace pkt
