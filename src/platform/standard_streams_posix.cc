#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/standard_streams.h"

namespace pkt {

namespace {

int descriptor(StdStream stream) {
  return stream == StdStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

SysError write_stream(StdStream stream, std::string_view bytes, StreamText) {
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

}  // namespace pkt
