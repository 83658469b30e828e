/*
 * Lays out every field of the new and old pointer records as tables of name, offset, size and
 * kind. A compile-time check proves that each table tiles its record exactly. Any field can then
 * be formatted straight from the raw bytes: as show's text value, as list's date column, or as
 * JSON members. A text field is read through its length byte, clamped to capacity. A date is shown
 * as a real date when it decodes, otherwise as hex or as quoted text, and the status byte is also
 * shown as the names of its set bits.
 */
#include "dump/record_fields.h"

#include <algorithm>
#include <array>

#include "dump/dos_date.h"
#include "dump/text_out.h"
#include "formats/bytes.h"
#include "formats/new_pointer.h"
#include "formats/old_packet.h"

namespace pkt {

namespace {

using enum FieldKind;

// Array fields are split element by element from the base offset; NODE[2], for example, starts at
// kNode + 9. A 32-byte text field holds a length byte and 31 characters.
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

// In the old record the date is an 18-byte text (capacity 17), and RECORDS and WHERE are unsigned
// 16-bit.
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
  // next starts at 0, so the first field must sit at offset 0. Each later one must begin where the
  // previous ended, so a gap, overlap or reordering fails the static_assert, as does a total short
  // of or past the record size.
  size_t next = 0;
  for (const RecordField& f : fields) {
    if (f.offset != next) return false;
    next += f.size;
  }
  return next == record_size;
}
static_assert(covers(kNewFields, POLDPTRRCD_SIZE));
static_assert(covers(kOldFields, OLDPOINTER_SIZE));

struct StatusBit {
  uint8_t value;
  std::string_view name;
};
// This order is the order in which names appear, both in status_names and in JSON "flags".
constexpr StatusBit kStatusBits[] = {
    {THRDELEM, "THRDELEM"}, {THRDSTRT, "THRDSTRT"}, {PRIVATE, "PRIVATE"},
    {ADDCONFS, "ADDCONFS"}, {DELCONFS, "DELCONFS"}, {ROUTED, "ROUTED"},
    {BIT6ON, "BIT6ON"},     {BIT7ON, "BIT7ON"},
};

const uint8_t* at(std::span<const uint8_t> record, const RecordField& f) {
  return record.data() + f.offset;
}

// kWord reads unsigned and kInt32 signed; every other kind, kByte and kStatus included, reads the
// first byte. int64 holds all of them.
int64_t integer(std::span<const uint8_t> record, const RecordField& f) {
  const uint8_t* p = at(record, f);
  switch (f.kind) {
    case kWord: return get_u16(p);
    case kInt32: return get_i32(p);
    default: return p[0];
  }
}

// The date the field holds, when it is a real one.
bool real_date(std::span<const uint8_t> record, const RecordField& f, std::string& date) {
  // An old date is decoded from its clamped text, so a bad length byte cannot pull in bytes of the
  // next field.
  if (f.kind == kPackedDate) return format_packed_date(get_i32(at(record, f)), date);
  return format_old_date(field_text(record, f), date);
}

void put_hex_bytes(Output& out, std::span<const uint8_t> bytes, bool spaced) {
  // Upper-case digits, two per byte: spaced for show ("0A 1F") and run together for JSON ("0A1F").
  static const char digits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (spaced && i > 0) out.put(' ');
    out.put(digits[bytes[i] >> 4]);
    out.put(digits[bytes[i] & 15]);
  }
}

}  // namespace

std::span<const RecordField> record_fields(PacketKind kind) {
  // Every kind other than kNew gets the old table.
  if (kind == PacketKind::kNew) return kNewFields;
  return kOldFields;
}

const RecordField& field_named(PacketKind kind, std::string_view name) {
  const std::span<const RecordField> fields = record_fields(kind);
  // The result is dereferenced unchecked, so `name` must be in the kind's table.
  return *std::find_if(fields.begin(), fields.end(),
                       [&](const RecordField& f) { return f.name == name; });
}

