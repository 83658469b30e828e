#include "formats/old_packet.h"

namespace pkt {

namespace {
constexpr size_t kInfo = 0;
constexpr size_t kSubject = 93;
constexpr size_t kDate = 134;
constexpr size_t kNode = 152;
constexpr size_t kConference = 173;
constexpr size_t kRecords = 182;
constexpr size_t kWhere = 184;
constexpr size_t kExtra = 186;
constexpr size_t kStatus = 199;
constexpr size_t kLocked = 200;
constexpr size_t kOrgd = 201;
static_assert(kOrgd + 4 == OLDPOINTER_SIZE);
}  // namespace

void decode_old_pointer(const uint8_t (&raw)[OLDPOINTER_SIZE], OLDPOINTER& out) {
  for (size_t i = 0; i < 3; ++i) out.INFO[i].decode(raw + kInfo + i * 31);
  out.SUBJECT.decode(raw + kSubject);
  out.DATE.decode(raw + kDate);
  for (size_t i = 0; i < 3; ++i) out.NODE[i].decode(raw + kNode + i * 7);
  out.CONFERENCE.decode(raw + kConference);
  out.RECORDS = get_u16(raw + kRecords);
  out.WHERE = get_u16(raw + kWhere);
  out.EXTRA.decode(raw + kExtra);
  out.STATUS = raw[kStatus];
  out.LOCKED = raw[kLocked];
  out.ORGD = get_i32(raw + kOrgd);
}

void encode_old_pointer(const OLDPOINTER& rec, uint8_t (&raw)[OLDPOINTER_SIZE]) {
  for (size_t i = 0; i < 3; ++i) rec.INFO[i].encode(raw + kInfo + i * 31);
  rec.SUBJECT.encode(raw + kSubject);
  rec.DATE.encode(raw + kDate);
  for (size_t i = 0; i < 3; ++i) rec.NODE[i].encode(raw + kNode + i * 7);
  rec.CONFERENCE.encode(raw + kConference);
  put_u16(raw + kRecords, rec.RECORDS);
  put_u16(raw + kWhere, rec.WHERE);
  rec.EXTRA.encode(raw + kExtra);
  raw[kStatus] = rec.STATUS;
  raw[kLocked] = rec.LOCKED;
  put_i32(raw + kOrgd, rec.ORGD);
}

void decode_data_record(const uint8_t (&raw)[DATARECORD_SIZE], DATARECORD& out) {
  out.DATA.decode(raw);
}

void encode_data_record(const DATARECORD& rec, uint8_t (&raw)[DATARECORD_SIZE]) {
  rec.DATA.encode(raw);
}

}  // namespace pkt
