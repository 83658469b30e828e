/*
 * Converts between a 192-byte pointer record and POLDPTRRCD, field by field at the offsets in
 * poldptrrcd_at, and tests a record for all zeros. Strings go through PString and integers are
 * little-endian. Decode and encode visit the same offsets, so a record encodes back to the bytes
 * it was read from, except for length bytes above capacity, which decoding clamps.
 */
#include "formats/new_pointer.h"

#include <algorithm>

namespace pkt {

using namespace poldptrrcd_at;

// A single nonzero byte anywhere in the 192 makes the record a message.
bool is_zero_record(std::span<const uint8_t, POLDPTRRCD_SIZE> raw) {
  return std::all_of(raw.begin(), raw.end(), [](uint8_t b) { return b == 0; });
}

void decode_new_pointer(std::span<const uint8_t, POLDPTRRCD_SIZE> raw, POLDPTRRCD& out) {
  // INFO entries lie 32 bytes apart: a length byte plus 31 characters.
  for (size_t i = 0; i < 2; ++i) out.INFO[i].decode(raw.data() + kInfo + i * 32);
  out.SUBJECT.decode(raw.data() + kSubject);
  out.DATE = get_i32(raw.data() + kDate);
  // NODE entries lie 9 bytes apart: a length byte plus 8 characters.
  for (size_t i = 0; i < 3; ++i) out.NODE[i].decode(raw.data() + kNode + i * 9);
  out.CONFERENCE.decode(raw.data() + kConference);
  out.RECORDS = get_i32(raw.data() + kRecords);
  out.WHERE = get_i32(raw.data() + kWhere);
  out.EXTRA.decode(raw.data() + kExtra);
  out.STATUS = raw[kStatus];
  out.THRDID = get_i32(raw.data() + kThrdid);
  out.KEYCRC = get_i32(raw.data() + kKeycrc);
  // RESERVED is kept as read, so encoding writes back whatever the record held there.
  std::memcpy(out.RESERVED, raw.data() + kReserved, 7);
}

void encode_new_pointer(const POLDPTRRCD& rec, std::span<uint8_t, POLDPTRRCD_SIZE> raw) {
  for (size_t i = 0; i < 2; ++i) rec.INFO[i].encode(raw.data() + kInfo + i * 32);
  rec.SUBJECT.encode(raw.data() + kSubject);
  put_i32(raw.data() + kDate, rec.DATE);
  for (size_t i = 0; i < 3; ++i) rec.NODE[i].encode(raw.data() + kNode + i * 9);
  rec.CONFERENCE.encode(raw.data() + kConference);
  put_i32(raw.data() + kRecords, rec.RECORDS);
  put_i32(raw.data() + kWhere, rec.WHERE);
  rec.EXTRA.encode(raw.data() + kExtra);
  raw[kStatus] = rec.STATUS;
  put_i32(raw.data() + kThrdid, rec.THRDID);
  put_i32(raw.data() + kKeycrc, rec.KEYCRC);
  std::memcpy(raw.data() + kReserved, rec.RESERVED, 7);
}

}  // namespace pkt
