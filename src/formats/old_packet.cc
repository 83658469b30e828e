/*
 * Converts between the old packet's 205-byte pointer records and 128-byte line records, field by
 * field at the offsets in oldpointer_at. Fields the converter ignores are still decoded and
 * encoded, so a record survives a round trip. RECORDS and WHERE are unsigned 16-bit words, so FF
 * FF reads as 65535. data_record_text gives a line's text in place, without a copy.
 */
#include "formats/old_packet.h"

#include <algorithm>

namespace pkt {

using namespace oldpointer_at;

void decode_old_pointer(std::span<const uint8_t, OLDPOINTER_SIZE> raw, OLDPOINTER& out) {
  // INFO entries lie 31 bytes apart: a length byte plus 30 characters.
  for (size_t i = 0; i < 3; ++i) out.INFO[i].decode(raw.data() + kInfo + i * 31);
  out.SUBJECT.decode(raw.data() + kSubject);
  out.DATE.decode(raw.data() + kDate);
  // NODE entries lie 7 bytes apart: a length byte plus 6 characters.
  for (size_t i = 0; i < 3; ++i) out.NODE[i].decode(raw.data() + kNode + i * 7);
  out.CONFERENCE.decode(raw.data() + kConference);
  out.RECORDS = get_u16(raw.data() + kRecords);
  out.WHERE = get_u16(raw.data() + kWhere);
  out.EXTRA.decode(raw.data() + kExtra);
  out.STATUS = raw[kStatus];
  out.LOCKED = raw[kLocked];
  out.ORGD = get_i32(raw.data() + kOrgd);
}

void encode_old_pointer(const OLDPOINTER& rec, std::span<uint8_t, OLDPOINTER_SIZE> raw) {
  for (size_t i = 0; i < 3; ++i) rec.INFO[i].encode(raw.data() + kInfo + i * 31);
  rec.SUBJECT.encode(raw.data() + kSubject);
  rec.DATE.encode(raw.data() + kDate);
  for (size_t i = 0; i < 3; ++i) rec.NODE[i].encode(raw.data() + kNode + i * 7);
  rec.CONFERENCE.encode(raw.data() + kConference);
  put_u16(raw.data() + kRecords, rec.RECORDS);
  put_u16(raw.data() + kWhere, rec.WHERE);
  rec.EXTRA.encode(raw.data() + kExtra);
  raw[kStatus] = rec.STATUS;
  raw[kLocked] = rec.LOCKED;
  put_i32(raw.data() + kOrgd, rec.ORGD);
}

void decode_data_record(std::span<const uint8_t, DATARECORD_SIZE> raw, DATARECORD& out) {
  out.DATA.decode(raw.data());
}

std::span<const uint8_t> data_record_text(std::span<const uint8_t, DATARECORD_SIZE> raw) {
  // Starts after the length byte and takes at most 127 characters, the same clamp that decode
  // applies. A length byte of 200 gives bytes 1 to 127, never past the record.
  return raw.subspan(1, std::min<size_t>(raw[0], decltype(DATARECORD::DATA)::kCapacity));
}

void encode_data_record(const DATARECORD& rec, std::span<uint8_t, DATARECORD_SIZE> raw) {
  rec.DATA.encode(raw.data());
}

}  // namespace pkt
