/*
 * Describes both pointer record layouts as ordered field tables, checked at compile time to cover
 * every byte, and reads a field's value straight from raw record bytes by its kind: integers
 * widened, text clamped to its capacity, dates formatted and status bits named. Callers take a
 * table from record_fields, or one entry from field_named, and pass it with the record span to a
 * reader.
 */
#include "read/record_fields.h"

#include <algorithm>
#include <array>

#include "formats/bytes.h"
#include "formats/new_pointer.h"
#include "formats/old_packet.h"
#include "keys/dos_date.h"

namespace pkt {

namespace {

using enum FieldKind;

// Offsets come from the new record's layout constants; an array field is split into one entry per
// element, each at the previous offset plus the element size.
constexpr std::array<RecordField, 15> kNewFields = {{
    {"INFO[1]", poldptrrcd_at::kInfo, 32, kText},
    {"INFO[2]", poldptrrcd_at::kInfo + 32, 32, kText},
    {"SUBJECT", poldptrrcd_at::kSubject, 41, kText},
    {"DATE", poldptrrcd_at::kDate, 4, kPackedDate},
    {"NODE[1]", poldptrrcd_at::kNode, 9, kText},
    {"NODE[2]", poldptrrcd_at::kNode + 9, 9, kText},
    {"NODE[3]", poldptrrcd_at::kNode + 18, 9, kText},
    {"CONFERENCE", poldptrrcd_at::kConference, 16, kText},
    {"RECORDS", poldptrrcd_at::kRecords, 4, kInt32},
    {"WHERE", poldptrrcd_at::kWhere, 4, kInt32},
    {"EXTRA", poldptrrcd_at::kExtra, 16, kText},
    {"STATUS", poldptrrcd_at::kStatus, 1, kStatus},
    {"THRDID", poldptrrcd_at::kThrdid, 4, kKey},
    {"KEYCRC", poldptrrcd_at::kKeycrc, 4, kKey},
    {"RESERVED", poldptrrcd_at::kReserved, 7, kBytes},
}};

// The old DATE is an 18-byte text field (capacity 17), and RECORDS and WHERE are 16-bit words
// rather than the new record's 32-bit values.
constexpr std::array<RecordField, 15> kOldFields = {{
    {"INFO[1]", oldpointer_at::kInfo, 31, kText},
    {"INFO[2]", oldpointer_at::kInfo + 31, 31, kText},
    {"INFO[3]", oldpointer_at::kInfo + 62, 31, kText},
    {"SUBJECT", oldpointer_at::kSubject, 41, kText},
    {"DATE", oldpointer_at::kDate, 18, kOldDate},
    {"NODE[1]", oldpointer_at::kNode, 7, kText},
    {"NODE[2]", oldpointer_at::kNode + 7, 7, kText},
    {"NODE[3]", oldpointer_at::kNode + 14, 7, kText},
    {"CONFERENCE", oldpointer_at::kConference, 9, kText},
    {"RECORDS", oldpointer_at::kRecords, 2, kWord},
    {"WHERE", oldpointer_at::kWhere, 2, kWord},
    {"EXTRA", oldpointer_at::kExtra, 13, kText},
    {"STATUS", oldpointer_at::kStatus, 1, kStatus},
    {"LOCKED", oldpointer_at::kLocked, 1, kByte},
    {"ORGD", oldpointer_at::kOrgd, 4, kInt32},
}};

// Every byte of the record belongs to exactly one field, in order.
template <size_t N>
constexpr bool covers(const std::array<RecordField, N>& fields, size_t record_size) {
  // `next` is where the next field must begin, so a gap, an overlap or a field out of order fails
  // the check.
  size_t next = 0;
  for (const RecordField& f : fields) {
    if (f.offset != next) return false;
    next += f.size;
  }
  // A field missing from the end leaves `next` short of the record size and fails here.
  return next == record_size;
}
// A table that disagrees with its record size stops the build.
static_assert(covers(kNewFields, POLDPTRRCD_SIZE));
static_assert(covers(kOldFields, OLDPOINTER_SIZE));

// The order of this table is the order in which status_names joins the names.
constexpr StatusBit kStatusBits[] = {
    {THRDELEM, "THRDELEM"}, {THRDSTRT, "THRDSTRT"}, {PRIVATE, "PRIVATE"},
    {ADDCONFS, "ADDCONFS"}, {DELCONFS, "DELCONFS"}, {ROUTED, "ROUTED"},
    {BIT6ON, "BIT6ON"},     {BIT7ON, "BIT7ON"},
};

// The record must be long enough to hold the field at its offset; nothing is checked here.
const uint8_t* at(std::span<const uint8_t> record, const RecordField& f) {
  return record.data() + f.offset;
}

}  // namespace

int64_t field_integer(std::span<const uint8_t> record, const RecordField& f) {
  const uint8_t* p = at(record, f);
  switch (f.kind) {
    case kWord: return get_u16(p);
    case kInt32: return get_i32(p);
    // kByte, kStatus and any other kind read a single unsigned byte.
    default: return p[0];
  }
}

uint32_t field_u32(std::span<const uint8_t> record, const RecordField& f) {
  return get_u32(at(record, f));
}

std::span<const uint8_t> field_bytes(std::span<const uint8_t> record, const RecordField& f) {
  return record.subspan(f.offset, f.size);
}

bool real_date(std::span<const uint8_t> record, const RecordField& f, std::string& date) {
  // A packed date is read as a signed 32-bit value; every other kind is taken as the old date's
  // length-prefixed text.
  if (f.kind == kPackedDate) return format_packed_date(get_i32(at(record, f)), date);
  return format_old_date(field_text(record, f), date);
}

std::span<const RecordField> record_fields(PacketKind kind) {
  if (kind == PacketKind::kNew) return kNewFields;
  return kOldFields;
}

const RecordField& field_named(PacketKind kind, std::string_view name) {
  const std::span<const RecordField> fields = record_fields(kind);
  // Takes the first field whose name matches exactly, in record order.
  return *std::find_if(fields.begin(), fields.end(),
                       [&](const RecordField& f) { return f.name == name; });
}

std::span<const uint8_t> field_text(std::span<const uint8_t> record, const RecordField& f) {
  const uint8_t* p = at(record, f);
  // The first byte is the length, and the characters follow it: SUBJECT in the new record is 41
  // bytes with capacity 40, so a length byte of 200 yields 40 characters.
  return {p + 1, std::min(p[0], f.capacity())};
}

std::span<const StatusBit> status_bits() { return kStatusBits; }

std::string status_names(uint8_t status) {
  // A status equal to NOSTATUS is named on its own, before any bit is tested.
  if (status == NOSTATUS) return "NOSTATUS";
  std::string names;
  // A status with THRDSTRT and PRIVATE set gives "THRDSTRT,PRIVATE", in table order.
  for (const StatusBit& bit : kStatusBits) {
    if (!(status & bit.value)) continue;
    if (!names.empty()) names += ',';
    names += bit.name;
  }
  return names;
}

}  // namespace pkt
