/*
 * Writes "flags" as a JSON array naming each set status bit in status_bits order, or [] when none
 * is set.
 */
#include "forms/status_flags.h"

#include "forms/text_out.h"
#include "read/record_fields.h"

namespace pkt {

void put_status_flags(JsonLine& json, uint8_t status) {
  json.key("flags");
  json.out.put('[');
  bool first = true;
  for (const StatusBit& bit : status_bits()) {
    if (!(status & bit.value)) continue;
    if (!first) json.out.put(',');
    first = false;
    put_json_plain(json.out, bit.name);
  }
  json.out.put(']');
}

}  // namespace pkt
