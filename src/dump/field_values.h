// The fields of a pointer record as pktdump writes them: after their names
// in `show`, as members of a JSON object, and the date as `list` shows it;
// pktdump(1), OUTPUT, describes each kind's form.
#pragma once

#include <cstdint>
#include <span>

#include "forms/json_line.h"
#include "forms/output.h"
#include "platform/cp437.h"
#include "read/record_fields.h"

namespace pkt {

// The value as `show` writes it after the field's name.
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
