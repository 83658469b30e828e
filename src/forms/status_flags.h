// A message's status in JSON as list, show and search write it: beside the
// number under "STATUS", the member "flags", the names of the bits set in
// bit order ([] for none).
#pragma once

#include <cstdint>

#include "forms/json_line.h"

namespace pkt {

void put_status_flags(JsonLine& json, uint8_t status);

}  // namespace pkt
