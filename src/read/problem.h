// A problem found in a packet: what is wrong, in which file, at which byte
// offset, and of which message. The reading library reports problems as it
// finds them; the commands decide how they are written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
  kBodyTooLong,    // a body that decodes to more than kMaxMessageText
  kKeyDiffers,     // THRDID unlike KEYCRC
  kZeroRecord,     // a new pointer record of zero bytes only: no message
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
  // No damage, only worth knowing: a new pointer file's trailing fragment,
  // which a run is appending to or the next run writes over.
  bool note = false;
  bool appending = false;  // with `note`: a run is appending now
};

// A number and its noun, plural unless it is 1: "1 byte", "3 bytes". The
// plural is the noun and "s" unless it is given.
std::string counted(int64_t n, std::string_view noun, std::string_view plural = {});

// A receiver of problems, as they are found.
struct ProblemSink {
  void (*report)(void* ctx, const Problem& p) = nullptr;
  void* ctx = nullptr;

  void operator()(const Problem& p) const { report(ctx, p); }
};

}  // namespace pkt
