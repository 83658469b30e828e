// Runs another program and waits for it: a tool that pktdump hands work
// to (the website's search indexer). The program is looked for on PATH;
// its standard output goes to this process's standard error, so that
// nothing it prints mixes with pktdump's own output.
#pragma once

#include <string>
#include <vector>

#include "platform/sys_error.h"

namespace pkt {

// At the user's interrupt (interrupt_requested) the program is asked to
// end (POSIX: SIGTERM) and waited for, so that the caller can stop at once.
// `found` tells whether PATH had the program; `status` is its exit status
// (128 + the signal that ended it, on POSIX).
SysError run_program(const std::vector<std::string>& args, bool& found, int& status);

}  // namespace pkt
