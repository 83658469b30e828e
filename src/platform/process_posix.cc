#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "platform/fault_seam.h"
#include "platform/process.h"

namespace pkt {

namespace {

int descriptor(StdStream stream) {
  return stream == StdStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
}

// Set by the handler, on whichever thread the signal lands, and read by the
// thread that writes the console: a lock-free atomic is safe for both.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void on_interrupt(int) { interrupted.store(true, std::memory_order_relaxed); }

}  // namespace

std::vector<std::string> command_arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

SysError guard_process() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // An open takes the lowest free number: this one, as those below it
    // are open by now.
    int got;
    do {
      got = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return sys_error(errno, SysOp::kOpen);
  }
  signal(SIGXFSZ, SIG_IGN);
  return {};
}

void return_large_blocks() {
#ifdef __GLIBC__
  // Fixed, and so no longer raised as blocks are freed.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

size_t open_files_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > SIZE_MAX) {
    return SIZE_MAX;
  }
  return static_cast<size_t>(limit.rlim_cur);
}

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

SysError write_stream(StdStream stream, std::string_view bytes, StreamText text) {
  // The console the seam can fail is the converter's, standard error.
  if constexpr (kFaultSeam) {
    if (stream == StdStream::kError) {
      if (const InjectedFault fault = injected_fault(FileOp::kConsole)) {
        return fault.after(write_stream(stream, bytes.substr(0, fault.kept(bytes.size())), text),
                           SysOp::kWrite);
      }
    }
  }
  const int fd = descriptor(stream);
  while (!bytes.empty()) {
    const ssize_t k = write(fd, bytes.data(), bytes.size());
    if (k < 0) {
      if (errno == EINTR) continue;
      return sys_error(errno, SysOp::kWrite);
    }
    bytes.remove_prefix(static_cast<size_t>(k));
  }
  return {};
}

bool stream_is_open(StdStream stream) {
  return fcntl(descriptor(stream), F_GETFD) != -1 || errno != EBADF;
}

bool is_terminal(StdStream stream) { return isatty(descriptor(stream)) == 1; }

SysError stream_file_id(StdStream stream, FileId& id, bool& is_file) {
  struct stat st;
  is_file = false;
  if (fstat(descriptor(stream), &st) != 0) return sys_error(errno, SysOp::kOther);
  is_file = S_ISREG(st.st_mode);
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return {};
}

}  // namespace pkt
