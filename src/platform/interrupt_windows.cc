#include <windows.h>

#include "platform/interrupt.h"

namespace pkt {

namespace {

volatile LONG interrupted = 0;

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI on_console_event(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    InterlockedExchange(&interrupted, 1);
    return TRUE;
  }
  return FALSE;  // closing the window, logging off: the system's default
}

}  // namespace

void install_interrupt() {
  // A parent may have started the run with Ctrl-C ignored; take it back,
  // as the POSIX side's sigaction replaces an inherited SIG_IGN.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

// Closing the console ends the process a few seconds after the event
// whatever its handler does: Ctrl-C and Ctrl-Break are what can be taken.
void install_stop_signals() { install_interrupt(); }

bool interrupt_requested() { return InterlockedCompareExchange(&interrupted, 0, 0) != 0; }

}  // namespace pkt
