// One JSON object on one line (JSON Lines), written member by member.
// An object inside another is begun with a JsonLine of its own, after its
// key, and closed rather than ended. Texts of the packet go through the code page table (see text_out.h);
// the tool's own words and file paths are written as they are.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "forms/output.h"
#include "platform/cp437.h"

namespace pkt {

struct JsonLine {
  JsonLine(Output& out, const Cp437& cp);  // writes "{"
  JsonLine(const JsonLine&) = delete;

  // Starts a member: its name and the colon; the caller writes the value.
  void key(std::string_view name);

  void text(std::string_view name, std::span<const uint8_t> value);
  void plain(std::string_view name, std::string_view value);
  void number(std::string_view name, int64_t value);
  void boolean(std::string_view name, bool value);
  void null(std::string_view name);
  void close();  // writes "}": the end of an object inside another
  void end();    // writes "}" and the line end

  Output& out;
  const Cp437& cp;
  bool first = true;
};

}  // namespace pkt
