// The fields of both pointer records as a reader shows them: each one's
// name, place and kind, in record order, read from the raw record bytes so
// that a malformed length byte can be seen before it is clamped.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dump/cp437.h"
#include "dump/json_line.h"
#include "dump/output.h"
#include "dump/packet_files.h"

namespace pkt {

enum class FieldKind : uint8_t {
  kText,        // length-prefixed string of capacity size - 1
  kOldDate,     // the old date text, a string of capacity 17
  kPackedDate,  // 32-bit packed DOS date and time
  kWord,        // unsigned 16-bit
  kInt32,       // signed 32-bit
  kByte,        // one byte (a boolean)
  kStatus,      // the status bits
  kKey,         // 32-bit message key
  kBytes,       // reserved bytes
};

struct RecordField {
  std::string_view name;
  size_t offset;
  size_t size;
  FieldKind kind;

  bool is_text() const { return kind == FieldKind::kText || kind == FieldKind::kOldDate; }
  uint8_t capacity() const { return static_cast<uint8_t>(size - 1); }
};

std::span<const RecordField> record_fields(PacketKind kind);

// The field called `name`; it must exist.
const RecordField& field_named(PacketKind kind, std::string_view name);

// A text field's value: its characters up to the length byte, which is
// clamped to the capacity.
std::span<const uint8_t> field_text(std::span<const uint8_t> record, const RecordField& f);

// The names of the status bits set, in bit order, joined by ","; NOSTATUS
// when none is.
std::string status_names(uint8_t status);

// The value as `show` writes it after the field's name (see README.md).
void put_field_value(Output& out, std::span<const uint8_t> record,
                     const RecordField& f, const Cp437* cp);

// The field as members of a JSON object: the value under the field's name,
// and for a date also "date", for the status also "flags".
void put_field_json(JsonLine& json, std::span<const uint8_t> record, const RecordField& f);

// The date as `list` shows it: the real date, or else the packed value in
// hexadecimal or the old text quoted.
void put_date(Output& out, std::span<const uint8_t> record, const RecordField& f,
              const Cp437* cp);

}  // namespace pkt
