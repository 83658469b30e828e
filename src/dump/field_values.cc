/*
 * Writes one pointer-record field as text or as JSON members, chosen by its FieldKind; every
 * switch here has a case for each kind. A date is shown as a real date when real_date can make
 * one, and otherwise as the packed value in hex or the old text quoted. In JSON a date field also
 * gets a "date" member, null when there is no real date, and the status also gets its flags.
 */
#include "dump/field_values.h"

#include "formats/bytes.h"
#include "forms/status_flags.h"
#include "forms/text_out.h"

namespace pkt {

namespace {

using enum FieldKind;

// Two hex digits per byte, high nibble first; spaced puts one space between bytes, so the bytes
// 0x12 0x34 give "12 34".
void put_hex_bytes(Output& out, std::span<const uint8_t> bytes, bool spaced) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (spaced && i > 0) out.put(' ');
    out.put(kHexDigits[bytes[i] >> 4]);
    out.put(kHexDigits[bytes[i] & 15]);
  }
}

}  // namespace

void put_date(Output& out, std::span<const uint8_t> record, const RecordField& f,
              const Cp437* cp) {
  std::string date;
  if (real_date(record, f, date)) {
    out.put(date);
  } else if (f.kind == kPackedDate) {
    out.put_hex32(field_u32(record, f));
  } else {
    put_quoted(out, field_text(record, f), cp);
  }
}

void put_field_value(Output& out, std::span<const uint8_t> record,
                     const RecordField& f, const Cp437* cp) {
  std::string date;
  switch (f.kind) {
    case kText:
      put_quoted(out, field_text(record, f), cp);
      return;
    case kOldDate:
      put_quoted(out, field_text(record, f), cp);
      // The old text is always shown as stored, and the parsed date only in addition to it.
      if (real_date(record, f, date)) out.put(" (" + date + ")");
      return;
    case kPackedDate:
      if (real_date(record, f, date)) {
        out.put(date + " (");
        out.put_hex32(field_u32(record, f));
        out.put(')');
      } else {
        out.put_hex32(field_u32(record, f));
        out.put(" (no real date)");
      }
      return;
    case kWord:
    case kInt32:
    case kByte:
      out.put_number(field_integer(record, f));
      return;
    case kStatus:
      out.put_number(field_integer(record, f));
      out.put(' ');
      // The status byte is written as its number followed by the names of its flags.
      out.put(status_names(static_cast<uint8_t>(field_integer(record, f))));
      return;
    case kKey:
      out.put_hex32(field_u32(record, f));
      return;
    case kBytes:
      put_hex_bytes(out, field_bytes(record, f), true);
      return;
  }
}

void put_field_json(JsonLine& json, std::span<const uint8_t> record, const RecordField& f) {
  Output& out = json.out;
  std::string date;
  switch (f.kind) {
    case kText:
    case kOldDate:
      json.text(f.name, field_text(record, f));
      break;
    case kPackedDate:
    case kKey:
      json.key(f.name);
      // Hex values are quoted so that JSON keeps them as strings, not numbers.
      out.put('"');
      out.put_hex32(field_u32(record, f));
      out.put('"');
      break;
    case kWord:
    case kInt32:
    case kByte:
    case kStatus:
      json.number(f.name, field_integer(record, f));
      break;
    case kBytes:
      json.key(f.name);
      out.put('"');
      put_hex_bytes(out, field_bytes(record, f), false);
      out.put('"');
      break;
  }
  if (f.kind == kOldDate || f.kind == kPackedDate) {
    if (real_date(record, f, date)) {
      json.plain("date", date);
    } else {
      json.null("date");
    }
  }
  if (f.kind == kStatus) put_status_flags(json, static_cast<uint8_t>(field_integer(record, f)));
}

}  // namespace pkt
