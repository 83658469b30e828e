/*
 * Writes to and inspects standard output and error through descriptors 1 and 2. write_stream loops
 * until every byte is out and retries on EINTR. The text kind changes nothing here, so bytes leave
 * unchanged. When the fault seam is compiled in, a write to standard error may be cut to a prefix
 * and then reported as failed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fault_seam.h"
#include "platform/standard_streams.h"

namespace pkt {

namespace {

int descriptor(StdStream stream) {
  return stream == StdStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

SysError write_stream(StdStream stream, std::string_view bytes, StreamText text) {
  // The console the seam can fail is the converter's, standard error.
  if constexpr (kFaultSeam) {
    if (stream == StdStream::kError) {
      if (const InjectedFault fault = injected_fault(FileOp::kConsole)) {
        // Writes the prefix the injected fault keeps, and fault.after turns that write's result
        // into the one reported.
        return fault.after(write_stream(stream, bytes.substr(0, fault.kept(bytes.size())), text),
                           SysOp::kWrite);
      }
    }
  }
  const int fd = descriptor(stream);
  while (!bytes.empty()) {
    // A partial write drops what it wrote, and the rest is tried again.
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
  // Only EBADF marks the stream as closed. Any other failure of fcntl still counts as open.
  return fcntl(descriptor(stream), F_GETFD) != -1 || errno != EBADF;
}

bool is_terminal(StdStream stream) { return isatty(descriptor(stream)) == 1; }

SysError stream_file_id(StdStream stream, FileId& id, bool& is_file) {
  struct stat st;
  is_file = false;
  if (fstat(descriptor(stream), &st) != 0) return sys_error(errno, SysOp::kOther);
  is_file = S_ISREG(st.st_mode);
  // The pair of device number and inode number.
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return {};
}

}  // namespace pkt
