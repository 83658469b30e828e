/*
 * Writes one JSON object field by field. The constructor opens the brace, and each field method
 * writes its name through key(), then its value. Text values are escaped through the code page
 * table. close() ends the object without a line end, end() with one.
 */
#include "forms/json_line.h"

#include "forms/text_out.h"

namespace pkt {

JsonLine::JsonLine(Output& o, const Cp437& table) : out(o), cp(table) {
  out.put('{');
}

void JsonLine::key(std::string_view name) {
  // Every field but the first is preceded by a comma.
  if (!first) out.put(',');
  first = false;
  put_json_plain(out, name);
  out.put(':');
}

void JsonLine::text(std::string_view name, std::span<const uint8_t> value) {
  key(name);
  out.put('"');
  put_json_chars(out, value, cp);
  out.put('"');
}

void JsonLine::plain(std::string_view name, std::string_view value) {
  key(name);
  put_json_plain(out, value);
}

void JsonLine::number(std::string_view name, int64_t value) {
  key(name);
  out.put_number(value);
}

void JsonLine::boolean(std::string_view name, bool value) {
  key(name);
  out.put(value ? "true" : "false");
}

void JsonLine::null(std::string_view name) {
  key(name);
  out.put("null");
}

void JsonLine::close() { out.put('}'); }

void JsonLine::end() { out.put("}\n"); }

}  // namespace pkt
