#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/startup.h"

namespace pkt {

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

}  // namespace pkt
