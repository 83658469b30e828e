// An old message's line records, read from the line file for the
// conversion: by the converter's own thread or by a condensing worker, each
// with a block of records of its own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "condense/body_buffer.h"
#include "formats/old_packet.h"
#include "platform/file.h"
#include "run/failure.h"

namespace pkt {

// Line records are read at most this many at a time (256 KiB, some hundred
// messages of a packet written in order).
constexpr size_t kLineBlockRecords = 2048;

// The bytes of the line file read last, from `start` on. A block serves one
// run, so it starts empty at offset 0.
struct LineBlock {
  uint8_t bytes[kLineBlockRecords * DATARECORD_SIZE];
  int64_t start = 0;
  size_t held = 0;
};

// Reads the line records of `old` and gives each one's text to `line`, in
// file order. Returns true once all are given; false when a record could
// not be read (`reading` then tells why) or when `body` met a failed block
// write (`reading` stays empty).
//
// A packet written message by message holds each message's lines right
// after the previous message's, so the records come from a block read
// ahead: a range that lies in the block, or begins where it ends, is served
// from it and read a whole block at a time, one read for many messages. Any
// other range (one that jumps back, or ahead past the block) reads just its
// own records, a block at most at a time, as the first message of a packet
// with shared bodies would; reading ahead there would fetch records no
// message may need.
//
// A record is taken only whole, and the first one that is not stops the run
// with 100 after every whole record before it was condensed, exactly as
// reading one record at a time would. A read that fails past the records
// the message needs does not stop it: the message that needs them reads
// them again and stops there. So what a message gives does not depend on
// what the block held before it.
template <typename Line>
bool read_message_lines(const File& SRCD, LineBlock& block, const OLDPOINTER& old,
                        const BodyBuffer& body, const Line& line, Failure& reading) {
  int64_t offset = static_cast<int64_t>(old.WHERE) * DATARECORD_SIZE;
  uint32_t left = old.RECORDS;
  while (left > 0) {
    int64_t at = offset - block.start;
    size_t want = 0;
    SysError err;
    if (at < 0 || static_cast<size_t>(at) + DATARECORD_SIZE > block.held) {
      const bool follows = at >= 0 && static_cast<size_t>(at) <= block.held;
      want = follows ? sizeof block.bytes
                     : std::min<size_t>(left, kLineBlockRecords) * DATARECORD_SIZE;
      err = read_at_most(SRCD, offset, block.bytes, want, block.held);
      block.start = offset;
      at = 0;
    }
    const size_t held = (block.held - static_cast<size_t>(at)) / DATARECORD_SIZE;
    const uint32_t take = static_cast<uint32_t>(std::min<size_t>(left, held));
    const uint8_t* record = block.bytes + at;
    for (uint32_t i = 0; i < take; ++i, record += DATARECORD_SIZE) {
      line(data_record_text(std::span<const uint8_t, DATARECORD_SIZE>(record, DATARECORD_SIZE)));
      if (body.error) return false;
    }
    offset += static_cast<int64_t>(take) * DATARECORD_SIZE;
    left -= take;
    if (left > 0 && want > 0) {
      if (err) {
        reading = fail_at(Location::kOldLineRead, err);
        return false;
      }
      if (block.held < want) {
        reading = {kShortRead, Location::kOldLineRead};
        return false;
      }
    }
  }
  return true;
}

}  // namespace pkt
