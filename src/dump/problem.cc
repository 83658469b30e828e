/*
 * Writes a Problem either as one text line "FILE:OFFSET: message N: TEXT" or as a JSON Lines
 * object whose "kind" is the enum's hyphenated name.
 */
#include "dump/problem.h"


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
    case ProblemKind::kKeyDiffers: return "key-differs";
    case ProblemKind::kDuplicate: return "duplicate";
    case ProblemKind::kNoSuchMessage: return "no-such-message";
  }
  // Reached only for a value that is none of the enumerators, since every case returns.
  return "unknown";
}

void put_problem_members(JsonLine& json, const Problem& p) {
  json.plain("kind", problem_kind_name(p.kind));
  json.plain("file", p.file);
  json.number("offset", p.offset);
  // Message 0 means the problem belongs to no message, so it is written as null rather than 0.
  if (p.message) {
    json.number("message", p.message);
  } else {
    json.null("message");
  }
  json.plain("text", p.text);
  // Both members appear only where they apply. A false stops_conversion is left out rather than
  // written as false.
  if (p.kind == ProblemKind::kDuplicate) json.number("repeats", p.repeats);
  if (p.stops_conversion) json.boolean("stops_conversion", true);
}

// A null table selects the text line, and a non-null one selects JSON.
void put_problem(Output& out, const Problem& p, const Cp437* json) {
  if (json) {
    JsonLine line(out, *json);
    put_problem_members(line, p);
    line.end();
    return;
  }
  out.put(p.file);
  out.put(':');
  out.put_number(p.offset);
  out.put(": ");
  if (p.message) {
    out.put("message ");
    out.put_number(p.message);
    out.put(": ");
  }
  out.put(p.text);
  out.put('\n');
}

}  // namespace pkt
