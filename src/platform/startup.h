// What a program makes sure of before it opens any file.
#pragma once

#include "platform/sys_error.h"

namespace pkt {

// POSIX: standard input, output and error that the caller left closed are
// opened on /dev/null. Otherwise the first files opened would take their
// numbers, and console lines or a stop message would be written into a
// packet. A write past the file size limit (RLIMIT_FSIZE) fails as on a
// full disk instead of ending the process by SIGXFSZ, so that the run
// stops with its status and stop message. Windows gives a file's handle no
// standard stream's place and has no such signal: nothing to do there.
SysError guard_process();

}  // namespace pkt
