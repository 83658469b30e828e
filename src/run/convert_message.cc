#include <limits>

#include "convert/old_message.h"
#include "run/converter.h"
#include "run/message_lines.h"

namespace pkt {

int write_body_block(void* ctx, const uint8_t* data, size_t n) {
  auto& cv = *static_cast<Converter*>(ctx);
  cv.body_failure = cv.writes->body(data, n);
  if (!cv.body_failure) cv.body_size += static_cast<int64_t>(n);
  return cv.body_failure.error;
}

Failure write_new_record(Converter& cv, int64_t where, POLDPTRRCD& rec) {
  // WHERE and RECORDS are signed 32-bit: a body that ends past 2 GiB cannot
  // be addressed, and a wrapped offset would corrupt the packet. Stop as a
  // full disk would, before the record is written.
  if (where + rec.RECORDS > std::numeric_limits<int32_t>::max()) {
    return {kShortWrite, Location::kNewBodyLimit};
  }
  rec.WHERE = static_cast<int32_t>(where);

  uint8_t raw[POLDPTRRCD_SIZE];
  encode_new_pointer(rec, raw);
  return cv.writes->record(raw, sizeof raw);
}

Failure CONVERTMESSAGE(Converter& cv) {
  const int64_t where = cv.body_size;
  Failure reading;
  const bool whole = convert_old_message(cv.SPTO, cv.DPTO, cv.body, [&](const auto& line) {
    return read_message_lines(cv.SRCD, cv.lines, cv.SPTO, cv.body, line, reading);
  });
  if (cv.body.error) return cv.body_failure;
  if (!whole) return reading;
  return write_new_record(cv, where, cv.DPTO);
}

}  // namespace pkt
