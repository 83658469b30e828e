#include <algorithm>
#include <limits>

#include "condense/line_condenser.h"
#include "keys/message_key.h"
#include "keys/new_record.h"
#include "run/converter.h"

namespace pkt {

namespace {

// Reads the message's line records, feeds each to the key unless it is a
// signature line, and condenses it into the body. The range is read in
// blocks; a record is taken only whole, and the first one that is not
// stops the run with 100 after every whole record before it was condensed,
// exactly as reading one record at a time would.
Failure convert_lines(Converter& cv) {
  int64_t offset = static_cast<int64_t>(cv.SPTO.WHERE) * DATARECORD_SIZE;
  uint32_t left = cv.SPTO.RECORDS;
  while (left > 0) {
    size_t want = std::min<size_t>(left, kLineBlockRecords) * DATARECORD_SIZE;
    size_t got = 0;
    const SysError err = read_at_most(cv.SRCD, offset, cv.line_block, want, got);
    for (size_t at = 0; at + DATARECORD_SIZE <= got; at += DATARECORD_SIZE) {
      const std::span<const uint8_t> line = data_record_text(
          std::span<const uint8_t, DATARECORD_SIZE>(cv.line_block + at,
                                                    DATARECORD_SIZE));
      feed_line(cv.DPTO, line);
      SCANLINE(cv.body, line);
      if (cv.body.error) return {cv.body.error, Location::kNewBodyWrite};
    }
    if (err) return fail_at(Location::kOldLineRead, err);
    if (got < want) return {kShortRead, Location::kOldLineRead};
    offset += static_cast<int64_t>(want);
    left -= static_cast<uint32_t>(want / DATARECORD_SIZE);
  }
  return {};
}

}  // namespace

int write_body_block(void* ctx, const uint8_t* data, size_t n) {
  auto& cv = *static_cast<Converter*>(ctx);
  const int err = dos_status(write_all(cv.DSTD, data, n));
  if (!err) cv.body_size += static_cast<int64_t>(n);
  return err;
}

Failure CONVERTMESSAGE(Converter& cv) {
  const OLDPOINTER& SPTO = cv.SPTO;
  POLDPTRRCD& DPTO = cv.DPTO;

  begin_new_record(SPTO, DPTO);

  const int64_t where = cv.body_size;
  reset_body_buffer(cv.body);

  if (Failure e = convert_lines(cv)) return e;
  if (cv.body.BUFFPOS != 0) {
    WRITEBUFFER(cv.body);
    if (cv.body.error) return {cv.body.error, Location::kNewBodyWrite};
  }

  // WHERE and RECORDS are signed 32-bit: a body that ends past 2 GiB cannot
  // be addressed, and a wrapped offset would corrupt the packet. Stop as a
  // full disk would, before the record is written.
  if (where + cv.body.RECORDS > std::numeric_limits<int32_t>::max()) {
    return {kShortWrite, Location::kNewBodyLimit};
  }
  DPTO.WHERE = static_cast<int32_t>(where);
  DPTO.RECORDS = cv.body.RECORDS;

  finish_key(DPTO);

  uint8_t raw[POLDPTRRCD_SIZE];
  encode_new_pointer(DPTO, raw);
  return fail_at(Location::kNewPointerWrite, write_all(cv.DSTP, raw, sizeof raw));
}

}  // namespace pkt
