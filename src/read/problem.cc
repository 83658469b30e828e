/*
 * Gives each problem kind its JSON name and writes counts with their noun for report text.
 */
#include "read/problem.h"

namespace pkt {

std::string_view problem_kind_name(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::kPointerFragment: return "pointer-fragment";
    case ProblemKind::kLineFragment: return "line-fragment";
    case ProblemKind::kLengthAboveCapacity: return "length-above-capacity";
    case ProblemKind::kLinesPastEnd: return "lines-past-end";
    case ProblemKind::kNegativeWhere: return "negative-where";
    case ProblemKind::kNegativeRecords: return "negative-records";
    case ProblemKind::kBodyPastEnd: return "body-past-end";
    case ProblemKind::kBodyMalformed: return "body-malformed";
    case ProblemKind::kBodyTooLong: return "body-too-long";
    case ProblemKind::kKeyDiffers: return "key-differs";
    case ProblemKind::kZeroRecord: return "zero-record";
    case ProblemKind::kDuplicate: return "duplicate";
    case ProblemKind::kNoSuchMessage: return "no-such-message";
  }
  // Reached only by a value outside the listed kinds, since the switch returns for each one.
  return "unknown";
}

std::string counted(int64_t n, std::string_view noun, std::string_view plural) {
  std::string text = std::to_string(n);
  text += ' ';
  // Zero and negatives take the plural too: counted(1, "entry", "entries") gives "1 entry",
  // counted(0, "entry", "entries") "0 entries", and counted(3, "byte") "3 bytes".
  if (n != 1 && !plural.empty()) {
    text += plural;
  } else {
    text += noun;
    if (n != 1) text += 's';
  }
  return text;
}

}  // namespace pkt
