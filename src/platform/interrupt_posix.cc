#include <signal.h>

#include <atomic>

#include "platform/interrupt.h"

namespace pkt {

namespace {

// Set by the handler, on whichever thread the signal lands, and read by the
// thread that writes the console: a lock-free atomic is safe for both.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void on_interrupt(int) { interrupted.store(true, std::memory_order_relaxed); }

}  // namespace

void install_interrupt() {
  struct sigaction sa = {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void install_stop_signals() {
  install_interrupt();
  struct sigaction sa = {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

bool interrupt_requested() { return interrupted.load(std::memory_order_relaxed); }

}  // namespace pkt
