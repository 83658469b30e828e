// pktconv OLD NEW: appends every message of the old packet OLD (.PTO, .DTO)
// to the new packet NEW (.PLP, .PLD).
#include <cstdlib>
#include <thread>

#include "platform/process.h"
#include "run/console.h"
#include "run/converter.h"

namespace {
pkt::Converter converter;  // lives for the run; too large for the stack
}

int main(int argc, char** argv) {
  // Before any file is opened; with no console left to tell, the status
  // alone says why the run did not start.
  if (pkt::SysError e = pkt::guard_process()) return pkt::dos_status(e);
  pkt::install_interrupt();
  const std::vector<std::string> args = pkt::command_arguments(argc, argv);
  const std::string old_arg = args.size() > 0 ? args[0] : std::string();
  const std::string new_arg = args.size() > 1 ? args[1] : std::string();
  pkt::choose_workers(converter, std::thread::hardware_concurrency(),
                      std::getenv("PKTCONV_WORKERS"));
  pkt::ConsoleProgress console(pkt::is_terminal(pkt::StdStream::kError));
  pkt::Failure f = pkt::run_converter(old_arg, new_arg, converter, console);
  console.end_count();
  if (f.where == pkt::Location::kUserInterrupt) {
    console.show_interrupt();
    return pkt::kInterrupted;
  }
  if (f) pkt::write_stop_message(f);
  return f.error;
}
