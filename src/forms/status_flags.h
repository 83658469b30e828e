// A message's status in JSON as list, show and search write it: the member
// "flags" beside the number under "STATUS" (pktdump(1), OUTPUT).
#pragma once

#include <cstdint>

#include "forms/json_line.h"

namespace pkt {

void put_status_flags(JsonLine& json, uint8_t status);

}  // namespace pkt
