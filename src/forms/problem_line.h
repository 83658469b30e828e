// How a problem found in a packet is written, by check, by show and on
// standard error by export and stats: one line, or one JSON object, as
// pktdump(1), OUTPUT, check, describes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "forms/json_line.h"
#include "forms/output.h"
#include "platform/cp437.h"
#include "read/problem.h"

namespace pkt {

// One line, in text or, given the table, JSON.
void put_problem(Output& out, const Problem& p, const Cp437* json);

// The problem's members, into an object begun by the caller.
void put_problem_members(JsonLine& json, const Problem& p);

}  // namespace pkt
