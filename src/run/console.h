// The converter's console: its lines ("Opening ", "  Cannot open ", the
// running count) go to standard error, each reaching the terminal as it is
// written; the stop message alone goes to standard output. A user interrupt
// is taken right after the next console write, so that a message is either
// converted whole or not begun.
#pragma once

#include <string_view>

#include "run/failure.h"

namespace pkt {

// Sets up the interrupt (SIGINT) to be noticed at the next console write,
// and has a closed pipe fail a write rather than end the process.
void install_console_signals();

// A failed write is a failure at kConsoleWrite. An interrupt noticed after
// the write is reported at kUserInterrupt with the status kInterrupted.
Failure console_write(std::string_view text);

// Exit status after a user interrupt; the run then shows "^C".
constexpr int kInterrupted = 255;

// The last words of a run, which nothing can stop any more.
void console_show_interrupt();
void write_stop_message(const Failure& f);

}  // namespace pkt
