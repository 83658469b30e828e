// A problem found in a packet, and how it is written: one line
//
//   FILE:OFFSET: message N: TEXT
//
// where FILE is the file the problem is in, OFFSET the byte offset in it
// where the problem is (a field's first byte, a malformed item's 255, the
// start of a body or of a fragment), and "message N: " is left out when the
// problem belongs to no message. In JSON Lines, one object with the members
// "kind", "file", "offset", "message" (null when none), "text", and, where
// they apply, "repeats" and "stops_conversion".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dump/cp437.h"
#include "dump/json_line.h"
#include "dump/output.h"

namespace pkt {

enum class ProblemKind : uint8_t {
  kPointerFragment,      // the pointer file ends in a part of a record
  kLineFragment,         // the old line file ends in a part of a record
  kLengthAboveCapacity,  // a length byte above its field's capacity
  kLinesPastEnd,         // an old message's lines run past the line file
  kNegativeWhere,
  kNegativeRecords,
  kBodyPastEnd,    // a body reaches past the end of the body file
  kBodyMalformed,  // a body that does not decode
  kKeyDiffers,     // THRDID unlike KEYCRC
  kDuplicate,      // a message that repeats an earlier one: not damage
  kNoSuchMessage,  // show: a message number past the last message
};

// The kind's name in JSON: "pointer-fragment", "body-malformed", ...
std::string_view problem_kind_name(ProblemKind kind);

struct Problem {
  ProblemKind kind;
  int64_t message = 0;  // from 1; 0 when the problem belongs to no message
  std::string_view file;
  int64_t offset = 0;
  std::string text;
  int64_t repeats = 0;            // kDuplicate: the message repeated
  bool stops_conversion = false;  // pktconv would stop here with 100
};

// A receiver of problems, as they are found.
struct ProblemSink {
  void (*report)(void* ctx, const Problem& p) = nullptr;
  void* ctx = nullptr;

  void operator()(const Problem& p) const { report(ctx, p); }
};

// One line, in text or, given the table, JSON.
void put_problem(Output& out, const Problem& p, const Cp437* json);

// The problem's members, into an object begun by the caller.
void put_problem_members(JsonLine& json, const Problem& p);

}  // namespace pkt
