#include <algorithm>
#include <limits>

#include "convert/old_message.h"
#include "run/converter.h"

namespace pkt {

namespace {

// Reads the message's line records and gives each to `line`, which converts
// it; stops at the first body block that could not be written.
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
// them again and stops there.
template <typename Line>
Failure convert_lines(Converter& cv, const Line& line) {
  int64_t offset = static_cast<int64_t>(cv.SPTO.WHERE) * DATARECORD_SIZE;
  uint32_t left = cv.SPTO.RECORDS;
  while (left > 0) {
    int64_t at = offset - cv.line_block_start;
    size_t want = 0;
    SysError err;
    if (at < 0 || static_cast<size_t>(at) + DATARECORD_SIZE > cv.line_block_bytes) {
      const bool follows = at >= 0 && static_cast<size_t>(at) <= cv.line_block_bytes;
      want = follows ? sizeof cv.line_block
                     : std::min<size_t>(left, kLineBlockRecords) * DATARECORD_SIZE;
      err = read_at_most(cv.SRCD, offset, cv.line_block, want, cv.line_block_bytes);
      cv.line_block_start = offset;
      at = 0;
    }
    const size_t held = (cv.line_block_bytes - static_cast<size_t>(at)) / DATARECORD_SIZE;
    const uint32_t take = static_cast<uint32_t>(std::min<size_t>(left, held));
    const uint8_t* record = cv.line_block + at;
    for (uint32_t i = 0; i < take; ++i, record += DATARECORD_SIZE) {
      line(data_record_text(std::span<const uint8_t, DATARECORD_SIZE>(record, DATARECORD_SIZE)));
      if (cv.body.error) return cv.body_failure;
    }
    offset += static_cast<int64_t>(take) * DATARECORD_SIZE;
    left -= take;
    if (left > 0 && want > 0) {
      if (err) return fail_at(Location::kOldLineRead, err);
      if (cv.line_block_bytes < want) return {kShortRead, Location::kOldLineRead};
    }
  }
  return {};
}

}  // namespace

int write_body_block(void* ctx, const uint8_t* data, size_t n) {
  auto& cv = *static_cast<Converter*>(ctx);
  cv.body_failure = cv.writes->body(data, n);
  if (!cv.body_failure) cv.body_size += static_cast<int64_t>(n);
  return cv.body_failure.error;
}

Failure CONVERTMESSAGE(Converter& cv) {
  POLDPTRRCD& DPTO = cv.DPTO;
  const int64_t where = cv.body_size;
  Failure reading;
  const bool whole = convert_old_message(cv.SPTO, DPTO, cv.body, [&](const auto& line) {
    reading = convert_lines(cv, line);
    return !reading;
  });
  if (!whole) return reading;
  if (cv.body.error) return cv.body_failure;

  // WHERE and RECORDS are signed 32-bit: a body that ends past 2 GiB cannot
  // be addressed, and a wrapped offset would corrupt the packet. Stop as a
  // full disk would, before the record is written.
  if (where + cv.body.RECORDS > std::numeric_limits<int32_t>::max()) {
    return {kShortWrite, Location::kNewBodyLimit};
  }
  DPTO.WHERE = static_cast<int32_t>(where);

  uint8_t raw[POLDPTRRCD_SIZE];
  encode_new_pointer(DPTO, raw);
  return cv.writes->record(raw, sizeof raw);
}

}  // namespace pkt
