// pktconv OLD NEW: appends every message of the old packet OLD (.PTO, .DTO)
// to the new packet NEW (.PLP, .PLD).
#include <cstdlib>
#include <thread>

#include "pktconv/usage.h"
#include "platform/process.h"
#include "run/console.h"
#include "run/converter.h"
#include "run/dos_status.h"

namespace {

pkt::Converter converter;  // lives for the run; too large for the stack

// Status 1 is the usage error's alone: every status of a run is a DOS
// error number, and none of them is 1.
constexpr int kUsageStatus = 1;

// --help and --version: their text on standard output, status 0, or the
// status of the write that failed (a full disk is 101, as in a run).
int answer(std::string_view text) {
  if (pkt::SysError e = pkt::write_stream(pkt::StdStream::kOutput, text)) {
    return pkt::dos_status(e);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any file is opened; with no console left to tell, the status
  // alone says why the run did not start.
  if (pkt::SysError e = pkt::guard_process()) return pkt::dos_status(e);
  const std::vector<std::string> args = pkt::command_arguments(argc, argv);
  // Decided before the interrupt is taken and before any packet file is
  // opened: help, version and a missing base path create nothing, and
  // Ctrl-C or a closed pipe ends them as it ends any command.
  switch (pkt::request_of(args)) {
    case pkt::Request::kHelp:
      return answer(pkt::usage_text());
    case pkt::Request::kVersion:
      return answer("pktconv " PKTCONV_VERSION "\n");
    case pkt::Request::kUsageError:
      // Whether standard error takes it or not, the status says it.
      pkt::write_stream(pkt::StdStream::kError, pkt::usage_text());
      return kUsageStatus;
    case pkt::Request::kConvert:
      break;
  }
  pkt::install_interrupt();
  pkt::choose_workers(converter, std::thread::hardware_concurrency(),
                      std::getenv("PKTCONV_WORKERS"));
  pkt::ConsoleProgress console(pkt::is_terminal(pkt::StdStream::kError));
  pkt::Failure f = pkt::run_converter(args[0], args[1], converter, console);
  console.end_count();
  if (f.where == pkt::Location::kUserInterrupt) {
    console.show_interrupt();
    return pkt::kInterrupted;
  }
  if (f) pkt::write_stop_message(f);
  return f.error;
}
