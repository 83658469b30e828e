// How a problem found in a packet is written: one line
//
//   FILE:OFFSET: message N: TEXT
//
// where FILE is the file the problem is in, OFFSET the byte offset in it
// where the problem is (a field's first byte, a malformed item's 255, the
// start of a body or of a fragment), and "message N: " is left out when the
// problem belongs to no message. In JSON Lines, one object with the members
// "kind", "file", "offset", "message" (null when none), "text", and, where
// they apply, "repeats", "stops_conversion", and "note" (true: no damage)
// with "appending".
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
