// pktconv OLD NEW: appends every message of the old packet OLD (.PTO, .DTO)
// to the new packet NEW (.PLP, .PLD).
#include <cstdlib>

#include "run/console.h"
#include "run/converter.h"

namespace {
pkt::Converter converter;  // lives for the run; too large for the stack
}

int main(int argc, char** argv) {
  pkt::install_console_signals();
  std::string_view old_arg = argc > 1 ? argv[1] : "";
  std::string_view new_arg = argc > 2 ? argv[2] : "";
  pkt::Failure f = pkt::run_converter(old_arg, new_arg, converter);
  if (f.where == pkt::Location::kUserInterrupt) {
    pkt::console_show_interrupt();
    return pkt::kInterrupted;
  }
  if (f) pkt::write_stop_message(f);
  return f.error;
}
