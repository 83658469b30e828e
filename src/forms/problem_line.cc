/*
 * Writes one problem either as a JSON object through JsonLine or as a text line "file:offset:
 * message N: text". put_problem_members fills an object the caller has begun, so put_problem's
 * JSON branch begins and ends its own.
 */
#include "forms/problem_line.h"

#include "forms/text_out.h"

namespace pkt {

void put_problem_members(JsonLine& json, const Problem& p) {
  json.plain("kind", problem_kind_name(p.kind));
  json.plain("file", p.file);
  json.number("offset", p.offset);
  // A zero message number is written as null here and is left out of the text form below.
  if (p.message) {
    json.number("message", p.message);
  } else {
    json.null("message");
  }
  json.plain("text", p.text);
  if (p.kind == ProblemKind::kDuplicate) json.number("repeats", p.repeats);
  if (p.stops_conversion) json.boolean("stops_conversion", true);
  if (p.note) {
    json.boolean("note", true);
    json.boolean("appending", p.appending);
  }
}

void put_problem(Output& out, const Problem& p, const Cp437* json) {
  if (json) {
    JsonLine line(out, *json);
    put_problem_members(line, p);
    line.end();
    return;
  }
  put_utf8_text(out, p.file);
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