std::span<const uint8_t> field_text(std::span<const uint8_t> record, const RecordField& f) {
  const uint8_t* p = at(record, f);
  // A length byte of 200 in a 32-byte field gives 31 characters, so reading stops at the field's
  // end.
  return {p + 1, std::min(p[0], f.capacity())};
}

std::string status_names(uint8_t status) {
  // A status equal to NOSTATUS gives that name alone. Any other value lists its set bits among the
  // eight named, comma-joined.
  if (status == NOSTATUS) return "NOSTATUS";
  std::string names;
  for (const StatusBit& bit : kStatusBits) {
    if (!(status & bit.value)) continue;
    if (!names.empty()) names += ',';
    names += bit.name;
  }
  return names;
}

void put_date(Output& out, std::span<const uint8_t> record, const RecordField& f,
              const Cp437* cp) {
  std::string date;
  // A non-real packed date falls back to its hex value, and a non-real old date to its quoted
  // text.
  if (real_date(record, f, date)) {
    out.put(date);
  } else if (f.kind == kPackedDate) {
    out.put_hex32(get_u32(at(record, f)));
  } else {
    put_quoted(out, field_text(record, f), cp);
  }
}

void put_field_value(Output& out, std::span<const uint8_t> record,
                     const RecordField& f, const Cp437* cp) {
  std::string date;
  // Old dates show the quoted text followed by the real date in parentheses when there is one.
  // Packed dates show the real date followed by the hex, or the hex followed by "(no real date)".
  switch (f.kind) {
    case kText:
      put_quoted(out, field_text(record, f), cp);
      return;
    case kOldDate:
      put_quoted(out, field_text(record, f), cp);
      if (real_date(record, f, date)) out.put(" (" + date + ")");
      return;
    case kPackedDate:
      if (real_date(record, f, date)) {
        out.put(date + " (");
        out.put_hex32(get_u32(at(record, f)));
        out.put(')');
      } else {
        out.put_hex32(get_u32(at(record, f)));
        out.put(" (no real date)");
      }
      return;
    case kWord:
    case kInt32:
    case kByte:
      out.put_number(integer(record, f));
      return;
    case kStatus:
      out.put_number(integer(record, f));
      out.put(' ');
      out.put(status_names(*at(record, f)));
      return;
    case kKey:
      out.put_hex32(get_u32(at(record, f)));
      return;
    case kBytes:
      put_hex_bytes(out, {at(record, f), f.size}, true);
      return;
  }
}

void put_field_json(JsonLine& json, std::span<const uint8_t> record, const RecordField& f) {
  Output& out = json.out;
  std::string date;
  // Packed dates and keys become quoted hex strings, and text goes through json.text as raw bytes.
  switch (f.kind) {
    case kText:
    case kOldDate:
      json.text(f.name, field_text(record, f));
      break;
    case kPackedDate:
    case kKey:
      json.key(f.name);
      out.put('"');
      out.put_hex32(get_u32(at(record, f)));
      out.put('"');
      break;
    case kWord:
    case kInt32:
    case kByte:
    case kStatus:
      json.number(f.name, integer(record, f));
      break;
    case kBytes:
      json.key(f.name);
      out.put('"');
      put_hex_bytes(out, {at(record, f), f.size}, false);
      out.put('"');
      break;
  }
  // Each table has one date field, so an object gets a single "date" member, null when the date is
  // not real.
  if (f.kind == kOldDate || f.kind == kPackedDate) {
    if (real_date(record, f, date)) {
      json.plain("date", date);
    } else {
      json.null("date");
    }
  }
  if (f.kind == kStatus) {
    json.key("flags");
    out.put('[');
    // The flags array is written by hand after json.key; `first` keeps the commas between names
    // only.
    bool first = true;
    for (const StatusBit& bit : kStatusBits) {
      if (!(*at(record, f) & bit.value)) continue;
      if (!first) out.put(',');
      first = false;
      put_json_plain(out, bit.name);
    }
    out.put(']');
  }
}

}  // namespace pkt
