// The DOS error number a run stops with for a failed system service, so
// that the exit statuses docs/guide.md tables hold on every system.
#pragma once

#include "platform/sys_error.h"

namespace pkt {

// Error numbers the run stops with besides the system's own codes.
constexpr int kShortRead = 100;   // a record read that falls short
constexpr int kShortWrite = 101;  // a record or block write that falls short

int dos_status(const SysError& e);

}  // namespace pkt
