// The console on Windows. Lines go to standard error and the stop message
// to standard output through WriteFile on the standard handles, byte for
// byte, so "\r\n" stays "\r\n" (the C runtime's text mode would make it
// "\r\r\n"). When a handle is a real console the text is written as UTF-16
// (WriteConsoleW), so that names show right whatever the console's code
// page. Ctrl-C and Ctrl-Break are taken like SIGINT on POSIX: noticed at
// the next console write.
#include <windows.h>


#include "run/console.h"
#include "run/os_error.h"
#include "run/windows_text.h"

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

int write_all(DWORD which, std::string_view text) {
  HANDLE h = GetStdHandle(which);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return 6;  // invalid handle
  DWORD mode = 0;
  if (GetConsoleMode(h, &mode)) {
    std::wstring wide = widen(text);
    std::wstring_view left = wide;
    while (!left.empty()) {
      DWORD put = 0;
      if (!WriteConsoleW(h, left.data(), static_cast<DWORD>(left.size()), &put, nullptr)) {
        return os_error(static_cast<int>(GetLastError()), FileOp::kWrite);
      }
      left.remove_prefix(put);
    }
    return 0;
  }
  while (!text.empty()) {
    DWORD put = 0;
    if (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr)) {
      return os_error(static_cast<int>(GetLastError()), FileOp::kWrite);
    }
    if (put == 0) return kShortWrite;
    text.remove_prefix(put);
  }
  return 0;
}

}  // namespace

void install_console_signals() {
  // A parent may have started the run with Ctrl-C ignored; take it back,
  // as the POSIX side's sigaction replaces an inherited SIG_IGN.
  SetConsoleCtrlHandler(nullptr, FALSE);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

Failure console_write(std::string_view text) {
  if (int err = write_all(STD_ERROR_HANDLE, text)) {
    return {err, Location::kConsoleWrite};
  }
  if (InterlockedCompareExchange(&interrupted, 0, 0)) {
    return {kInterrupted, Location::kUserInterrupt};
  }
  return {};
}

void console_show_interrupt() { write_all(STD_ERROR_HANDLE, "^C\r\n"); }

void write_stop_message(const Failure& f) { write_all(STD_OUTPUT_HANDLE, stop_message(f)); }

}  // namespace pkt
