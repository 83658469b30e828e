/*
 * The POSIX console: the SIGINT handler only raises a flag, and console_write reports that flag as
 * an interrupt after each line it writes whole to standard error.
 */
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "run/console.h"
#include "run/os_error.h"

namespace pkt {

namespace {

volatile sig_atomic_t interrupted = 0;

void on_interrupt(int) { interrupted = 1; }

// Repeats write for whatever a partial write left, retrying on EINTR.
int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t r = write(fd, text.data(), text.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      return os_error(errno, FileOp::kWrite);
    }
    text.remove_prefix(static_cast<size_t>(r));
  }
  return 0;
}

}  // namespace

void install_console_signals() {
  struct sigaction sa = {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART resumes calls the signal interrupts instead of failing them with EINTR.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  // With SIGPIPE ignored, a closed pipe makes write fail with an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);
}

Failure console_write(std::string_view text) {
  if (int err = write_all(STDERR_FILENO, text)) {
    return {err, Location::kConsoleWrite};
  }
  if (interrupted) return {kInterrupted, Location::kUserInterrupt};
  return {};
}

void console_show_interrupt() { write_all(STDERR_FILENO, "^C\r\n"); }

void write_stop_message(const Failure& f) { write_all(STDOUT_FILENO, stop_message(f)); }

}  // namespace pkt
