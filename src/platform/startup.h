// What a program makes sure of before it opens any file.
#pragma once

#include "platform/sys_error.h"

namespace pkt {

// POSIX: standard input, output and error that the caller left closed are
// opened on /dev/null. Otherwise the first files opened would take their
// numbers, and console lines or a stop message would be written into a
// packet. Windows gives a file's handle no standard stream's place, so
// there is nothing to do there.
SysError guard_process();

}  // namespace pkt
