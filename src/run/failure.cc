/*
 * Formats the stop line a run writes to standard output.
 */
#include "run/failure.h"

#include <cstdio>

namespace pkt {

std::string stop_message(const Failure& f) {
  const auto where = static_cast<unsigned>(f.where);
  char line[48];
  // kNewBodyWrite with error 101 gives "Runtime error 101 at 0002:0030.".
  const int n = std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n",
                              f.error, where >> 16, where & 0xFFFF);
  return std::string(line, static_cast<size_t>(n));
}

}  // namespace pkt
