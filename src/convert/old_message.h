// Converting one old message: its new pointer record and its body stream.
// This is the one definition of it; the converter writes packets with it,
// and the export reads an old packet's messages with it, so a message has
// the same key and text whichever way it went:
//
//   begin   the record's fields from the old pointer record, the key begun
//           over the header texts, the body buffer emptied;
//   lines   each line record's text, in file order, into the key (unless
//           it is a signature line) and into the condenser;
//   flush   the bytes still held in the body buffer to its sink;
//   finish  RECORDS set to the body's size, the key carried over CONFERENCE
//           into KEYCRC and THRDID.
//
// The caller brings the lines and takes the body: the body buffer's sink
// receives the blocks, and `for_each_line` walks the message's line records
// from wherever they are. WHERE, the body's place in the body file, is the
// caller's too. A template, so that the converter's per-message path makes
// no indirect call for it.
#pragma once

#include <cstdint>
#include <span>

#include "condense/body_buffer.h"
#include "condense/line_condenser.h"
#include "formats/new_pointer.h"
#include "formats/old_packet.h"
#include "keys/message_key.h"

namespace pkt {

void begin_old_message(const OLDPOINTER& old, POLDPTRRCD& rec, BodyBuffer& body);

// Feeds one line record's text to the key and to the condenser.
inline void convert_line(POLDPTRRCD& rec, BodyBuffer& body, std::span<const uint8_t> line) {
  feed_line(rec, line);
  SCANLINE(body, line);
}

void finish_old_message(POLDPTRRCD& rec, BodyBuffer& body);

// Converts the message of `old` into `rec` and `body`'s sink.
// `for_each_line(line)` must call `line(text)` for each of the message's
// line records in order and return true once it has given them all, or
// false to give up the message where it is (the lines could not be read, or
// the sink failed): the message is then left unfinished and the function
// returns false.
template <typename ForEachLine>
bool convert_old_message(const OLDPOINTER& old, POLDPTRRCD& rec, BodyBuffer& body,
                         ForEachLine&& for_each_line) {
  begin_old_message(old, rec, body);
  if (!for_each_line(
          [&rec, &body](std::span<const uint8_t> line) { convert_line(rec, body, line); })) {
    return false;
  }
  finish_old_message(rec, body);
  return true;
}

}  // namespace pkt
