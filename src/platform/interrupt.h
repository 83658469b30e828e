// The user's interrupt (Ctrl-C; on Windows also Ctrl-Break). It does not
// end the process: it is noted, and the program asks for it at the points
// where stopping leaves everything whole.
#pragma once

namespace pkt {

// Takes the interrupt from now on, replacing an inherited "ignore", and has
// a closed pipe fail a write rather than end the process.
void install_interrupt();

// As install_interrupt(), and the requests to end that come from elsewhere
// are taken as the interrupt too (SIGTERM, SIGHUP), for a program whose
// every stop must leave what it writes as it was.
void install_stop_signals();

// Whether the user has interrupted since install_interrupt().
bool interrupt_requested();

}  // namespace pkt
